// The result lists' pop-up menu through the real window against the sample site: its items, the
// Excel table read back by openpyxl, the folder handed to the desktop, stopping a run, and the
// pace between requests.
#include "SiteWindow.h"

#include "collect/CollectResumes.h"
#include "collect/RequestPace.h"
#include "collect/ResumeTable.h"
#include "collect/RunBoard.h"
#include "collect/RunSettings.h"
#include "support/Files.h"
#include "support/RawServer.h"
#include "text/NativePath.h"
#include "ui/CityComboBox.h"
#include "ui/RunDialogs.h"
#ifndef _WIN32
#include "support/Tinyproxy.h"
#endif

#include <QActionGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

class ListMenuTest : public SiteWindowTest {
protected:
    // The window's runs' state: the menu's choices and the tabs' boards.
    CollectionState& State() { return *w->state; }
    // Waits for the kind's run to end: its completion text comes just before, and the menu's
    // items follow the run.
    bool WaitForRunEnd(ResumeKind kind)
    {
        return WaitFor([&] { return !State().Board(kind).Going(); });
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
    // Chooses an item of the kind's menu that opens a dialog: the dialog, open once the click's
    // handler has returned.
    template <typename Dialog> Dialog* ChooseDialog(ResumeKind kind, const QString& text)
    {
        Choose(kind, text);
        Dialog* open = nullptr; // one closed before may be there until the loop runs again
        for (Dialog* d : w->window->findChildren<Dialog*>())
            open = d->isVisible() ? d : open;
        return open;
    }
    // Exports the kind's list as a table, answering the save dialog with `file`.
    // With `replace`, the file exists and the dialog's own question is answered yes.
    void ExportTableTo(ResumeKind kind, const fs::path& file, QString* proposed = nullptr, bool replace = false)
    {
        Choose(kind, "导出为Excel表格(&X)...");
        // The dialog is open once the click's handler has returned: it runs no loop of its own.
        QFileDialog* dialog = nullptr; // a dialog closed before may be there until the loop runs again
        for (QFileDialog* d : w->window->findChildren<QFileDialog*>("导出为Excel表格"))
            dialog = d->isVisible() ? d : dialog;
        ASSERT_NE(dialog, nullptr) << "open when the click's handler has returned";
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
        QPointer<QFileDialog> open(dialog);
        ASSERT_TRUE(WaitFor([&] { return !open || !open->isVisible(); }, 5000));
    }
    void Collect(int pages, const QString& keyword = "会计")
    {
        w->SetText("编辑框_职位", keyword);
        w->SetText("编辑框_采集页数", QString::number(pages));
        w->Click("按钮_开始采集");
        // The completion text comes just before the run ends; the menu's items follow the run.
        ASSERT_TRUE(WaitFor([&] {
            return w->Pane(1).contains("完成") && !State().Board(ResumeKind::FullTime).Going();
        })) << w->Pane(1).toStdString();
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
        EXPECT_EQ(texts,
            (QStringList {"导出为Excel表格(&X)...", "打开下载文件夹(&O)", "停止采集(&S)", "继续采集(&R)",
                "请求间隔(&I)", "跳过重复简历(&D)", "只列出新简历(&N)", "设置Cookie(&K)...", "代理服务器(&P)...",
                "更新解析规则(第2版)(&U)"}));
        EXPECT_TRUE(Item(menu, "导出为Excel表格(&X)...")->isEnabled());
        EXPECT_FALSE(Item(menu, "停止采集(&S)")->isEnabled()) << "no run is going";
        EXPECT_FALSE(Item(menu, "继续采集(&R)")->isEnabled()) << "no run ended early";
        for (const char* choice : {"跳过重复简历(&D)", "只列出新简历(&N)"}) {
            EXPECT_TRUE(Item(menu, choice)->isCheckable()) << choice;
            EXPECT_FALSE(Item(menu, choice)->isChecked()) << choice << ": off by default";
        }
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
#ifdef _WIN32
    (void)file;
    return {};
#else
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
#endif
}

// Where openpyxl cannot be run, the tables are checked up to the file and the pane's text.
#ifdef _WIN32
#define SKIP_WITHOUT_OPENPYXL() GTEST_SKIP() << "openpyxl, which reads the table back, is a Linux program"
#else
#define SKIP_WITHOUT_OPENPYXL() (void)0
#endif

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
    EXPECT_EQ(fs::path(proposed.toStdU16String()), dir / u8"已下载简历" / u8"会计.xlsx");
    EXPECT_TRUE(fs::is_directory(dir / u8"已下载简历")) << "the proposed folder is made";
    ASSERT_TRUE(WaitForPane(3, "   表格已导出,共" + QString::number(expected.size()) + "份简历！"));
    SKIP_WITHOUT_OPENPYXL();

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
            if (!expected[r][c].empty()) {
                const std::string text = TableCellText(expected[r][c]);
                want.push_back(row + "\t" + std::to_string(c + 2) + "\tstr\t" + Escaped(text)
                    + (text.find('\n') == std::string::npos ? "" : "\twrap"));
            }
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
    ASSERT_TRUE(WaitForPane(3,
        "   表格导出失败,未能保存到" + QString::fromStdU16String(Utf16FromPath((dir / "locked").make_preferred()))
            + "！"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "locked"))
        ++entries;
    EXPECT_EQ(entries, 0u);
}

// The desktop's opener is a script here that writes down what it was given.
TEST_F(ListMenuTest, TheDownloadFolderGoesToTheDesktop)
{
#ifdef _WIN32
    GTEST_SKIP() << "the stand-in for the desktop's opener is a shell script on the search path";
#else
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
    EXPECT_TRUE(fs::is_directory(dir / u8"已下载简历")) << "the top folder is made when the keyword's is missing";

    fs::create_directories(dir / u8"已下载兼职简历" / u8"家教");
    w->SetText("编辑框_职位_兼职", "家教");
    Choose(ResumeKind::PartTime, "打开下载文件夹(&O)");
    EXPECT_TRUE(WaitFor([&] { return opened().size() == 2; }, 5000));

    // Where the program's folder takes no files, the folder the downloads go to instead.
    ReadOnlyFolder readOnly(dir / u8"已下载简历");
    if (readOnly.ok) {
        Choose(ResumeKind::FullTime, "打开下载文件夹(&O)");
        EXPECT_TRUE(WaitFor([&] { return opened().size() == 3; }, 5000));
        EXPECT_EQ(opened().back(), (dir / "Documents" / "Quillmarsh" / u8"已下载简历").string());
    }
    setenv("PATH", path.c_str(), 1);
    std::vector<std::string> first = opened();
    first.resize(2);
    EXPECT_EQ(first,
        (std::vector<std::string> {(dir / u8"已下载简历").string(), (dir / u8"已下载兼职简历" / u8"家教").string()}));
#endif
}

// Where the program's folder takes no files, the table is proposed where the downloads go then:
// in the user's Documents.
TEST_F(ListMenuTest, TheTableIsProposedWhereTheDownloadsGo)
{
    Collect(1);
    QString proposed;
    ReadOnlyFolder readOnly(dir / u8"已下载简历");
    if (!readOnly.ok)
        GTEST_SKIP() << "this machine lets the test process write into any folder";
    const fs::path documents = dir / "Documents" / "Quillmarsh" / u8"已下载简历";
    ExportTableTo(ResumeKind::FullTime, documents / u8"会计.xlsx", &proposed);
    EXPECT_EQ(proposed.toStdU16String(), Utf16FromPath(documents / u8"会计.xlsx"));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(documents / u8"会计.xlsx"); }));
}

// The name typed into the save dialog follows the rules of the downloads' names: a device's name
// gets a "_", and the table stays an .xlsx file.
TEST_F(ListMenuTest, TheNameTypedIntoTheDialogIsMadeSafe)
{
    Collect(1);
    const int rows = w->controls->RowCount("超级列表框_全职");
    const QString done = "   表格已导出,共" + QString::number(rows) + "份简历！";
    // Where the system takes CON.xlsx for a device that exists, Qt's dialog asks before replacing it.
    QTimer::singleShot(1000, [] {
        if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            question->button(QMessageBox::Yes)->click();
    });
    ExportTableTo(ResumeKind::FullTime, dir / "CON.xlsx");
    ASSERT_TRUE(WaitForPane(3, done));
    EXPECT_EQ(ReadFile(dir / "_CON.xlsx").substr(0, 2), "PK");
    w->controls->SetPaneText("状态条1", 3, "");
    ExportTableTo(ResumeKind::FullTime, dir / "conout$");
    ASSERT_TRUE(WaitForPane(3, done));
    EXPECT_EQ(ReadFile(dir / "_conout$.xlsx").substr(0, 2), "PK");
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << "nothing left aside";
}

// Where neither the program's folder nor Documents takes files, the pane says so when the dialog
// opens, naming both; a folder chosen elsewhere takes the table.
TEST_F(ListMenuTest, WhereNeitherPlaceTakesFilesThePaneSaysSo)
{
    Collect(1);
    std::ofstream(dir / u8"已下载简历") << "a file where the folder goes";
    fs::create_directories(dir / "Documents");
    std::ofstream(dir / "Documents" / "Quillmarsh") << "a file where the folder goes";
    const QString neither = "程序旁的" + Shown(dir / u8"已下载简历") + "和文档中的"
        + Shown(dir / "Documents" / "Quillmarsh" / u8"已下载简历") + "都不能保存文件！";
    QString proposed;
    Choose(ResumeKind::FullTime, "导出为Excel表格(&X)...");
    EXPECT_EQ(w->Pane(3), "   请另选文件夹保存表格：" + neither);
    QFileDialog* dialog = nullptr;
    for (QFileDialog* d : w->window->findChildren<QFileDialog*>("导出为Excel表格"))
        dialog = d->isVisible() ? d : dialog;
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    fs::create_directories(dir / "elsewhere");
    ExportTableTo(ResumeKind::FullTime, dir / "elsewhere" / u8"会计.xlsx");
    ASSERT_TRUE(
        WaitForPane(3, "   表格已导出,共" + QString::number(w->controls->RowCount("超级列表框_全职")) + "份简历！"));
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / u8"会计.xlsx"));
}

// A summary as a page writes it reads as text in the table: line breaks where the page breaks
// lines, no tags, references decoded (an emoji too, which the resume files cannot hold); the
// list itself keeps the page's text.
TEST_F(ListMenuTest, TableCellsReadAsText)
{
    const std::string list = "超级列表框_全职";
    const std::string summary = G("认真&nbsp;负责<br />善于沟通&#128522;<b>加班</b>&amp;lt;&#0;");
    const int row = w->controls->AppendRow(list);
    w->controls->SetCellText(list, row, 1, "1");
    w->controls->SetCellText(list, row, 2, G("王女士"));
    w->controls->SetCellText(list, row, 10, summary);
    ExportTableTo(ResumeKind::FullTime, dir / "cells.xlsx");
    ASSERT_TRUE(WaitForPane(3, "   表格已导出,共1份简历！"));
    EXPECT_EQ(w->controls->GetCellText(list, row, 10), summary);
    SKIP_WITHOUT_OPENPYXL();
    const auto lines = ReadBack(dir / "cells.xlsx");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "2\t10\tstr\t认真\u00a0负责\\n善于沟通😊加班&lt;&#0;\twrap"), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "2\t2\tstr\t王女士"), lines.end());
}

// A server that answers every page of the full-time search with 30 resumes, counts the requests
// and, when asked, holds one request until it is released.
struct CountingSite {
    std::atomic<int> requests {0};
    std::atomic<int> hold {0}; // the request to hold, counted from 1
    std::atomic<bool> released {false};
    int dropPage = 0;        // left to the site's own behaviour
    bool usualPages = false; // the site's own pages for every search, else pages of 会计 in 长沙

    std::function<std::optional<std::string>(const sample::Request&)> Override()
    {
        return [this](const sample::Request& r) -> std::optional<std::string> {
            ResumeKind kind;
            int page = 0;
            std::string keyword;
            sample::ParseSearchTarget(r.target, kind, page, keyword);
            const int n = ++requests;
            for (int i = 0; n == hold && !released && i < 1000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (usualPages || page == dropPage)
                return std::nullopt;
            return sample::PageBytes(kind, "cs", (page - 1) % 4 + 1, "会计", r.host);
        };
    }
};

// Stop, wherever a run is: while a page is in flight (the server holds it; its rows never come),
// during the pace's wait, during the wait before a page's second try; on either tab. No request
// goes after the stop, the run ends at once, and every listed row stays.
TEST_F(ListMenuTest, StopEndsARunWhereverItIs)
{
    enum Where { InFlight, PaceWait, RetryWait };
    struct Case {
        const char* name;
        ResumeKind kind;
        Where where;
        int pace;
    } cases[] = {{"in flight, full-time", ResumeKind::FullTime, InFlight, 0},
        {"in flight, part-time", ResumeKind::PartTime, InFlight, 0}, {"pace wait", ResumeKind::FullTime, PaceWait, 5},
        {"retry wait", ResumeKind::FullTime, RetryWait, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KindTraits& t = Traits(c.kind);
        CountingSite counting;
        counting.hold = c.where == InFlight ? 3 : 0;
        counting.dropPage = c.where == RetryWait ? 2 : 0;
        site.SetBehaviour({.dropPage = counting.dropPage, .dropAlways = true});
        site.SetOverride(counting.Override());
        State().SetPace(c.pace);
        w->SetText(t.keywordBox, "会计");
        w->SetText(t.pageCountBox, "50");
        w->controls->SetPaneText("状态条1", 1, "");
        w->Click(t.startButton);
        const int stopAt = c.where == PaceWait ? 1 : c.where == RetryWait ? 2 : 3;
        ASSERT_TRUE(WaitFor([&] { return counting.requests == stopAt; }));
        if (c.where != InFlight) { // the page before the wait is listed
            ASSERT_TRUE(WaitFor([&] { return w->controls->RowCount(t.list) == 30; }));
        }
        Choose(c.kind, "停止采集(&S)");
        QElapsedTimer sinceStop;
        sinceStop.start();
        ASSERT_TRUE(WaitFor(
            [this] {
                return !State().Board(ResumeKind::FullTime).Going() && !State().Board(ResumeKind::PartTime).Going();
            },
            10000));
        // A wait ends at once, a request in flight within about a second (the server holds it 10 s).
        EXPECT_LT(sinceStop.elapsed(), c.where == InFlight ? 2500 : 1500);
        counting.released = true;
        QTest::qWait(200);
        EXPECT_EQ(counting.requests, stopAt) << "no request after the stop";
        const int rows = w->controls->RowCount(t.list);
        EXPECT_EQ(rows, c.where == InFlight ? 60 : 30) << "the rows of every page that came are kept";
        if (t.showsStatus)
            EXPECT_EQ(w->Pane(1), "   采集已停止,共采集" + QString::number(rows) + "份简历！");
        else
            EXPECT_EQ(w->Pane(1), "");
        QMenu* menu = OpenMenu(c.kind);
        EXPECT_FALSE(Item(menu, "停止采集(&S)")->isEnabled());
        menu->close();
    }
}

// A new search while the last one's page is still on its way, with or without a stop first: the
// old run lists nothing more and says nothing more, on either tab; the list and the text are the
// new search's alone.
TEST_F(ListMenuTest, ANewSearchEndsTheOldOneWhereverItIs)
{
    struct Case {
        const char* name;
        ResumeKind kind;
        bool stopFirst;
    } cases[] = {{"stop, then start", ResumeKind::FullTime, true}, {"start at once", ResumeKind::FullTime, false},
        {"part-time, stop, then start", ResumeKind::PartTime, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KindTraits& t = Traits(c.kind);
        CountingSite counting;
        counting.hold = 2; // the old search's page 2 is on its way when the new search starts
        counting.usualPages = true;
        site.SetOverride(counting.Override());
        w->Find<CityComboBox>(std::string(t.cityBox))->Select(1);
        w->SetText(t.keywordBox, "会计");
        w->SetText(t.pageCountBox, "3");
        w->Click(t.startButton);
        ASSERT_TRUE(WaitFor([&] { return counting.requests == 2; }));
        if (c.stopFirst)
            Choose(c.kind, "停止采集(&S)");
        w->SetText(t.keywordBox, "出纳");
        w->controls->SetPaneText("状态条1", 1, "");
        w->Click(t.startButton);
        counting.released = true;
        const auto expected = Expected(c.kind, "wh", 3, "出纳");
        const QString done = "   采集简历完成共采集" + QString::number(expected.size()) + "份简历！";
        if (t.showsStatus) {
            ASSERT_TRUE(WaitForPane(1, done));
        }
        ASSERT_TRUE(WaitFor([&] {
            return !State().Board(c.kind).Going() && w->controls->RowCount(t.list) == static_cast<int>(expected.size());
        }));
        QTest::qWait(300);
        EXPECT_EQ(Listed(c.kind), expected) << "not a row of the old search";
        EXPECT_EQ(w->Pane(1), t.showsStatus ? done : QString()) << "the old run wrote nothing over the new one";
    }
}

// An answer cut off inside its header block is no page without resumes: asked again, and where it
// is cut every time, counted as not fetched and left to continue.
TEST_F(ListMenuTest, AnAnswerCutInItsHeaderIsNeverAnEmptyPage)
{
    site.SetBehaviour({.headCutPage = 2});
    Collect(3);
    EXPECT_EQ(w->Pane(1), "   采集简历完成共采集90份简历！");
    EXPECT_EQ(Listed(ResumeKind::FullTime), Expected(ResumeKind::FullTime, "cs", 3, "会计"));

    site.SetBehaviour({.headCutPage = 2, .headCutAlways = true});
    w->controls->SetPaneText("状态条1", 1, "");
    Collect(3);
    EXPECT_EQ(w->Pane(1), "   采集简历完成共采集60份简历！(1页未能取回)");
    site.SetBehaviour({});
    Choose(ResumeKind::FullTime, "继续采集(&R)");
    ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集90份简历！")) << w->Pane(1).toStdString();
    auto expected = Expected(ResumeKind::FullTime, "cs", 3, "会计");
    std::rotate(expected.begin() + 30, expected.begin() + 60, expected.end()); // page 2 came last
    EXPECT_EQ(Listed(ResumeKind::FullTime), expected);
}

// Continue asks each page with the keyword it was first asked with, whatever the keyword box
// says meanwhile or said for the later pages.
TEST_F(ListMenuTest, ContinueAsksEachPageWithItsOwnKeyword)
{
    State().SetPace(1);
    site.SetBehaviour({.dropPage = 2, .dropAlways = true});
    w->Find<CityComboBox>("组合框_城市")->Select(1);
    w->SetText("编辑框_职位", "会计");
    w->SetText("编辑框_采集页数", "3");
    w->Click("按钮_开始采集");
    // Page 2 fails and is asked again after a second; meanwhile the user types the next search.
    ASSERT_TRUE(WaitFor([&] { return site.Requests().size() == 2; }));
    w->SetText("编辑框_职位", "出纳");
    ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集60份简历！(1页未能取回)"));
    ASSERT_TRUE(WaitForRunEnd(ResumeKind::FullTime));
    EXPECT_NE(site.Requests().back().target.find("key=%B3%F6%C4%C9"), std::string::npos) << "page 3: 出纳";

    site.SetBehaviour({});
    State().SetPace(0);
    w->SetText("编辑框_职位", "司机");
    const std::size_t before = site.Requests().size();
    Choose(ResumeKind::FullTime, "继续采集(&R)");
    ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集90份简历！"));
    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().target, "/searchjob/pn2/?complex=0&key=%BB%E1%BC%C6") << "page 2: 会计, as first asked";
}

// Gaps between the requests a run sends at the site, in seconds.
class RequestTimes {
public:
    std::function<std::optional<std::string>(const sample::Request&)> Override()
    {
        return [this](const sample::Request&) -> std::optional<std::string> {
            std::lock_guard lock(mutex_);
            times_.push_back(std::chrono::steady_clock::now());
            return std::nullopt;
        };
    }
    std::vector<double> Gaps()
    {
        std::lock_guard lock(mutex_);
        std::vector<double> gaps;
        for (std::size_t i = 1; i < times_.size(); ++i)
            gaps.push_back(std::chrono::duration<double>(times_[i] - times_[i - 1]).count());
        return gaps;
    }

private:
    std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> times_;
};

// Every request of a run keeps the chosen pace, varied a little: a page's second try too, which
// also waits at least the second it always waited.
TEST_F(ListMenuTest, APaceBetweenEveryTwoRequests)
{
    QMenu* menu = OpenMenu(ResumeKind::PartTime);
    QAction* second = nullptr;
    for (QAction* a : Item(menu, "请求间隔(&I)")->menu()->actions())
        if (a->text() == "1秒(&1)")
            second = a;
    ASSERT_NE(second, nullptr);
    menu->close();
    second->trigger();
    EXPECT_EQ(State().Pace(), 1);

    RequestTimes times;
    site.SetOverride(times.Override());
    site.SetBehaviour({.dropPage = 2}); // page 2's first try gets no answer
    // Every page of the search, the one past its last that says nothing was found (asked once
    // more), and page 2 once more.
    const int pages = sample::LastPage(ResumeKind::FullTime, "cs", "会计") + 1;
    Collect(pages + 3);
    std::vector<double> gaps = times.Gaps();
    ASSERT_EQ(gaps.size(), static_cast<std::size_t>(pages + 1)) << pages << " pages and two of them once more";
    // The site sees each request a few milliseconds after it was sent: the bounds allow for that.
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_GE(gaps[i], i == 1 ? 0.98 : 0.68) << i;
        EXPECT_LE(gaps[i], 1.45) << i;
    }
    EXPECT_GT(*std::max_element(gaps.begin(), gaps.end()) - *std::min_element(gaps.begin(), gaps.end()), 0.1)
        << "the gaps vary";

    // A pace of 3 seconds holds for a second try too.
    State().SetPace(3);
    RequestTimes slow;
    site.SetOverride(slow.Override());
    site.SetBehaviour({.dropPage = 1});
    Collect(1);
    gaps = slow.Gaps();
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_GE(gaps[0], 2.08);
}

// Types `text` into a dialog's box as a paste would and presses Enter: the dialog's own message,
// empty when it accepted.
QString EnterIn(QDialog* dialog, const char* box, const QString& text)
{
    auto* edit = dialog->findChild<QLineEdit*>(box);
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
    QTest::keyClick(edit, Qt::Key_Return);
    return dialog->isVisible() ? dialog->findChild<QLabel*>("提示")->text() : QString();
}

TEST_F(ListMenuTest, TheCookieDialogTakesWhatTheBrowserShowsAndRefusesTheRest)
{
    struct Case {
        const char* name;
        QString input;
        const char* cookies; // nullptr: refused, with a message, and nothing changes
    } cases[] = {
        {"a line break", "sid=1\nuid=2", nullptr},
        {"a carriage return", "sid=1\ruid=2", nullptr},
        {"not ASCII", "sid=会员", nullptr},
        {"an item without a name", "sid=1; =2", nullptr},
        {"an item without =", "sid=1; member", nullptr},
        {"the header's value", "sid=1; uid=2", "sid=1; uid=2"},
        {"with the header's name", "Cookie: sid=3;uid=4", "sid=3; uid=4"},
        {"empty clears it", "", ""},
    };
    State().SetUserCookies("before=1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = State().UserCookies();
        auto* dialog = ChooseDialog<CookieDialog>(ResumeKind::FullTime, "设置Cookie(&K)...");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(
            WaitFor([&] { return QApplication::focusWidget() == dialog->findChild<QLineEdit*>("Cookie"); }, 5000))
            << "the box has the focus";
        const QString message = EnterIn(dialog, "Cookie", c.input);
        if (c.cookies) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(State().UserCookies(), c.cookies);
        } else {
            EXPECT_EQ(message.toStdString(), ReadCookieHeader(c.input.toStdString()).error);
            EXPECT_NE(message, "");
            EXPECT_EQ(State().UserCookies(), before);
            dialog->reject();
        }
    }
}

// A cookies.txt loaded into the box: what was left out is told, whether or not the file had the
// site's cookie.
TEST_F(ListMenuTest, TheCookieDialogLoadsACookiesFileAndTellsWhatItSkipped)
{
    struct Case {
        const char* name;
        std::string file;
        const char* box; // the box after loading
        QString message;
    } cases[] = {
        {"every line a row", ".localhost\tTRUE\t/\tFALSE\t0\tsid\tabc\n", "sid=abc", "已从文件载入，按“确定”使用。"},
        {"a byte-order mark, blank lines and two lines that are no rows",
            "\xef\xbb\xbf# Netscape HTTP Cookie File\r\n\r\n \t\r\n"
            ".localhost\tTRUE\t/\tFALSE\t0\tsid\tabc\r\n"
            "sid=abc; uid=7\r\n"
            "cs.localhost\tFALSE\t/\tFALSE\tnever\tuid\t7\r\n"
            "cs.localhost\tFALSE\t/\tFALSE\t0\tuid\t7\r\n",
            "sid=abc; uid=7", "已从文件载入，按“确定”使用。已跳过2行无法识别的内容。"},
        {"nothing for the site", ".other.net\tTRUE\t/\tFALSE\t0\tads\tx\nbroken\n", "before=1",
            "文件里没有 localhost 的有效 Cookie（或都已过期）。已跳过1行无法识别的内容。"},
    };
    // Opens the dialog, sets its box to `box` and loads `content` as a cookies.txt into it.
    auto load = [this](const std::string& content, const QString& box) {
        const fs::path file = dir / "cookies.txt";
        std::ofstream(file, std::ios::binary) << content;
        auto* dialog = ChooseDialog<CookieDialog>(ResumeKind::FullTime, "设置Cookie(&K)...");
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return dialog;
        dialog->findChild<QLineEdit*>("Cookie")->setText(box);
        dialog->findChild<QPushButton*>("载入cookies.txt")->click();
        QFileDialog* files = nullptr; // one closed before may be there until the loop runs again
        for (QFileDialog* d : dialog->findChildren<QFileDialog*>("载入cookies.txt"))
            files = d->isVisible() ? d : files;
        EXPECT_NE(files, nullptr) << "open when the click's handler has returned";
        if (!files)
            return dialog;
        files->selectFile(QString::fromStdString(file.string()));
        QTest::keyClick(files->focusWidget() ? files->focusWidget() : files, Qt::Key_Return);
        QPointer<QFileDialog> open(files);
        EXPECT_TRUE(WaitFor([&] { return !open || !open->isVisible(); }, 5000));
        return dialog;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CookieDialog* dialog = load(c.file, "before=1");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel*>("提示")->text(), c.message);
        EXPECT_EQ(dialog->findChild<QLineEdit*>("Cookie")->text(), c.box);
        dialog->reject();
    }

    // Accepted as loaded, the rows keep their own attributes, also when the dialog is accepted
    // again as it opens; once the text is edited, it is a Cookie header's value.
    const std::string rows = ".localhost\tTRUE\t/\tTRUE\t0\tsid\tabc\n"
                             "#HttpOnly_cs.localhost\tFALSE\t/searchjob\tFALSE\t2000000000\tuid\t7\n";
    const std::vector<std::string> kept = {".localhost\tTRUE\t/\tTRUE\t0\tsid\tabc",
        "#HttpOnly_cs.localhost\tFALSE\t/searchjob\tFALSE\t2000000000\tuid\t7"};
    CookieDialog* dialog = load(rows, "");
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    EXPECT_EQ(State().UserCookies(), "sid=abc; uid=7");
    EXPECT_EQ(State().UserCookieRows(), kept);
    ASSERT_EQ(
        EnterIn(ChooseDialog<CookieDialog>(ResumeKind::FullTime, "设置Cookie(&K)..."), "Cookie", "sid=abc; uid=7"), "");
    EXPECT_EQ(State().UserCookieRows(), kept) << "accepted unchanged";
    ASSERT_EQ(EnterIn(ChooseDialog<CookieDialog>(ResumeKind::FullTime, "设置Cookie(&K)..."), "Cookie", "sid=abc"), "");
    EXPECT_EQ(State().UserCookies(), "sid=abc");
    EXPECT_TRUE(State().UserCookieRows().empty()) << "edited";
}

TEST_F(ListMenuTest, TheProxyDialogTakesHostAndPortAndRefusesTheRest)
{
    struct Case {
        const char *name, *proxy, *user, *password;
        const char* set; // nullptr: refused
    } cases[] = {
        {"no port", "127.0.0.1", "", "", nullptr},
        {"port 0", "127.0.0.1:0", "", "", nullptr},
        {"port above 65535", "127.0.0.1:70000", "", "", nullptr},
        {"a space", "127.0.0.1 :8080", "", "", nullptr},
        {"another scheme", "socks5://127.0.0.1:1080", "", "", nullptr},
        {"a user without a password", "127.0.0.1:8080", "u", "", nullptr},
        {"an IPv6 address without brackets", "::1:8080", "", "", nullptr},
        {"a colon in the user name", "127.0.0.1:8080", "u:v", "p", nullptr},
        {"host and port", "http://127.0.0.1:8080", "u", "p", "127.0.0.1:8080"},
        {"an IPv6 address in brackets", "[::1]:8080", "u", "p:q", "[::1]:8080"},
        {"empty clears it", "", "", "", ""},
    };
    State().SetProxy({"10.0.0.1:3128", "", ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = State().Proxy().proxy;
        auto* dialog = ChooseDialog<ProxyDialog>(ResumeKind::PartTime, "代理服务器(&P)...");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == dialog->findChild<QLineEdit*>("地址"); }, 5000))
            << "the first box has the focus";
        dialog->findChild<QLineEdit*>("用户名")->setText(c.user);
        dialog->findChild<QLineEdit*>("密码")->setText(c.password);
        const QString message = EnterIn(dialog, "地址", c.proxy);
        if (c.set) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(State().Proxy().proxy, c.set);
            EXPECT_EQ(State().Proxy().user, c.set[0] ? c.user : "");
            EXPECT_EQ(State().Proxy().password, c.set[0] ? c.password : "");
        } else {
            ProxySetting ignored;
            EXPECT_EQ(message.toStdString(), ReadProxyInput(c.proxy, c.user, c.password, ignored));
            EXPECT_NE(message, "");
            EXPECT_EQ(State().Proxy().proxy, before);
            dialog->reject();
        }
    }
}

// A site that sets a cookie on a redirect and wants it back: the first page costs one request
// more, and the run lists everything.
TEST_F(ListMenuTest, ACookieGatePassesAsInABrowser)
{
    site.SetBehaviour({.cookieGate = true});
    Collect(3);
    EXPECT_EQ(w->Pane(1), "   采集简历完成共采集90份简历！");
    EXPECT_EQ(Listed(ResumeKind::FullTime), Expected(ResumeKind::FullTime, "cs", 3, "会计"));
    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].target, requests[1].target);
    EXPECT_EQ(requests[3].cookie, sample::kGateCookie);
}

// A login wall stops the run with its own text; once the user's cookie is pasted (either form),
// the same run lists everything.
TEST_F(ListMenuTest, ALoginWallThenTheUsersCookie)
{
    site.SetBehaviour({.loginCookie = "sid=member"});
    w->SetText("编辑框_职位", "会计");
    w->SetText("编辑框_采集页数", "3");
    w->Click("按钮_开始采集");
    ASSERT_TRUE(WaitForPane(1, "   采集中断,网站要求登录(第1页),共采集0份简历！"));
    w->SetText("编辑框_职位_兼职", "会计");
    w->SetText("编辑框_采集页数_兼职", "2");
    w->Click("按钮_开始采集_兼职");
    ASSERT_TRUE(WaitForPane(1, "   采集中断,网站要求登录(第1页),共采集0份简历！")) << "the part-time tab says so too";

    for (const char* pasted : {"sid=member; uid=7", "Cookie: uid=7; sid=member"}) {
        SCOPED_TRACE(pasted);
        ASSERT_EQ(EnterIn(ChooseDialog<CookieDialog>(ResumeKind::FullTime, "设置Cookie(&K)..."), "Cookie", pasted), "");
        w->controls->SetPaneText("状态条1", 1, "");
        w->Click("按钮_开始采集");
        ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集90份简历！"));
        EXPECT_EQ(Listed(ResumeKind::FullTime), Expected(ResumeKind::FullTime, "cs", 3, "会计"));
        EXPECT_NE(site.Requests().back().cookie.find("sid=member"), std::string::npos);
    }
}

// The site's cookies and the user's go to the site's hosts only: a redirect through a host
// outside its domain is followed without them, and what that host sets is not kept.
TEST_F(ListMenuTest, NoCookieForAHostOutsideTheSite)
{
    testing_support::RawServer away([this](testing_support::RawServer::Socket s, const std::string&) {
        testing_support::RawServer::Send(s,
            "HTTP/1.1 302 Found\r\nSet-Cookie: third=1\r\nLocation: http://cs." + site.Domain()
                + "/searchjob/pn1/?complex=0&key=%BB%E1%BC%C6&back=1\r\nContent-Length: 0\r\n\r\n");
    });
    site.SetOverride([&away](const sample::Request& r) -> std::optional<std::string> {
        if (r.target.find("pn1/") == std::string::npos || r.target.find("back=1") != std::string::npos)
            return std::nullopt;
        return "HTTP/1.1 302 Found\r\nSet-Cookie: site=1; Path=/\r\nLocation: http://localhost:"
            + std::to_string(away.Port()) + "/track\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    });
    ASSERT_EQ(
        EnterIn(ChooseDialog<CookieDialog>(ResumeKind::FullTime, "设置Cookie(&K)..."), "Cookie", "login=secret"), "");
    Collect(2);
    EXPECT_EQ(w->Pane(1), "   采集简历完成共采集60份简历！");
    ASSERT_EQ(away.Requests().size(), 1u);
    EXPECT_EQ(away.Requests()[0].find("Cookie"), std::string::npos) << away.Requests()[0];
    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), 3u) << "page 1, the way back, page 2";
    EXPECT_EQ(requests[0].cookie, "login=secret");
    EXPECT_EQ(requests[1].cookie, "login=secret; site=1");
    EXPECT_EQ(requests[2].cookie, "login=secret; site=1");
}

// Continue after a stop, a block and a failed page asks exactly the pages the run did not get,
// with that run's city and keyword, and the list ends as an uninterrupted run's.
TEST_F(ListMenuTest, ContinueAsksOnlyTheMissingPages)
{
    enum How { Stopped, Blocked, Failed };
    struct Case {
        const char* name;
        How how;
        std::vector<int> asked; // by the continued run
        const char* endText;
    } cases[] = {
        {"after a stop", Stopped, {3, 4, 5}, "   采集已停止,共采集60份简历！"},
        {"after a block", Blocked, {3, 4, 5}, "   采集中断,网站要求验证(第3页),共采集60份简历！"},
        {"after a failed page", Failed, {2}, "   采集简历完成共采集120份简历！(1页未能取回)"},
    };
    const auto uninterrupted = Expected(ResumeKind::FullTime, "wh", 5, "会计");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSite counting;
        counting.hold = c.how == Stopped ? 3 : 0;
        counting.usualPages = true;
        site.SetOverride(counting.Override());
        if (c.how == Blocked)
            site.SetBehaviour({.blockFrom = 3});
        else if (c.how == Failed)
            site.SetBehaviour({.dropPage = 2, .dropAlways = true});
        w->Find<CityComboBox>("组合框_城市")->Select(1);
        w->SetText("编辑框_职位", "会计");
        w->SetText("编辑框_采集页数", "5");
        w->Click("按钮_开始采集");
        if (c.how == Stopped) {
            ASSERT_TRUE(WaitFor([&] { return counting.requests == 3; }));
            Choose(ResumeKind::FullTime, "停止采集(&S)");
            counting.released = true;
        }
        ASSERT_TRUE(WaitForPane(1, c.endText));
        ASSERT_TRUE(WaitForRunEnd(ResumeKind::FullTime));

        // Another keyword and city in the boxes meanwhile change nothing: the run goes on as it was.
        site.SetBehaviour({});
        w->SetText("编辑框_职位", "司机");
        w->Find<CityComboBox>("组合框_城市")->Select(2);
        const std::size_t before = site.Requests().size();
        QMenu* menu = OpenMenu(ResumeKind::FullTime);
        EXPECT_TRUE(Item(menu, "继续采集(&R)")->isEnabled());
        menu->close();
        Choose(ResumeKind::FullTime, "继续采集(&R)");
        ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集150份简历！"));
        const auto requests = site.Requests();
        std::vector<std::string> asked;
        for (std::size_t i = before; i < requests.size(); ++i)
            asked.push_back(requests[i].host + requests[i].target);
        std::vector<std::string> expected;
        for (int page : c.asked)
            expected.push_back(
                "wh." + site.Domain() + "/searchjob/pn" + std::to_string(page) + "/?complex=0&key=%BB%E1%BC%C6");
        EXPECT_EQ(asked, expected);
        auto listed = Listed(ResumeKind::FullTime);
        if (c.how == Failed) { // page 2 comes after the others: the same rows, in another order
            auto sorted = uninterrupted;
            std::sort(sorted.begin(), sorted.end());
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, sorted);
        } else {
            EXPECT_EQ(listed, uninterrupted);
        }
        EXPECT_EQ(w->controls->GetCellText("超级列表框_全职", 149, 1), "150") << "serial numbers go on";
        menu = OpenMenu(ResumeKind::FullTime);
        EXPECT_FALSE(Item(menu, "继续采集(&R)")->isEnabled()) << "nothing is left to ask";
        menu->close();
        site.SetOverride(nullptr);
        w->Find<CityComboBox>("组合框_城市")->Select(1);
    }
}

TEST_F(ListMenuTest, RepeatsLeftOutWithTheItemOnKeptWithItOff)
{
    site.SetBehaviour({.drift = 5});
    Collect(3);
    EXPECT_EQ(w->Pane(1), "   采集简历完成共采集100份简历！");
    Choose(ResumeKind::FullTime, "跳过重复简历(&D)");
    EXPECT_TRUE(State().SkipRepeats());
    w->controls->SetPaneText("状态条1", 1, "");
    Collect(3);
    EXPECT_EQ(w->Pane(1), "   采集简历完成共采集90份简历！(跳过重复10份)");
    EXPECT_EQ(Listed(ResumeKind::FullTime), Expected(ResumeKind::FullTime, "cs", 3, "会计"));

    // The part-time list has no link: a row equal in every cell is the repeat.
    w->SetText("编辑框_职位_兼职", "会计");
    w->SetText("编辑框_采集页数_兼职", "2");
    w->Click("按钮_开始采集_兼职");
    ASSERT_TRUE(WaitFor([&] { return site.Requests().back().target.find("zhaojianzhi/pn2") != std::string::npos; }));
    ASSERT_TRUE(WaitFor([this] { return !State().Board(ResumeKind::PartTime).Going(); }));
    EXPECT_EQ(Listed(ResumeKind::PartTime), Expected(ResumeKind::PartTime, "cs", 2, "会计"));
}

// A site whose listings change their markup mid-run: the run ends at the first such page, on either
// tab, and once the patterns fit again continue gets that page and the rest. The first page past
// the last says that nothing was found (asked once more, and saying it again): the run ends there
// with its usual text, however many pages were asked for, and asks no further. The site serves no
// rules: the run's text says why the repair could not help, and within the hour the second tab's
// run does not ask again.
TEST_F(ListMenuTest, APageThePatternsNoLongerFitEndsTheRun)
{
    const int last = sample::LastPage(ResumeKind::FullTime, "cs", "会计");
    for (ResumeKind kind : kKinds) {
        SCOPED_TRACE(Traits(kind).tabCaption.data());
        const KindTraits& t = Traits(kind);
        site.SetBehaviour({.changedFrom = 3});
        w->controls->SetPaneText("状态条1", 1, "");
        w->SetText(t.keywordBox, "会计");
        w->SetText(t.pageCountBox, "5");
        w->Click(t.startButton);
        const QString unread
            = QString::fromStdString("无法读取http://www." + site.Domain() + "/quillmarsh/site-rules.json)");
        ASSERT_TRUE(WaitForPane(1,
            "   采集中断,网页中没有找到简历,网站的网页格式可能已改变(第3页),共采集60份简历！(解析规则未能自动更新："
                + QString(kind == ResumeKind::FullTime ? "" : "一小时内已询问过,") + unread));
        ASSERT_TRUE(WaitForRunEnd(kind));
        EXPECT_EQ(Listed(kind), Expected(kind, "cs", 2, "会计"));

        site.SetBehaviour({});
        w->controls->SetPaneText("状态条1", 1, "");
        const std::size_t before = site.Requests().size();
        Choose(kind, "继续采集(&R)");
        ASSERT_TRUE(WaitFor([&] { return !State().Board(kind).Going() && site.Requests().size() == before + 3; }));
        EXPECT_EQ(Listed(kind), Expected(kind, "cs", 5, "会计"));
        if (t.showsStatus) {
            EXPECT_EQ(w->Pane(1), "   采集简历完成共采集150份简历！");
        }
    }
    const auto expected = Expected(ResumeKind::FullTime, "cs", last, "会计");
    for (int pages : {last + 2, 100000}) {
        SCOPED_TRACE(pages);
        const std::size_t before = site.Requests().size();
        w->controls->SetPaneText("状态条1", 1, "");
        Collect(pages);
        ASSERT_TRUE(WaitForRunEnd(ResumeKind::FullTime));
        EXPECT_EQ(w->Pane(1), "   采集简历完成共采集" + QString::number(expected.size()) + "份简历！");
        EXPECT_EQ(Listed(ResumeKind::FullTime), expected);
        EXPECT_EQ(site.Requests().size() - before, static_cast<std::size_t>(last + 2));
        EXPECT_FALSE(State().Board(ResumeKind::FullTime).CanContinue());
    }
}

// With 只列出新简历 a run leaves out what the download folder holds for its keyword, and says how
// many; a continue keeps the choice of the run it continues, whatever the menu says by then; on
// either tab.
TEST_F(ListMenuTest, OnlyNewLeavesOutWhatTheFolderHolds)
{
    for (ResumeKind kind : kKinds) {
        SCOPED_TRACE(Traits(kind).tabCaption.data());
        const KindTraits& t = Traits(kind);
        auto collect = [&](int pages) {
            w->controls->SetPaneText("状态条1", 1, "");
            w->SetText(t.keywordBox, "会计");
            w->SetText(t.pageCountBox, QString::number(pages));
            w->Click(t.startButton);
            ASSERT_TRUE(WaitFor([&] { return site.Requests().size() > 0 && !State().Board(kind).Going(); }));
        };
        auto download = [&] {
            w->controls->SetPaneText("状态条1", 3, "");
            w->Click(t.downloadButton);
            ASSERT_TRUE(WaitFor([&] { return w->Pane(3).contains("下载简历完成"); }));
        };
        auto pages = [&](std::initializer_list<int> numbers) {
            std::vector<std::vector<std::string>> rows;
            for (int p : numbers) {
                const auto page = Expected(kind, "cs", p, "会计");
                rows.insert(rows.end(), page.end() - 30, page.end());
            }
            return rows;
        };
        auto said = [&](const QString& fullTime) { return t.showsStatus ? fullTime : QString(); };
        site.SetBehaviour({});
        collect(2);
        download(); // the folder holds pages 1 and 2

        Choose(kind, "只列出新简历(&N)");
        ASSERT_TRUE(State().OnlyNew());
        site.SetBehaviour({.dropPage = 4, .dropAlways = true});
        collect(4);
        EXPECT_EQ(Listed(kind), pages({3}));
        EXPECT_EQ(w->Pane(1), said("   采集简历完成共采集30份简历！(1页未能取回)(已下载过60份)"));

        // Downloaded again, the folder holds page 3 too; the menu's choice goes off before the
        // continue, which keeps the run's own: page 4 shows five of page 3's resumes again.
        download();
        Choose(kind, "只列出新简历(&N)");
        Choose(kind, "跳过重复简历(&D)");
        ASSERT_FALSE(State().OnlyNew());
        site.SetBehaviour({.drift = 5});
        w->controls->SetPaneText("状态条1", 1, "");
        Choose(kind, "继续采集(&R)");
        ASSERT_TRUE(WaitFor([&] { return !State().Board(kind).Going() && Listed(kind).size() == 60; }));
        EXPECT_EQ(Listed(kind), pages({3, 4}));
        EXPECT_EQ(w->Pane(1), said("   采集简历完成共采集60份简历！(已下载过5份)"))
            << "listed and downloaded both: the folder tells";
        Choose(kind, "跳过重复简历(&D)");
    }
}

#ifndef _WIN32
// Every request goes through a real proxy, with and without Basic authentication; a proxy that
// wants a password stops the run until it is given; a proxy that cannot be reached fails the
// pages, and the status bar says so.
TEST_F(ListMenuTest, ThroughAProxy)
{
    // The proxy hands each request to the sample site as to a proxy of its own: a proxy resolves
    // names itself, and this machine's resolver does not know the city hosts under localhost.
    const std::string upstream = "Upstream http 127.0.0.1:" + std::to_string(site.Port());
    struct Case {
        const char* name;
        std::string config, user, password;
    } cases[] = {
        {"open", upstream, "", ""},
        {"with a password", upstream + "\nBasicAuth user secret", "user", "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::Tinyproxy proxy(c.config);
        ASSERT_TRUE(proxy.Started()) << "tinyproxy is installed by scripts/setup.sh";
        auto* dialog = ChooseDialog<ProxyDialog>(ResumeKind::FullTime, "代理服务器(&P)...");
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("用户名")->setText(QString::fromStdString(c.user));
        dialog->findChild<QLineEdit*>("密码")->setText(QString::fromStdString(c.password));
        ASSERT_EQ(EnterIn(dialog, "地址", QString::fromStdString(proxy.Address())), "");
        const std::size_t before = site.Requests().size();
        w->controls->SetPaneText("状态条1", 1, "");
        Collect(2);
        EXPECT_EQ(w->Pane(1), "   采集简历完成共采集60份简历！");
        const auto requests = site.Requests();
        ASSERT_EQ(requests.size() - before, 2u);
        for (std::size_t i = before; i < requests.size(); ++i)
            EXPECT_NE(sample::FindHeader(requests[i].headers, "via:"), std::string::npos)
                << "through the proxy: " << requests[i].headers;
    }

    // A proxy that wants a password the user has not given: the run stops at the first page and
    // says so; with the password set, continue gets every page.
    {
        testing_support::Tinyproxy proxy(upstream + "\nBasicAuth user secret");
        ASSERT_TRUE(proxy.Started());
        auto* dialog = ChooseDialog<ProxyDialog>(ResumeKind::FullTime, "代理服务器(&P)...");
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("用户名")->setText("");
        dialog->findChild<QLineEdit*>("密码")->setText("");
        ASSERT_EQ(EnterIn(dialog, "地址", QString::fromStdString(proxy.Address())), "");
        const std::size_t before = site.Requests().size();
        w->SetText("编辑框_采集页数", "3");
        w->Click("按钮_开始采集");
        ASSERT_TRUE(WaitForPane(1, ToQString(CollectionProxyText(1, 0))));
        ASSERT_TRUE(WaitForRunEnd(ResumeKind::FullTime)); // its record kept
        EXPECT_EQ(site.Requests().size(), before);

        dialog = ChooseDialog<ProxyDialog>(ResumeKind::FullTime, "代理服务器(&P)...");
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("用户名")->setText("user");
        dialog->findChild<QLineEdit*>("密码")->setText("secret");
        ASSERT_EQ(EnterIn(dialog, "地址", QString::fromStdString(proxy.Address())), "");
        Choose(ResumeKind::FullTime, "继续采集(&R)");
        ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集90份简历！"));
        EXPECT_EQ(site.Requests().size() - before, 3u);
    }

    // A proxy that refuses the name and password given, and one that cannot be reached: each ends
    // the run at its first page with a text that says so, and nothing reaches the site.
    struct Refusal {
        const char* name;
        ProxySetting proxy;
        std::string text;
    };
    // (tinyproxy answers a wrong password with 401, as a site would; other proxies say 407 again.)
    testing_support::RawServer strict([](testing_support::RawServer::Socket s, const std::string&) {
        testing_support::RawServer::Send(s,
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
    });
    const std::string strictAddress = "127.0.0.1:" + std::to_string(strict.Port());
    const Refusal refusals[] = {
        {"a wrong password", {strictAddress, "user", "wrong"},
            "   采集中断,代理服务器拒绝了用户名或密码(第1页),共采集0份简历！"},
        {"a closed port", {"127.0.0.1:" + std::to_string(testing_support::RawServer::ClosedPort()), "", ""},
            "   采集中断,无法连接代理服务器(第1页),共采集0份简历！"},
        {"a name nobody knows", {"no-such-proxy.invalid:8080", "", ""},
            "   采集中断,无法连接代理服务器(第1页),共采集0份简历！"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        State().SetProxy(r.proxy);
        const std::size_t before = site.Requests().size();
        w->controls->SetPaneText("状态条1", 1, "");
        w->SetText("编辑框_采集页数", "5");
        w->Click("按钮_开始采集");
        ASSERT_TRUE(WaitForPane(1, QString::fromStdString(r.text))) << w->Pane(1).toStdString();
        EXPECT_EQ(site.Requests().size(), before) << "nothing reached the site";
        ASSERT_TRUE(WaitForRunEnd(ResumeKind::FullTime));
        EXPECT_TRUE(State().Board(ResumeKind::FullTime).CanContinue()) << "every page is left to continue";
    }
}
#endif

} // namespace
