#include "collect/ResumeExport.h"
#include "collect/ExportJobs.h"
#include "collect/ResumeTable.h"
#include "support/DownloadLists.h"
#include "support/Files.h"
#include "support/Gbk.h"
#include "support/MemoryControls.h"
#include "support/Worker.h"
#include "text/NativePath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif
#include <unistd.h>

using namespace quillmarsh;
using testing_support::MemoryControls;
namespace fs = std::filesystem;

namespace {

TEST(ResumeFileContent, TenLabelledLinesInGbk)
{
    std::vector<std::string> cells = {G("王女士"), G("女"), G("28岁"), G("会计"), G("本科"), G("3000元"), G("今天"),
        G("认真"), "", "http://x/1.html"};
    EXPECT_EQ(ResumeFileContent(ResumeKind::FullTime, ListRows::Of({cells}), 0),
        G("姓名：王女士\r\n性别：女\r\n年龄：28岁\r\n期望职位：会计\r\n学历：本科\r\n期望薪资：3000元\r\n"
          "更新时间：今天\r\n简介：认真\r\n手机号：暂无\r\n链接：http://x/1.html\r\n"));
    std::vector<std::string> empty(10);
    EXPECT_EQ(ResumeFileContent(ResumeKind::FullTime, ListRows::Of({empty}), 0),
        G("姓名：\r\n性别：\r\n年龄：\r\n期望职位：\r\n学历：\r\n期望薪资：\r\n更新时间：\r\n简介：暂无\r\n"
          "手机号：暂无\r\n链接：\r\n"));
    std::vector<std::string> part(11);
    part[0] = G("李先生");
    EXPECT_EQ(ResumeFileContent(ResumeKind::PartTime, ListRows::Of({part}), 0),
        G("姓名：李先生\r\n性别：\r\n年龄：\r\n期望职位：\r\n期望月薪：\r\n人才类型：\r\n求职地区：\r\n"
          "更新时间：\r\n简介：暂无\r\n手机号：暂无\r\n链接：\r\n"));
}

TEST(SafeNameComponent, NeverLeavesItsFolder)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {G("王女士"), "王女士"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..", "__"},
        {".", "_"},
        {"a\\b", "a_b"},
        {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
        {std::string("a\0b\x01", 4), "a_b_"},
        {G("王😀"), "王_"}, // the character GBK could not hold arrived as "?"
        {"", ""},
        // Names Windows keeps for its devices, in any case, alone or before an extension.
        {"con", "_con"},
        {"NUL", "_NUL"},
        {"nul.txt", "_nul.txt"},
        {"Aux.tar.gz", "_Aux.tar.gz"},
        {"PRN  .txt", "_PRN  .txt"},
        {"com1", "_com1"},
        {"LPT9", "_LPT9"},
        {"CONIN$", "_CONIN$"},
        {"conout$.txt", "_conout$.txt"},
        {"Conin$ .log", "_Conin$ .log"},
        {"CONIN", "CONIN"},
        {"CONOUT$1", "CONOUT$1"},
        {"com0", "com0"},
        {"con1", "con1"},
        {"nullable", "nullable"},
        {"x.con", "x.con"},
        // Trailing dots and blanks go; a name of nothing else keeps its length in "_".
        {G("会计 "), "会计"},
        {G("会计. . "), "会计"},
        {"a.b.", "a.b"},
        {" a", " a"},
        {"...", "___"},
        {"  ", "__"},
        {"nul.", "_nul"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeNameComponent(c.in), c.out) << c.in;
    // Long names are cut to at most 200 bytes of UTF-8, never inside a character.
    auto repeat = [](const std::string& unit, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += unit;
        return s;
    };
    EXPECT_EQ(SafeNameComponent(std::string(600, 'a')), std::string(200, 'a'));
    EXPECT_EQ(SafeNameComponent(G(repeat("王", 150))), repeat("王", 66));               // 198 bytes
    EXPECT_EQ(SafeNameComponent(G("ab" + repeat("王", 150))), "ab" + repeat("王", 66)); // 200 bytes
    EXPECT_EQ(SafeNameComponent(G("a" + repeat("王", 150))), "a" + repeat("王", 66));   // 199: the next would split
    EXPECT_EQ(SafeNameComponent(std::string(199, 'a') + " b"), std::string(199, 'a')) << "no blank left at the cut";
}

TEST(FreeNames, LaterRowsOfTheSameStemGetASuffix)
{
    EXPECT_EQ(testing_support::NamesInAnEmptyFolder({G("王女士"), G("李先生"), G("王女士"), G("王女士"), ""}),
        (std::vector<std::string> {"王女士.txt", "李先生.txt", "王女士 (2).txt", "王女士 (3).txt", "_.txt"}));
    EXPECT_EQ(testing_support::NamesInAnEmptyFolder({"a", "a (2)", "a"}),
        (std::vector<std::string> {"a.txt", "a (2).txt", "a (3).txt"}));
}

TEST(ExportFolder, KeywordNamesOneFolderInside)
{
    const fs::path dir = "/opt/q";
    EXPECT_EQ(ExportFolder(ResumeKind::FullTime, dir, G("会计")), fs::path(u8"/opt/q/已下载简历/会计"));
    EXPECT_EQ(ExportFolder(ResumeKind::FullTime, dir, ""), fs::path(u8"/opt/q/已下载简历"));
    EXPECT_EQ(ExportFolder(ResumeKind::PartTime, dir, "x"), fs::path(u8"/opt/q/已下载兼职简历/x"));
    EXPECT_EQ(
        ExportFolder(ResumeKind::FullTime, dir, "../.."), fs::path(u8"/opt/q/已下载简历/.._")); // no trailing dots
}

// Exports that go beside the program whatever it holds: there is no other place.
ExportPlaces Beside(const fs::path& programDir)
{
    ExportPlaces places;
    places.programDir = programDir;
    return places;
}

class ExportToDisk : public FolderTest {
protected:
    void AddRow(const std::string& list, const std::vector<std::string>& cells)
    {
        int row = controls.AppendRow(list);
        for (std::size_t i = 0; i < cells.size(); ++i)
            controls.SetCellText(list, row, static_cast<int>(i) + 2, cells[i]);
    }

    // Waits until the background writer has written every download handed to it.
    void WaitForDone()
    {
        for (int i = 0; i < 3000; ++i) {
            if (OrderedJobsDone())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the download did not end";
    }

    MemoryControls controls;
};

TEST_F(ExportToDisk, OneFilePerRowWithSameStemsKept)
{
    const std::string list = "超级列表框_全职";
    controls.SetText("编辑框_职位", G("会计"));
    AddRow(list, {G("王女士"), G("女"), G("28岁")});
    AddRow(list, {G("李先生"), G("男")});
    AddRow(list, {G("王女士"), G("女"), G("41岁")});
    AddRow(list, {"../../escape", G("男")});
    controls.AsHandler([&] { StartExport(ResumeKind::FullTime, controls, Beside(dir)); });
    const fs::path folder = dir / u8"已下载简历" / u8"会计";
    WaitForDone();
    const std::string head = G("姓名：王女士\r\n性别：女\r\n年龄：28岁\r\n");
    EXPECT_EQ(ReadFile(folder / u8"王女士.txt").substr(0, head.size()), head);
    EXPECT_NE(ReadFile(folder / u8"王女士 (2).txt").find(G("41岁")), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / u8"李先生.txt"));
    EXPECT_TRUE(fs::exists(folder / ".._.._escape.txt"));
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_EQ(controls.Pane(3), ExportDoneText(4));
}

TEST_F(ExportToDisk, EmptyListStillMakesTheFolderAndReportsZero)
{
    controls.SetText("编辑框_职位", "");
    controls.AsHandler([&] { StartExport(ResumeKind::FullTime, controls, Beside(dir)); });
    EXPECT_TRUE(fs::is_directory(dir / u8"已下载简历"));
    WaitForDone();
    EXPECT_EQ(controls.Pane(3), ExportDoneText(0));
}

TEST_F(ExportToDisk, HostileKeywordStaysInside)
{
    controls.SetText("编辑框_职位", "../../../tmp/outside");
    AddRow("超级列表框_全职", {"a"});
    controls.AsHandler([&] { StartExport(ResumeKind::FullTime, controls, Beside(dir)); });
    WaitForDone();
    EXPECT_TRUE(fs::exists(dir / u8"已下载简历" / ".._.._.._tmp_outside" / "a.txt"));
}

TEST_F(ExportToDisk, PartTimeListGoesToItsOwnFolder)
{
    controls.SetText("编辑框_职位_兼职", G("促销"));
    AddRow("超级列表框_兼职", {G("李先生"), G("男"), G("22岁")});
    controls.AsHandler([&] { StartExport(ResumeKind::PartTime, controls, Beside(dir)); });
    WaitForDone();
    EXPECT_EQ(ReadFile(dir / u8"已下载兼职简历" / u8"促销" / u8"李先生.txt").substr(0, 14), G("姓名：李先生\r\n"));
}

TEST_F(ExportToDisk, AFolderThatCannotBeMadeFailsEveryRowAndSaysWhere)
{
    std::ofstream(dir / u8"已下载简历") << "a file where the folder should be";
    controls.SetText("编辑框_职位", "x");
    AddRow("超级列表框_全职", {"a"});
    AddRow("超级列表框_全职", {"b"});
    controls.AsHandler([&] { StartExport(ResumeKind::FullTime, controls, Beside(dir)); });
    WaitForDone();
    EXPECT_EQ(controls.Pane(3),
        G("   下载简历完成,共下载了0份简历,2份未能保存到") + FolderText(dir / u8"已下载简历" / "x") + G("！"));
}

// Where the program's folder cannot take files (read-only, Program Files, a file in the way) or
// must not (a copy Windows runs out of a zip, in its temporary folder), the download goes to
// Quillmarsh in the user's Documents and the pane names that folder; where it can, nothing changes.
TEST_F(ExportToDisk, FilesGoToDocumentsWhenTheProgramsFolderCannotTakeThem)
{
    // Documents is tried before it is chosen: where it takes no files either, the pane says that
    // neither place does, and names both.
    enum class Setup { Writable, FileInTheWay, ReadOnly, Temporary };
    const struct {
        const char* name;
        Setup setup;
        bool toDocuments;
        bool documentsTakesFiles = true;
    } cases[] = {
        {"a folder that takes files", Setup::Writable, false},
        {"a file where the top folder goes", Setup::FileInTheWay, true},
        {"a read-only folder", Setup::ReadOnly, true},
        {"the temporary folder", Setup::Temporary, true},
        {"no folder that takes files", Setup::FileInTheWay, true, false},
        {"the temporary folder and Documents that takes no files", Setup::Temporary, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = dir / c.name / "program";
        const fs::path documents = dir / c.name / "Documents";
        fs::create_directories(program);
        fs::create_directories(documents);
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (c.setup == Setup::FileInTheWay)
            std::ofstream(program / u8"已下载简历") << "x";
        if (!c.documentsTakesFiles)
            std::ofstream(documents / "Quillmarsh") << "x";
        if (c.setup == Setup::ReadOnly) {
            readOnly = std::make_unique<ReadOnlyFolder>(program);
            if (!readOnly->ok) {
                std::cout << "skipped: this machine lets the test process write into any folder\n";
                continue;
            }
        }
        controls.SetText("编辑框_职位", G("会计 "));
        controls.DeleteAllRows("超级列表框_全职");
        AddRow("超级列表框_全职", {G("王女士")});
        AddRow("超级列表框_全职", {"NUL"});
        std::mutex mutex;
        std::vector<std::string> panes;
        controls.ObservePanes([&](int pane, const std::string& text) {
            std::lock_guard lock(mutex);
            if (pane == 3)
                panes.push_back(text);
        });
        controls.AsHandler([&] {
            StartExport(ResumeKind::FullTime, controls, {program, documents, c.setup != Setup::Temporary});
        });
        WaitForDone();
        const fs::path folder = (c.toDocuments ? documents / "Quillmarsh" : program) / u8"已下载简历" / u8"会计";
        controls.ObservePanes(nullptr);
        ASSERT_FALSE(panes.empty());
        if (!c.documentsTakesFiles) {
            EXPECT_EQ(panes.back(),
                G("   下载简历失败：程序旁的") + FolderText(program / u8"已下载简历") + G("和文档中的")
                    + FolderText(documents / "Quillmarsh" / u8"已下载简历") + G("都不能保存文件！"));
            EXPECT_EQ(panes.back(), ExportNowhereText(ResumeKind::FullTime, {program, documents}));
            continue;
        }
        EXPECT_EQ(ReadFile(folder / u8"王女士.txt").substr(0, 14), G("姓名：王女士\r\n"));
        EXPECT_TRUE(fs::exists(folder / "_NUL.txt"));
        if (c.toDocuments) {
            EXPECT_EQ(panes.front(), G("   正在下载简历,请稍等...保存到") + FolderText(folder));
            EXPECT_EQ(panes.back(), G("   下载简历完成,共下载了2份简历！保存在") + FolderText(folder));
            EXPECT_FALSE(fs::is_directory(program / u8"已下载简历" / u8"会计")) << "nothing beside the program";
        } else {
            EXPECT_EQ(panes.front(), G("   正在下载简历,请稍等..."));
            EXPECT_EQ(panes.back(), ExportDoneText(2));
            EXPECT_FALSE(fs::exists(documents / "Quillmarsh"));
        }
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
            ++entries;
        EXPECT_EQ(entries, 2u) << "no probe file left behind";
    }
}

// Paths longer than Windows' old limit of 260 characters: the program declares itself long-path
// aware and opens files by their wide names as they are.
TEST_F(ExportToDisk, PathsLongerThan260CharactersAreWritten)
{
    fs::path program = dir;
    while (program.native().size() < 300)
        program /= "a-folder-of-thirty-characters";
    fs::create_directories(program);
    controls.SetText("编辑框_职位", G("会计"));
    AddRow("超级列表框_全职", {G("王女士")});
    controls.AsHandler([&] { StartExport(ResumeKind::FullTime, controls, Beside(program)); });
    WaitForDone();
    EXPECT_EQ(controls.Pane(3), ExportDoneText(1));
    const fs::path file = program / u8"已下载简历" / u8"会计" / u8"王女士.txt";
    EXPECT_GT(file.native().size(), 300u);
    EXPECT_EQ(ReadFile(file).substr(0, 14), G("姓名：王女士\r\n"));
    // A test program declares no long paths, and under Wine it cannot list a folder past 260
    // characters to remove it whole: the file and the folders go one by one, deepest first.
    std::error_code ignored;
    fs::remove(file, ignored);
    for (fs::path folder = file.parent_path(); folder != dir; folder = folder.parent_path())
        fs::remove(folder, ignored);
}

TEST(IsInsideFolder, ByName)
{
    const struct {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/tmp/a/b", "/tmp", true},
        {"/tmp", "/tmp", true},
        {"/tmp/", "/tmp", true},
        {"/tmp/a", "/tmp/", true},
        {"/tmp/../home/x", "/tmp", false},
        {"/tmpfiles/x", "/tmp", false},
        {"/", "/tmp", false},
        {"/tmp/a", "", false},
#ifdef _WIN32
        {"C:\\Users\\x\\AppData\\Local\\Temp\\Temp1_q.zip\\Quillmarsh", "c:/users/X/appdata/local/temp", true},
        {"D:\\Quillmarsh", "C:\\Users\\x\\AppData\\Local\\Temp", false},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInsideFolder(fs::path(c.path), fs::path(c.folder)), c.inside) << c.path << " in " << c.folder;
}

// The rows are read at the press: a list cleared and refilled while the files are written changes
// none of them, and every name goes with its own content.
TEST_F(ExportToDisk, TheListAsItStoodAtThePressIsWhatIsWritten)
{
    const std::string list = "超级列表框_全职";
    controls.SetText("编辑框_职位", "k");
    for (int r = 0; r < 300; ++r)
        AddRow(list, {"row" + std::to_string(r), "", "", "", "", "", "", "content" + std::to_string(r)});
    controls.AsHandler([&] {
        StartExport(ResumeKind::FullTime, controls, Beside(dir));
        controls.DeleteAllRows(list);
        for (int r = 0; r < 300; ++r)
            AddRow(list, {"row" + std::to_string(299 - r), "", "", "", "", "", "", "other"});
    });
    WaitForDone();
    EXPECT_EQ(controls.Pane(3), ExportDoneText(300));
    for (int r = 0; r < 300; ++r) {
        const std::string file = ReadFile(dir / u8"已下载简历" / "k" / ("row" + std::to_string(r) + ".txt"));
        ASSERT_NE(file.find(G("简介：content") + std::to_string(r) + "\r\n"), std::string::npos) << r;
    }
}

// Downloads of both tabs pressed at once, and a second press of one tab: every download writes
// its own files whole, and the pane tells of a finished download only when every one pressed so
// far has all its files.
TEST_F(ExportToDisk, DownloadsPressedTogetherEachWriteTheirOwnFiles)
{
    controls.SetText("编辑框_职位", "a");
    controls.SetText("编辑框_职位_兼职", "b");
    for (int r = 0; r < 500; ++r) {
        AddRow("超级列表框_全职", {"f" + std::to_string(r)});
        AddRow("超级列表框_兼职", {"p" + std::to_string(r)});
    }
    const std::pair<fs::path, std::string> downloads[]
        = {{dir / u8"已下载简历" / "a", "f"}, {dir / u8"已下载兼职简历" / "b", "p"}, {dir / u8"已下载简历" / "c", "f"}};
    auto files = [](const fs::path& folder) {
        std::size_t n = 0;
        std::error_code error;
        for (fs::directory_iterator e(folder, error), end; !error && e != end; e.increment(error))
            ++n;
        return n;
    };
    std::vector<std::string> completions;
    controls.ObservePanes([&](int pane, const std::string& text) {
        if (pane != 3 || text.find(G("完成")) == std::string::npos)
            return;
        completions.push_back(text);
        for (const auto& download : downloads)
            EXPECT_EQ(files(download.first), 500u) << download.first << " when the pane said: " << Utf8FromGbk(text);
    });
    controls.AsHandler([&] {
        StartExport(ResumeKind::FullTime, controls, Beside(dir));
        StartExport(ResumeKind::PartTime, controls, Beside(dir));
        controls.SetText("编辑框_职位", "c"); // the second full-time press goes elsewhere
        StartExport(ResumeKind::FullTime, controls, Beside(dir));
    });
    WaitForDone();
    controls.ObservePanes(nullptr);
    EXPECT_EQ(completions, std::vector<std::string> {ExportDoneText(500)});
    EXPECT_EQ(controls.Pane(3), ExportDoneText(500));
    for (const auto& [folder, prefix] : downloads) {
        EXPECT_EQ(files(folder), 500u) << folder;
        const std::string head = G("姓名：") + prefix + "499\r\n";
        EXPECT_EQ(ReadFile(folder / (prefix + "499.txt")).substr(0, head.size()), head);
    }
}

// A disk that fills up: the files that fit are written, the others count as not saved, nothing is
// left of them, and a file that a failed update was to replace stays as it was.
TEST_F(ExportToDisk, FilesThatDoNotFitCountAsFailed)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no per-process limit of a file's size to stand for a full disk";
#else
    auto row = [](const std::string& name, const std::string& intro) {
        return std::vector<std::string> {name, "", "", "", "", "", "", intro, "", "http://x/" + name + ".html"};
    };
    const std::vector<std::vector<std::string>> rows = {
        row("small1", ""), row("big", std::string(500, 'x')), row("small2", ""), row("big2", std::string(5000, 'y'))};
    const fs::path folder = dir / "full";
    fs::create_directories(folder);
    const std::string earlier = ResumeFileContent(ResumeKind::FullTime, row("big", "short"));
    std::ofstream(folder / "big.txt", std::ios::binary) << earlier; // an earlier download of the same resume
    rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 300; // bytes a file may hold
    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const ExportOutcome outcome = WriteResumeFiles(ResumeKind::FullTime, folder, ListRows::Of(rows, 10));
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(outcome.written, 2);
    EXPECT_EQ(outcome.failed, 2);
    EXPECT_EQ(ReadFile(folder / "small2.txt"), ResumeFileContent(ResumeKind::FullTime, rows[2]));
    EXPECT_EQ(ReadFile(folder / "big.txt"), earlier) << "the update failed: the earlier file stays whole";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"big.txt", "small1.txt", "small2.txt"}))
        << "nothing is left of the files that did not fit";
#endif
}

// The table shows a page's markup as a reader sees it; the list and the files keep it as it came.
TEST(TableCellText, LineBreaksNoTagsReferencesDecodedOnce)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"认真负责", "认真负责"},
        {"a<br>b<BR/>c<br />d<Br\t>e", "a\nb\nc\nd\ne"},
        {"<b>加班</b><span class=\"x\">可以</span><!-- note -->", "加班可以"},
        {"<brand>x", "x"},
        {"a < b, c <", "a < b, c <"},
        {"a <b never closed", "a <b never closed"},
        {"&nbsp;&amp;&lt;&gt;&quot;&apos;", "\u00a0&<>\"'"},
        {"&amp;lt; &lt;br&gt;", "&lt; <br>"},
        {"&#128522;&#x1F60A;&#X4E2D;&#20013;", "😊😊中中"},
        {"&#0;&#xD800;&#x110000;&#99999999999;&#;&#x;", "&#0;&#xD800;&#x110000;&#99999999999;&#;&#x;"},
        {"&unknown; &amp &AMP;", "&unknown; &amp &AMP;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TableCellText(G(c.in)), c.out) << c.in;
    EXPECT_EQ(TableCellText(std::string(40000, 'x')).size(), 32767u) << "no longer than a cell may be";
}

// The name typed into the save dialog follows the downloads' rules, in the folder chosen, and the
// table stays an .xlsx file.
TEST(SafeTableFile, TheChosenNameMadeSafe)
{
    const fs::path folder = fs::path("q") / u8"表格";
    const struct {
        const char8_t* chosen;
        const char8_t* written;
    } cases[] = {
        {u8"会计.xlsx", u8"会计.xlsx"}, {u8"CON.xlsx", u8"_CON.xlsx"}, {u8"conin$.XLSX", u8"_conin$.XLSX"},
        {u8"nul", u8"_nul.xlsx"}, {u8"a*b?.xlsx", u8"a_b_.xlsx"}, {u8"会计 . .xlsx", u8"会计.xlsx"},
        {u8"表.csv", u8"表.csv.xlsx"}, {u8".xlsx", u8"_.xlsx"}, {u8"xlsx", u8"xlsx.xlsx"},
        {u8"简历😀.xlsx", u8"简历😀.xlsx"}, // not program text: every character is kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeTableFile(folder / c.chosen), folder / c.written) << reinterpret_cast<const char*>(c.chosen);
    EXPECT_EQ(
        SafeTableFile(folder / std::string(300, 'a').append(".xlsx")), folder / std::string(200, 'a').append(".xlsx"));
}

class TableToDisk : public ExportToDisk {
protected:
    ListRows Rows() const { return ListRows::Of({{"1", G("王女士")}, {"2", G("李先生")}}, 11); }
    // Exports the rows through the background writer and returns the pane's last text.
    std::string Export(const fs::path& file, const ExportPlaces& places)
    {
        controls.AsHandler([&] { StartTableExport(ResumeKind::FullTime, controls, file, Rows(), places); });
        WaitForDone();
        return controls.Pane(3);
    }
    // Files in `folder`, by name.
    static std::vector<std::string> Names(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(Utf8FromPath(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The table is written aside first, under a name that is never a device's: "CON.xlsx.part-<pid>"
// would be the device CON on Windows. A table named CON.xlsx itself cannot be made there either
// (the dialog's name never is: SafeTableFile), and nothing is left aside.
TEST_F(TableToDisk, TheNameWrittenAsideIsNoDevice)
{
    const std::string part = ".part-" + std::to_string(getpid());
    const struct {
        const char8_t* file;
        std::string aside;
    } cases[] = {
        {u8"会计.xlsx", "会计.xlsx" + part},
        {u8"CON.xlsx", "_CON.xlsx" + part},
        {u8"conout$.xlsx", "_conout$.xlsx" + part},
        {u8"nul", "_nul" + part},
        {u8"_CON.xlsx", "_CON.xlsx" + part},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TableAsideFile(dir / c.file), dir / PathFromUtf8(c.aside)) << c.aside;

    const TableOutcome outcome = WriteResumeTable(ResumeKind::FullTime, dir / "CON.xlsx", Rows());
#ifdef _WIN32
    EXPECT_EQ(outcome, TableOutcome::Failed);
    EXPECT_EQ(Names(dir), std::vector<std::string> {}) << "nothing left aside";
#else
    EXPECT_EQ(outcome, TableOutcome::Written);
    EXPECT_EQ(Names(dir), std::vector<std::string> {"CON.xlsx"}) << "nothing left aside";
#endif
}

// Excel and WPS keep the workbook they show open, without letting it be replaced: the pane names
// that cause and the file, and the earlier table stays as it was. Linux locks no file.
TEST_F(TableToDisk, AFileAnotherProgramHoldsSaysSo)
{
#ifndef _WIN32
    GTEST_SKIP() << "Linux lets a file that another program has open be replaced";
#else
    const fs::path file = dir / u8"会计.xlsx";
    std::ofstream(file) << "the table Excel shows";
    // Held without any sharing, and as a program that lets others read and write but not delete.
    for (DWORD share : {DWORD {0}, DWORD {FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
        SCOPED_TRACE(share);
        HANDLE held
            = CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(WriteResumeTable(ResumeKind::FullTime, file, Rows()), TableOutcome::InUse);
        EXPECT_EQ(Export(file, Beside(dir)), G("   表格导出失败,文件正被其他程序使用：") + FolderText(file) + G("！"));
        CloseHandle(held);
        EXPECT_EQ(ReadFile(file), "the table Excel shows");
        EXPECT_EQ(Names(dir), std::vector<std::string> {"会计.xlsx"}) << "nothing left aside";
    }
    // A read-only file refuses to be replaced on Windows, which is no file in use (Wine replaces it).
    if (!UnderWine()) {
        fs::permissions(
            file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
        EXPECT_EQ(Export(file, Beside(dir)), TableFailedText(dir));
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    }
    EXPECT_EQ(Export(file, Beside(dir)), TableDoneText(2)) << "replaced once nothing holds it";
#endif
}

// Where neither the program's folder nor Documents takes files, a table meant for either says so
// and names both; one meant for another folder names that folder.
TEST_F(TableToDisk, NeitherPlaceTakesFiles)
{
    const ExportPlaces places {dir / "program", dir / "Documents"};
    fs::create_directories(places.programDir);
    fs::create_directories(places.documentsDir);
    std::ofstream(places.programDir / u8"已下载简历") << "x";
    std::ofstream(places.documentsDir / "Quillmarsh") << "x";
    const std::string neither = G("程序旁的") + FolderText(places.programDir / u8"已下载简历") + G("和文档中的")
        + FolderText(places.documentsDir / "Quillmarsh" / u8"已下载简历") + G("都不能保存文件！");
    EXPECT_EQ(Export(places.documentsDir / "Quillmarsh" / u8"已下载简历" / u8"会计.xlsx", places),
        G("   表格导出失败：") + neither);
    EXPECT_EQ(Export(places.programDir / u8"已下载简历" / u8"会计.xlsx", places), G("   表格导出失败：") + neither);
    EXPECT_EQ(TableElsewhereText(ResumeKind::FullTime, places), G("   请另选文件夹保存表格：") + neither);
    const fs::path missing = dir / "missing" / u8"会计.xlsx";
    EXPECT_EQ(Export(missing, places), TableFailedText(missing.parent_path()));
    EXPECT_EQ(Export(dir / u8"会计.xlsx", places), TableDoneText(2)) << "another folder takes it";
}

// A list's rows in blocks: cells of every size, empty ones and ones larger than a block, come back
// as they went in.
TEST(ListRows, EveryCellAsAdded)
{
    std::vector<std::vector<std::string>> table;
    for (int r = 0; r < 3000; ++r)
        table.push_back({std::to_string(r), "", std::string(static_cast<std::size_t>(r % 7) * 300, 'a' + r % 26)});
    table[1500][1] = std::string(3u << 20, 'z');
    const ListRows rows = ListRows::Of(table);
    ASSERT_EQ(rows.Rows(), table.size());
    ASSERT_EQ(rows.Columns(), 3u);
    for (std::size_t r = 0; r < table.size(); ++r)
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_EQ(rows.Cell(r, c), table[r][c]) << r << "," << c;
    EXPECT_EQ(ListRows::Of({{"a"}, {"b", "c", "d"}}, 2).Cell(0, 1), "") << "short rows are padded";
    EXPECT_EQ(ListRows(4).Rows(), 0u);
}

TEST(ExportDoneText, NamesTheFilesThatCouldNotBeSaved)
{
    EXPECT_EQ(ExportDoneText(12), G("   下载简历完成,共下载了12份简历！"));
    EXPECT_EQ(ExportDoneText(12, 0), G("   下载简历完成,共下载了12份简历！"));
    EXPECT_EQ(ExportDoneText(3, 2), G("   下载简历完成,共下载了3份简历,2份未能保存！"));
    const fs::path folder = fs::path("q") / u8"已下载简历" / u8"会计";
    const std::string shown = G("q") + (fs::path::preferred_separator == '/' ? "/" : "\\") + G("已下载简历")
        + (fs::path::preferred_separator == '/' ? "/" : "\\") + G("会计");
    EXPECT_EQ(ExportDoneText(3, 2, folder), G("   下载简历完成,共下载了3份简历,2份未能保存到") + shown + G("！"));
    EXPECT_EQ(ExportDoneText(3, 0, folder, true), G("   下载简历完成,共下载了3份简历！保存在") + shown);
    EXPECT_EQ(ExportDoneText(3, 0, folder, false), G("   下载简历完成,共下载了3份简历！"));
}

} // namespace
