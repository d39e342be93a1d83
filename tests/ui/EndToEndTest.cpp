// The whole flow through the real window against the sample site on a free port.
#include "SiteWindow.h"

#include "collect/CollectResumes.h"
#include "collect/RepeatKey.h"
#include "collect/ResumeExport.h"
#include "support/DownloadLists.h"
#include "support/Files.h"
#include "support/Gbk.h"
#include "text/NativePath.h"

#include "SampleSite.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <optional>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif
#include <unistd.h>

using namespace quillmarsh;
namespace fs = std::filesystem;

namespace {

class EndToEnd : public SiteWindowTest { };

TEST_F(EndToEnd, FullTimeCollectionListsExactlyWhatThePagesHeld)
{
    w->Find<CityComboBox>("组合框_城市")->Select(1);
    w->SetText("编辑框_职位", "会计");
    w->SetText("编辑框_采集页数", "3");
    w->Click("按钮_开始采集");
    EXPECT_EQ(w->Pane(1), "   正在采集简历...") << "shown by the click, before any page";
    const auto expected = Expected(ResumeKind::FullTime, "wh", 3, "会计");
    ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集" + QString::number(expected.size()) + "份简历！"));
    EXPECT_EQ(Listed(ResumeKind::FullTime), expected);
    for (int r = 0; r < static_cast<int>(expected.size()); ++r)
        ASSERT_EQ(w->controls->GetCellText("超级列表框_全职", r, 1), std::to_string(r + 1));
    std::vector<std::string> targets;
    for (const auto& r : site.Requests())
        targets.push_back(r.host + r.target);
    const std::string host = "wh." + site.Domain();
    EXPECT_EQ(targets,
        (std::vector<std::string> {host + "/searchjob/pn1/?complex=0&key=%BB%E1%BC%C6",
            host + "/searchjob/pn2/?complex=0&key=%BB%E1%BC%C6", host + "/searchjob/pn3/?complex=0&key=%BB%E1%BC%C6"}));
    EXPECT_EQ(w->controls->RowCount("超级列表框_兼职"), 0);
}

TEST_F(EndToEnd, PartTimeCollectionLeavesTheStatusBarAlone)
{
    w->Find<QTabWidget>("选择夹1")->setCurrentIndex(1);
    w->Find<CityComboBox>("组合框_城市_兼职")->Select(3);
    w->SetText("编辑框_职位_兼职", "促销员");
    w->SetText("编辑框_采集页数_兼职", "2");
    w->controls->SetPaneText("状态条1", 1, "before");
    w->Click("按钮_开始采集_兼职");
    const auto expected = Expected(ResumeKind::PartTime, "sh", 2, "促销员");
    ASSERT_TRUE(
        WaitFor([&] { return w->controls->RowCount("超级列表框_兼职") == static_cast<int>(expected.size()); }, 20000));
    WaitIdle();
    EXPECT_EQ(Listed(ResumeKind::PartTime), expected);
    EXPECT_EQ(w->Pane(1), "before");
    EXPECT_EQ(site.Requests().at(1).target, "/zhaojianzhi/pn2?key=%B4%D9%CF%FA%D4%B1");
}

TEST_F(EndToEnd, EmptyPageCountRequestsNothing)
{
    w->Click("按钮_开始采集");
    ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集0份简历！"));
    EXPECT_TRUE(site.Requests().empty());
}

// A keyword the site's encoding (GBK) cannot carry would be searched as "?": a press on either
// tab's start button says which characters and starts nothing.
TEST_F(EndToEnd, AKeywordGbkCannotCarryStartsNoRun)
{
    const struct {
        int tab;
        const char* keyword;
        const char* start;
        const char* pageCount;
        const char* text;
    } cases[] = {
        {0, "编辑框_职位", "按钮_开始采集", "编辑框_采集页数", "   关键词里有网站的编码（GBK）表示不了的字符：“𠮷”"},
        {1, "编辑框_职位_兼职", "按钮_开始采集_兼职", "编辑框_采集页数_兼职",
            "   关键词里有网站的编码（GBK）表示不了的字符：“𠮷”"},
    };
    for (const auto& c : cases) {
        w->Find<QTabWidget>("选择夹1")->setCurrentIndex(c.tab);
        w->controls->SetPaneText("状态条1", 1, "before");
        w->SetText(c.pageCount, "2");
        w->SetText(c.keyword, "𠮷野家");
        w->Click(c.start);
        EXPECT_EQ(w->Pane(1).toStdString(), c.text) << c.start;
        WaitIdle();
        EXPECT_TRUE(site.Requests().empty()) << c.start;
    }
    // A keyword GBK carries, the euro sign among it, starts the run as ever.
    w->Find<QTabWidget>("选择夹1")->setCurrentIndex(0);
    w->SetText("编辑框_职位", "会计€");
    w->Click("按钮_开始采集");
    EXPECT_EQ(w->Pane(1), "   正在采集简历...");
    ASSERT_TRUE(WaitFor([this] { return site.Requests().size() == 2; }, 20000));
}

// A second press ends the run the first one started: the list holds the search once.
TEST_F(EndToEnd, TwoQuickPressesListTheSearchOnce)
{
    w->SetText("编辑框_采集页数", "2");
    w->Click("按钮_开始采集");
    w->Click("按钮_开始采集");
    const auto expected = Expected(ResumeKind::FullTime, "cs", 2, "");
    ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集" + QString::number(expected.size()) + "份简历！"));
    WaitIdle();
    EXPECT_EQ(site.Requests().size(), 2u) << "the first run was ended before its first request";
    EXPECT_EQ(Listed(ResumeKind::FullTime), expected);
}

TEST_F(EndToEnd, KeywordIsReadAgainForEveryPage)
{
    site.SetOverride([this](const sample::Request& r) -> std::optional<std::string> {
        if (r.target.find("pn1/") != std::string::npos)
            QMetaObject::invokeMethod(w->Find<QLineEdit>("编辑框_职位"), [this] { w->SetText("编辑框_职位", "司机"); });
        return std::nullopt;
    });
    w->SetText("编辑框_职位", "会计");
    w->SetText("编辑框_采集页数", "2");
    w->Click("按钮_开始采集");
    ASSERT_TRUE(WaitFor([&] { return w->Pane(1).contains("完成"); }, 20000));
    ASSERT_EQ(site.Requests().size(), 2u);
    EXPECT_EQ(site.Requests()[1].target, "/searchjob/pn2/?complex=0&key=%CB%BE%BB%FA");
}

TEST_F(EndToEnd, ExportWritesOneFilePerRowByteForByte)
{
    w->Find<CityComboBox>("组合框_城市")->Select(2);
    w->SetText("编辑框_职位", "会计");
    w->SetText("编辑框_采集页数", "2");
    w->Click("按钮_开始采集");
    const auto expected = Expected(ResumeKind::FullTime, "bj", 2, "会计");
    ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集" + QString::number(expected.size()) + "份简历！"));

    w->Click("按钮_一键下载");
    EXPECT_EQ(w->Pane(3), "   正在下载简历,请稍等...");
    // The keyword box changes at once: the files of this download stay in its folder.
    w->SetText("编辑框_职位", "司机");
    ASSERT_TRUE(WaitForPane(3, "   下载简历完成,共下载了" + QString::number(expected.size()) + "份简历！"));
    const fs::path folder = dir / u8"已下载简历" / u8"会计";
    std::vector<std::string> stems;
    for (const auto& row : expected)
        stems.push_back(row[0]);
    const std::vector<std::string> names = testing_support::NamesInAnEmptyFolder(stems);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, expected.size()) << "every file is written when the completion text shows";
    const ListRows rows = ListRows::Of(expected);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(ReadFile(folder / PathFromUtf8(names[i])), ResumeFileContent(ResumeKind::FullTime, rows, i))
            << names[i];
    EXPECT_FALSE(fs::exists(dir / u8"已下载简历" / u8"司机"));
}

TEST_F(EndToEnd, ExportWhileCollectionStillAppends)
{
    site.SetOverride([](const sample::Request& r) -> std::optional<std::string> {
        if (r.target.find("pn3/") != std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return std::nullopt;
    });
    w->SetText("编辑框_采集页数", "3");
    w->Click("按钮_开始采集");
    ASSERT_TRUE(WaitFor([&] { return w->controls->RowCount("超级列表框_全职") >= 30; }, 20000));
    const int present = w->controls->RowCount("超级列表框_全职");
    w->Click("按钮_一键下载");
    ASSERT_TRUE(WaitFor([&] { return w->Pane(3).contains("完成"); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return w->Pane(1).contains("完成"); }, 20000));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / u8"已下载简历"))
        ++files;
    EXPECT_EQ(files, static_cast<std::size_t>(present)) << "workers only for the rows present at the press";
}

TEST_F(EndToEnd, PartTimeDownloadUsesItsOwnFolder)
{
    w->SetText("编辑框_职位_兼职", "家教");
    w->SetText("编辑框_采集页数_兼职", "1");
    w->Click("按钮_开始采集_兼职");
    const auto expected = Expected(ResumeKind::PartTime, "cs", 1, "家教");
    ASSERT_TRUE(
        WaitFor([&] { return w->controls->RowCount("超级列表框_兼职") == static_cast<int>(expected.size()); }, 20000));
    WaitIdle();
    w->Click("按钮_一键下载_兼职");
    ASSERT_TRUE(WaitForPane(3, "   下载简历完成,共下载了" + QString::number(expected.size()) + "份简历！"));
    std::vector<std::string> stems;
    for (const auto& row : expected)
        stems.push_back(row[0]);
    const fs::path file
        = dir / u8"已下载兼职简历" / u8"家教" / PathFromUtf8(testing_support::NamesInAnEmptyFolder(stems)[0]);
    EXPECT_EQ(ReadFile(file), ResumeFileContent(ResumeKind::PartTime, ListRows::Of(expected), 0));
}

// Every day's download into one keyword folder, on both tabs. A second city's resumes go beside the
// first city's (names repeat from city to city: 王女士 (2).txt ...) and replace none of them; the
// first city again, a page further, brings its files up to date under their names, and the text
// says how many of the listed resumes are new.
TEST_F(EndToEnd, DownloadsOfTwoCitiesIntoOneFolderKeepEveryResume)
{
    for (ResumeKind kind : kKinds) {
        SCOPED_TRACE(Traits(kind).tabCaption);
        const KindTraits& t = Traits(kind);
        const fs::path folder = dir / PathFromUtf8(t.exportFolder) / u8"销售";
        // The first row of each resume a list holds, by key.
        auto resumes = [kind](const std::vector<std::vector<std::string>>& rows) {
            std::vector<std::vector<std::string>> distinct;
            std::set<std::string> keys;
            for (const auto& cells : rows) {
                std::vector<std::string> row = {"", "1"};
                row.insert(row.end(), cells.begin(), cells.end());
                if (keys.insert(RepeatKey(kind, row)).second)
                    distinct.push_back(cells);
            }
            return distinct;
        };
        // Collects `pages` pages of 销售 in the city, downloads them and gives the completion text.
        auto collectAndDownload = [&](int city, int pages) {
            w->Find<QTabWidget>("选择夹1")->setCurrentIndex(static_cast<int>(KindIndex(kind)));
            w->Find<CityComboBox>(t.cityBox)->Select(city);
            w->SetText(t.keywordBox, "销售");
            w->SetText(t.pageCountBox, QString::number(pages));
            w->Click(t.startButton);
            const std::string code = city == 2 ? "bj" : "sh";
            const auto expected = Expected(kind, code, pages, "销售");
            EXPECT_TRUE(
                WaitFor([&] { return w->controls->RowCount(t.list) == static_cast<int>(expected.size()); }, 20000));
            WaitIdle();
            w->Click(t.downloadButton);
            EXPECT_TRUE(WaitFor([&] { return w->Pane(3).contains("完成"); }, 20000));
            return w->Pane(3);
        };
        auto done = [](std::size_t n) { return "   下载简历完成,共下载了" + QString::number(n) + "份简历！"; };
        const auto beijing2 = resumes(Expected(kind, "bj", 2, "销售"));
        const auto beijing3 = resumes(Expected(kind, "bj", 3, "销售"));
        const auto shanghai = resumes(Expected(kind, "sh", 2, "销售"));

        EXPECT_EQ(collectAndDownload(2, 2), done(beijing2.size())) << "a first download says what it always said";
        EXPECT_EQ(collectAndDownload(3, 2), done(shanghai.size())) << "none of 上海's resumes was there";
        EXPECT_EQ(collectAndDownload(2, 3),
            done(beijing3.size()) + "(新简历" + QString::number(beijing3.size() - beijing2.size()) + "份)");

        std::multiset<std::string> expected, found;
        for (const auto* list : {&beijing3, &shanghai})
            for (const auto& cells : *list)
                expected.insert(ResumeFileContent(kind, cells));
        for (const auto& entry : fs::directory_iterator(folder))
            found.insert(ReadFile(entry.path()));
        EXPECT_EQ(found.size(), beijing3.size() + shanghai.size());
        EXPECT_TRUE(found == expected) << "every resume of both cities in a file of its own";
        const std::string firstName = testing_support::NamesInAnEmptyFolder({beijing2[0][0]})[0];
        EXPECT_EQ(ReadFile(folder / PathFromUtf8(firstName)), ResumeFileContent(kind, beijing2[0]))
            << "北京's first resume kept its name";
    }
}

// One resume of a large list, and the file it must give, written out here by hand.
std::vector<std::string> LargeRow(int r)
{
    const std::string n = std::to_string(r);
    return {"r" + n, G("女"), G("28岁"), G("会计") + n, G("本科"), G("3000元"), G("今天"),
        r % 2 == 0 ? std::string() : G("认真") + n, "", "http://x/" + n + ".html"};
}
std::string LargeRowFile(int r)
{
    const std::string n = std::to_string(r);
    return G("姓名：r" + n + "\r\n性别：女\r\n年龄：28岁\r\n期望职位：会计" + n
        + "\r\n学历：本科\r\n期望薪资：3000元\r\n" + "更新时间：今天\r\n简介："
        + (r % 2 == 0 ? std::string("暂无") : "认真" + n) + "\r\n手机号：暂无\r\n链接：http://x/" + n + ".html\r\n");
}

// A whole city's listing: 20,000 rows go to 20,000 files written by a small fixed number of
// threads, and a start click in the middle of the download (which clears the list and fills it
// anew) changes none of them. Wine finds a name that is not there by reading the whole folder, as
// it compares names without regard to case, so each new file costs a read of every name before
// it: there a fifth of the rows shows the same.
TEST_F(EndToEnd, LargeDownloadWritesEveryRowWithAFewThreads)
{
    const int kRows = UnderWine() ? 4000 : 20000;
    const std::string list = "超级列表框_全职";
    for (int r = 0; r < kRows; ++r) {
        const int row = w->controls->AppendRow(list);
        const auto cells = LargeRow(r);
        for (std::size_t c = 0; c < cells.size(); ++c)
            w->controls->SetCellText(list, row, static_cast<int>(c) + 2, cells[c]);
    }
    w->SetText("编辑框_职位", "会计");
    w->SetText("编辑框_采集页数", "3");
    QTest::qWait(100); // the list has been shown
    const int before = ThreadCount();
    int most = before;

    w->Click("按钮_一键下载");
    EXPECT_EQ(w->Pane(3), "   正在下载简历,请稍等...");
    w->Click("按钮_开始采集");
    ASSERT_TRUE(WaitFor(
        [&] {
            most = std::max(most, ThreadCount());
            return w->Pane(3) == "   下载简历完成,共下载了" + QString::number(kRows) + "份简历！";
        },
        120000));
    // The download's writer, the collection's run and a name lookup of the run's request.
    EXPECT_LE(most, before + 3);
    const fs::path folder = dir / u8"已下载简历" / u8"会计";
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, static_cast<std::size_t>(kRows));
    for (int r = 0; r < kRows; ++r)
        ASSERT_EQ(ReadFile(folder / ("r" + std::to_string(r) + ".txt")), LargeRowFile(r)) << r;
    ASSERT_TRUE(WaitFor([&] { return w->Pane(1).contains("完成"); }, 20000));
}

// A folder that takes no files: the download says how many could not be saved, never success.
TEST_F(EndToEnd, DownloadIntoAReadOnlyFolderSaysNoneWereSaved)
{
    w->SetText("编辑框_职位", "会计");
    w->SetText("编辑框_采集页数", "1");
    w->Click("按钮_开始采集");
    const auto expected = Expected(ResumeKind::FullTime, "cs", 1, "会计");
    ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集" + QString::number(expected.size()) + "份简历！"));
    ReadOnlyFolder readOnly(dir / u8"已下载简历" / u8"会计");
    if (!readOnly.ok)
        GTEST_SKIP() << "this machine lets the test process write into any folder";
    w->Click("按钮_一键下载");
    ASSERT_TRUE(WaitForPane(3,
        "   下载简历完成,共下载了0份简历," + QString::number(expected.size()) + "份未能保存到"
            + Shown(dir / u8"已下载简历" / u8"会计") + "！"));
}

// Where the program's folder takes no files (as Program Files does not for a program), or must not
// be used (Windows runs a program opened inside a zip from its temporary folder, and says so at
// start-up): the download goes to Quillmarsh in the user's Documents, and both texts of the pane
// name that folder.
class FilesInDocuments : public EndToEnd {
protected:
    // A fresh window with these settings, which collects a page and downloads it into Documents.
    void DownloadIntoDocuments(const ProgramSettings& settings)
    {
        w->SetText("编辑框_职位", "会计");
        w->SetText("编辑框_采集页数", "1");
        w->Click("按钮_开始采集");
        const auto expected = Expected(ResumeKind::FullTime, "cs", 1, "会计");
        ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集" + QString::number(expected.size()) + "份简历！"));
        w->Click("按钮_一键下载");
        const fs::path folder = settings.places.documentsDir / "Quillmarsh" / u8"已下载简历" / u8"会计";
        EXPECT_EQ(w->Pane(3), "   正在下载简历,请稍等...保存到" + Shown(folder));
        ASSERT_TRUE(WaitForPane(
            3, "   下载简历完成,共下载了" + QString::number(expected.size()) + "份简历！保存在" + Shown(folder)));
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
            ++files;
        EXPECT_EQ(files, expected.size());
        EXPECT_FALSE(fs::exists(dir / u8"已下载简历" / u8"会计")) << "nothing beside the program";
    }
};

TEST_F(FilesInDocuments, WhenTheProgramRunsFromTheTemporaryFolder)
{
    ProgramSettings settings = Settings();
    settings.places.besideProgram = false; // run from the temporary folder
    w = std::make_unique<Window>(settings);
    WarnWhenRunFromTemporaryFolder(*w->window, settings);
    auto* box = w->window->findChild<QMessageBox*>("临时文件夹提示");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains("请先把压缩包全部解压到一个文件夹")) << box->text().toStdString();
    EXPECT_TRUE(box->text().endsWith(Shown(settings.places.documentsDir / "Quillmarsh"))) << box->text().toStdString();
    box->button(QMessageBox::Ok)->click();
    DownloadIntoDocuments(settings);
}

TEST_F(FilesInDocuments, WhenTheProgramsFolderTakesNoFiles)
{
    WarnWhenRunFromTemporaryFolder(*w->window, Settings());
    EXPECT_EQ(w->window->findChild<QMessageBox*>("临时文件夹提示"), nullptr) << "no box beside the program";
    ReadOnlyFolder readOnly(dir / u8"已下载简历");
    if (!readOnly.ok)
        GTEST_SKIP() << "this machine lets the test process write into any folder";
    DownloadIntoDocuments(Settings());
    WaitIdle();
}

#ifdef _WIN32
// The path in its short 8.3 form, as the system gives it.
fs::path ShortPath(const fs::path& path)
{
    std::wstring name(32768, L'\0');
    const DWORD length = GetShortPathNameW(path.c_str(), name.data(), static_cast<DWORD>(name.size()));
    name.resize(length < name.size() ? length : 0);
    return name.empty() ? path : fs::path(name);
}

// Sets the temporary folder of this process (TMP comes first, then TEMP); restores the old one.
class TemporaryFolderSetTo {
public:
    explicit TemporaryFolderSetTo(const fs::path& folder)
    {
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t old[32768];
            const DWORD length = GetEnvironmentVariableW(name, old, 32768);
            saved_.emplace_back(name, length ? std::optional<std::wstring>(old) : std::nullopt);
            SetEnvironmentVariableW(name, folder.c_str());
        }
    }
    ~TemporaryFolderSetTo()
    {
        for (const auto& [name, value] : saved_)
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }
    TemporaryFolderSetTo(const TemporaryFolderSetTo&) = delete;
    TemporaryFolderSetTo& operator=(const TemporaryFolderSetTo&) = delete;

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};
#endif

// A program that Explorer runs out of a zip is a copy in the temporary folder, and %TEMP% is often
// a short 8.3 path (C:\Users\ADMINI~1\AppData\Local\Temp): the program's folder and the temporary
// folder are each recognised in either form. The temporary folder here has a name with a short
// form of its own.
TEST(TemporaryFolder, RecognisedInLongAndShortForms)
{
    fs::path system = fs::temp_directory_path();
    if (!system.has_filename())
        system = system.parent_path(); // a trailing separator
    const std::string pid = std::to_string(getpid());
    const fs::path temp = system / ("Quillmarsh temporary folder " + pid);
    const fs::path program = temp / "Temp1_Quillmarsh-win64.zip" / "Quillmarsh";
    // Beside it, as a folder the user unzipped into, with a name that begins the same.
    const fs::path outside = system / ("Quillmarsh temporary folder " + pid + " unzipped");
    fs::create_directories(program);
    fs::create_directories(outside);
#ifndef _WIN32
    EXPECT_FALSE(RunsFromTemporaryFolder(program)) << "never on Linux";
#else
    const fs::path shortTemp = ShortPath(temp);
    const fs::path shortProgram = ShortPath(program);
    EXPECT_NE(shortTemp, temp) << "the system gives a short name";
    EXPECT_NE(shortProgram, program) << "the system gives a short name";
    const struct {
        fs::path programDir, temporaryFolder;
        bool inside;
    } cases[] = {
        {program, temp, true},
        {shortProgram, temp, true},
        {program, shortTemp, true},
        {shortProgram, shortTemp, true},
        {outside, temp, false},
        {ShortPath(outside), shortTemp, false},
        {temp.parent_path(), shortTemp, false},
    };
    for (const auto& c : cases) {
        TemporaryFolderSetTo set(c.temporaryFolder);
        EXPECT_EQ(RunsFromTemporaryFolder(c.programDir), c.inside)
            << Utf8FromPath(c.programDir) << " in " << Utf8FromPath(c.temporaryFolder);
    }
#endif
    fs::remove_all(temp);
    fs::remove_all(outside);
}

// A keyword whose search has at least `pages` pages of resumes in `city`.
std::string KeywordWithPages(ResumeKind kind, const std::string& city, int pages)
{
    for (int i = 0;; ++i) {
        const std::string keyword = "kw" + std::to_string(i);
        if (sample::LastPage(kind, city, keyword) >= pages)
            return keyword;
    }
}

std::vector<std::string> SearchTargets(const sample::Server& site)
{
    std::vector<std::string> targets;
    for (const auto& r : site.Requests())
        if (r.target.rfind("/firewall/", 0) != 0)
            targets.push_back(r.target);
    return targets;
}

// The site answers page 3 of 6 with a verification page, by a redirect to it or in place of the
// listing: no page after it is asked for, the rows of pages 1 and 2 stay, and the pane says why
// the run stopped; on the part-time tab too, whose run otherwise shows nothing. A verification
// page without a word of its own is known by the address the redirect ends on.
TEST_F(EndToEnd, ABlockedSiteStopsTheRunAndSaysSo)
{
    struct Case {
        ResumeKind kind;
        bool byRedirect;
        bool wordless;
    } cases[] = {{ResumeKind::FullTime, true, false}, {ResumeKind::FullTime, false, false},
        {ResumeKind::PartTime, true, false}, {ResumeKind::FullTime, true, true}};
    for (const Case& c : cases) {
        const KindTraits& t = Traits(c.kind);
        const std::string keyword = KeywordWithPages(c.kind, "cs", 6);
        site.SetBehaviour({.blockFrom = 3, .blockByRedirect = c.byRedirect});
        site.SetOverride([&c](const sample::Request& r) -> std::optional<std::string> {
            if (c.wordless && r.target.rfind("/firewall/", 0) == 0)
                return "<html><body><img src=\"/firewall/code.png\"></body></html>";
            return std::nullopt;
        });
        const std::size_t before = SearchTargets(site).size();
        w->SetText(t.keywordBox, QString::fromStdString(keyword));
        w->SetText(t.pageCountBox, "6");
        w->controls->SetPaneText("状态条1", 1, "");
        w->Click(t.startButton);
        const auto expected = Expected(c.kind, "cs", 2, keyword);
        ASSERT_TRUE(
            WaitForPane(1, "   采集中断,网站要求验证(第3页),共采集" + QString::number(expected.size()) + "份简历！"))
            << c.byRedirect << c.wordless << " " << w->Pane(1).toStdString();
        WaitIdle();
        EXPECT_EQ(Listed(c.kind), expected);
        const auto targets = SearchTargets(site);
        ASSERT_EQ(targets.size() - before, 3u) << "pages 1 to 3, nothing after the block";
        EXPECT_NE(targets.back().find("pn3"), std::string::npos);
    }
}

// A page whose connection is closed once is asked again a second later and lists all; a page
// that never answers is missing, and the completion text counts it.
TEST_F(EndToEnd, APageThatCannotBeFetchedIsAskedAgainThenCounted)
{
    const std::string keyword = KeywordWithPages(ResumeKind::FullTime, "cs", 3);
    const auto all = Expected(ResumeKind::FullTime, "cs", 3, keyword);
    w->SetText("编辑框_职位", QString::fromStdString(keyword));
    w->SetText("编辑框_采集页数", "3");

    site.SetBehaviour({.dropPage = 2});
    w->Click("按钮_开始采集");
    ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集" + QString::number(all.size()) + "份简历！"));
    EXPECT_EQ(Listed(ResumeKind::FullTime), all);
    EXPECT_EQ(SearchTargets(site).size(), 4u) << "page 2 asked twice";

    site.SetBehaviour({.dropPage = 2, .dropAlways = true});
    w->Click("按钮_开始采集");
    auto withoutPage2 = Expected(ResumeKind::FullTime, "cs", 1, keyword);
    const auto page3 = sample::ExpectedCells(
        ResumeKind::FullTime, sample::PageResumes(ResumeKind::FullTime, "cs", 3, keyword, "cs." + site.Domain()));
    withoutPage2.insert(withoutPage2.end(), page3.begin(), page3.end());
    ASSERT_TRUE(
        WaitForPane(1, "   采集简历完成共采集" + QString::number(withoutPage2.size()) + "份简历！(1页未能取回)"));
    EXPECT_EQ(Listed(ResumeKind::FullTime), withoutPage2);
}

// A page with resumes is never a verification page, whatever a resume says.
TEST_F(EndToEnd, APageWithResumesThatMentionsVerificationIsListed)
{
    const std::string keyword = KeywordWithPages(ResumeKind::FullTime, "cs", 2);
    site.SetOverride([&](const sample::Request& r) -> std::optional<std::string> {
        ResumeKind kind;
        int page = 0;
        std::string kw;
        if (!sample::ParseSearchTarget(r.target, kind, page, kw) || page != 1)
            return std::nullopt;
        std::string body = sample::PageBytes(kind, "cs", page, kw, r.host);
        const std::string words = "访问过于频繁，请输入验证码";
        const std::size_t at = body.find("xw-summ\">") + 9;
        body.insert(at, sample::IsUtf8Page(kind, "cs", page) ? words : G(words));
        return body;
    });
    w->SetText("编辑框_职位", QString::fromStdString(keyword));
    w->SetText("编辑框_采集页数", "2");
    w->Click("按钮_开始采集");
    const auto expected = Expected(ResumeKind::FullTime, "cs", 2, keyword);
    ASSERT_TRUE(WaitForPane(1, "   采集简历完成共采集" + QString::number(expected.size()) + "份简历！"));
    EXPECT_EQ(SearchTargets(site).size(), 2u);
}

} // namespace
