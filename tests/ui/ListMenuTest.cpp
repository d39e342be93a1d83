// The result lists' pop-up menu through the real window against the sample site: its items, the
// Excel table read back by openpyxl, the folder handed to the desktop, stopping a run, and the
// pace between requests.
#include "SiteWindow.h"

#include "collect/ResumeExport.h"
#include "collect/RunBoard.h"
#include "support/Files.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

class ListMenuTest : public SiteWindowTest {
protected:
    void TearDown() override
    {
        SetRequestPace(0); // the choice lasts as long as the process: leave it as found
        SiteWindowTest::TearDown();
    }

    // Right-clicks the kind's list and returns the menu that opened.
    QMenu* OpenMenu(ResumeKind kind)
    {
        auto* list = w->Find<QTableView>(Traits(kind).list);
        emit list->customContextMenuRequested(QPoint(20, 20));
        // Menus closed before are deleted only once the event loop runs again: take the newest.
        const auto menus = list->findChildren<QMenu*>("列表菜单", Qt::FindDirectChildrenOnly);
        return menus.isEmpty() ? nullptr : menus.last();
    }
    static QAction* Item(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Chooses an item of the kind's menu, then closes the menu.
    void Choose(ResumeKind kind, const QString& text)
    {
        QMenu* menu = OpenMenu(kind);
        ASSERT_NE(menu, nullptr);
        QAction* item = Item(menu, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        menu->close();
        item->trigger();
    }
    // Exports the kind's list as a table, answering the save dialog with `file`.
    // With `replace`, the file exists and the dialog's own question is answered yes.
    void ExportTableTo(ResumeKind kind, const fs::path& file, QString* proposed = nullptr, bool replace = false)
    {
        QTimer::singleShot(0, [file, proposed, replace] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (proposed)
                *proposed = dialog->selectedFiles().value(0);
            if (replace)
                QTimer::singleShot(100, [] {
                    auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    ASSERT_NE(question, nullptr) << "the dialog asks before replacing a file";
                    question->button(QMessageBox::Yes)->click();
                });
            dialog->selectFile(QString::fromStdString(file.string()));
            QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QTest::keyClick(focus, Qt::Key_Return); // Enter accepts
        });
        Choose(kind, "导出为Excel表格(&X)...");
    }
    void Collect(int pages, const QString& keyword = "会计")
    {
        w->SetText("编辑框_职位", keyword);
        w->SetText("编辑框_采集页数", QString::number(pages));
        w->Click("按钮_开始采集");
        ASSERT_TRUE(WaitFor([&] { return w->Pane(1).contains("完成"); }));
    }
};

TEST_F(ListMenuTest, ItemsAndTheirStates)
{
    for (ResumeKind kind : {ResumeKind::FullTime, ResumeKind::PartTime}) {
        QMenu* menu = OpenMenu(kind);
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        for (QAction* a : menu->actions())
            texts.append(a->text());
        EXPECT_EQ(
            texts, (QStringList {"导出为Excel表格(&X)...", "打开下载文件夹(&O)", "停止采集(&S)", "请求间隔(&I)"}));
        EXPECT_TRUE(Item(menu, "导出为Excel表格(&X)...")->isEnabled());
        EXPECT_FALSE(Item(menu, "停止采集(&S)")->isEnabled()) << "no run is going";
        QMenu* pace = Item(menu, "请求间隔(&I)")->menu();
        ASSERT_NE(pace, nullptr);
        QStringList choices;
        for (QAction* a : pace->actions()) {
            choices.append(a->text());
            EXPECT_TRUE(a->isCheckable());
            EXPECT_EQ(a->isChecked(), a->text() == "不等待(&0)");
            EXPECT_TRUE(a->actionGroup() && a->actionGroup()->isExclusive());
        }
        EXPECT_EQ(choices, (QStringList {"不等待(&0)", "1秒(&1)", "3秒(&3)", "5秒(&5)"}));
        menu->close();
    }

    // While a full-time run goes, its tab's stop item is enabled, and only its tab's.
    site.SetOverride([](const sample::Request&) -> std::optional<std::string> {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return std::nullopt;
    });
    w->SetText("编辑框_采集页数", "2");
    w->Click("按钮_开始采集");
    QMenu* menu = OpenMenu(ResumeKind::FullTime);
    EXPECT_TRUE(Item(menu, "停止采集(&S)")->isEnabled());
    menu->close();
    menu = OpenMenu(ResumeKind::PartTime);
    EXPECT_FALSE(Item(menu, "停止采集(&S)")->isEnabled());
    menu->close();
    ASSERT_TRUE(WaitFor([&] { return w->Pane(1).contains("完成"); }));
}

// What openpyxl reads in a workbook, fact by fact.
std::vector<std::string> ReadBack(const fs::path& file)
{
    const std::string command
        = "/usr/bin/python3 " + std::string(QUILLMARSH_TESTS_DIR) + "/ui/read_xlsx.py '" + file.string() + "'";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char buffer[65536];
    while (fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

TEST_F(ListMenuTest, TheListAsAnExcelTable)
{
    Collect(2);
    const auto expected = Expected(ResumeKind::FullTime, "cs", 2, "会计");
    QString proposed;
    const fs::path file = dir / "table.xlsx";
    ExportTableTo(ResumeKind::FullTime, file, &proposed);
    EXPECT_EQ(proposed.toStdString(), (dir / "已下载简历" / "会计.xlsx").string());
    EXPECT_TRUE(fs::is_directory(dir / "已下载简历")) << "the proposed folder is made";
    ASSERT_TRUE(WaitForPane(3, "   表格已导出,共" + QString::number(expected.size()) + "份简历！"));

    std::vector<std::string> want
        = {"sheets\t1", "bold\t1", "freeze\tA2", "filter\tA1:K" + std::to_string(expected.size() + 1)};
    const char* titles[]
        = {"序号", "姓名", "性别", "年龄", "期望职位", "学历", "期望薪资", "更新时间", "简介", "手机号", "链接"};
    for (int c = 0; c < 11; ++c)
        want.push_back("1\t" + std::to_string(c + 1) + "\tstr\t" + titles[c]);
    for (std::size_t r = 0; r < expected.size(); ++r) {
        const std::string row = std::to_string(r + 2);
        want.push_back(row + "\t1\tint\t" + std::to_string(r + 1));
        for (std::size_t c = 0; c < expected[r].size(); ++c)
            if (!expected[r][c].empty())
                want.push_back(row + "\t" + std::to_string(c + 2) + "\tstr\t" + Escaped(Utf8FromGbk(expected[r][c])));
    }
    EXPECT_EQ(ReadBack(file), want);

    // Again onto the same file, after one more page: the question, then the new table.
    w->SetText("编辑框_采集页数", "3");
    w->Click("按钮_开始采集");
    ASSERT_TRUE(WaitForPane(1,
        "   采集简历完成共采集" + QString::number(Expected(ResumeKind::FullTime, "cs", 3, "会计").size())
            + "份简历！"));
    ExportTableTo(ResumeKind::FullTime, file, nullptr, true);
    const int rows = w->controls->RowCount("超级列表框_全职");
    ASSERT_TRUE(WaitForPane(3, "   表格已导出,共" + QString::number(rows) + "份简历！"));
    EXPECT_EQ(ReadBack(file).at(3), "filter\tA1:K" + std::to_string(rows + 1));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << "nothing left aside";
}

TEST_F(ListMenuTest, ATableThatCannotBeWrittenSaysSoAndLeavesNoFile)
{
    Collect(1);
    ReadOnlyFolder readOnly(dir / "locked");
    if (!readOnly.ok)
        GTEST_SKIP() << "this machine lets the test process write into any folder";
    ExportTableTo(ResumeKind::FullTime, dir / "locked" / "table.xlsx");
    ASSERT_TRUE(WaitForPane(3, "   表格导出失败！"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "locked"))
        ++entries;
    EXPECT_EQ(entries, 0u);
}

// The desktop's opener is a script here that writes down what it was given.
TEST_F(ListMenuTest, TheDownloadFolderGoesToTheDesktop)
{
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path log = dir / "opened.log";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\necho \"$1\" >> '" << log.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    auto opened = [&] {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    };

    w->SetText("编辑框_职位", "会计");
    Choose(ResumeKind::FullTime, "打开下载文件夹(&O)");
    EXPECT_TRUE(WaitFor([&] { return opened().size() == 1; }, 5000));
    EXPECT_TRUE(fs::is_directory(dir / "已下载简历")) << "the top folder is made when the keyword's is missing";

    fs::create_directories(dir / "已下载兼职简历" / "家教");
    w->SetText("编辑框_职位_兼职", "家教");
    Choose(ResumeKind::PartTime, "打开下载文件夹(&O)");
    EXPECT_TRUE(WaitFor([&] { return opened().size() == 2; }, 5000));
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(opened(),
        (std::vector<std::string> {(dir / "已下载简历").string(), (dir / "已下载兼职简历" / "家教").string()}));
}

// Stop during a 50-page run: no request after the one in flight, every listed row kept.
TEST_F(ListMenuTest, StopEndsARunWithinOnePage)
{
    std::atomic<int> requests {0};
    site.SetOverride([&](const sample::Request& r) -> std::optional<std::string> {
        ResumeKind kind;
        int page = 0;
        std::string keyword;
        sample::ParseSearchTarget(r.target, kind, page, keyword);
        ++requests;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return sample::PageBytes(kind, "cs", (page - 1) % 4 + 1, "会计", r.host); // 30 resumes a page
    });
    w->SetText("编辑框_职位", "会计");
    w->SetText("编辑框_采集页数", "50");
    w->Click("按钮_开始采集");
    ASSERT_TRUE(WaitFor([&] { return w->controls->RowCount("超级列表框_全职") >= 90; }));
    Choose(ResumeKind::FullTime, "停止采集(&S)");
    const int askedAtStop = requests.load();
    ASSERT_TRUE(WaitFor([&] { return w->Pane(1).contains("停止"); }));
    const int rows = w->controls->RowCount("超级列表框_全职");
    EXPECT_EQ(w->Pane(1), "   采集已停止,共采集" + QString::number(rows) + "份简历！");
    EXPECT_LE(requests.load(), askedAtStop + 1) << "a request in flight finishes, no other starts";
    EXPECT_LT(requests.load(), 50);
    EXPECT_EQ(rows, 30 * requests.load()) << "the rows of every page asked for are kept";
    ASSERT_TRUE(WaitFor([] { return !RunBoard::Of(ResumeKind::FullTime).Going(); }, 5000));
    QMenu* menu = OpenMenu(ResumeKind::FullTime);
    EXPECT_FALSE(Item(menu, "停止采集(&S)")->isEnabled());
    menu->close();
}

TEST_F(ListMenuTest, APaceOfOneSecondBetweenRequests)
{
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> asked;
    site.SetOverride([&](const sample::Request&) -> std::optional<std::string> {
        std::lock_guard lock(mutex);
        asked.push_back(std::chrono::steady_clock::now());
        return std::nullopt;
    });
    QMenu* menu = OpenMenu(ResumeKind::PartTime);
    QAction* second = nullptr;
    for (QAction* a : Item(menu, "请求间隔(&I)")->menu()->actions())
        if (a->text() == "1秒(&1)")
            second = a;
    ASSERT_NE(second, nullptr);
    menu->close();
    second->trigger();
    EXPECT_EQ(RequestPace(), 1);
    Collect(4);
    std::lock_guard lock(mutex);
    ASSERT_EQ(asked.size(), 4u);
    for (std::size_t i = 1; i < asked.size(); ++i) {
        const double gap = std::chrono::duration<double>(asked[i] - asked[i - 1]).count();
        EXPECT_GE(gap, 0.7) << i;
        EXPECT_LE(gap, 1.3) << i;
    }
}

} // namespace
