// The program run from the command line: each case is a child process of the real program (the
// program's own start-up and window, never shown) with no display at all, against the sample
// site on a free port, downloading into a folder of the test's own. What it prints, its exit
// status, the requests it made and the files it left.
#include "ui/CommandLine.h"
#include "ui/MainWindow.h"
#include "ui/Program.h"
#include "ui/StartArguments.h"
#include "ui/StatusBar.h"

#include "SampleSite.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/Gbk.h"
#include "support/Pages.h"
#include "support/RawServer.h"
#include "support/Tinyproxy.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillmarsh;
using testing_support::ChildOptions;
using testing_support::ChildOutcome;

namespace {

std::string gSelf;

// The child: the program, for the sample site on `domain`, with `dir` as its own folder and
// Documents inside it, given the arguments after those two. As "--window-child", once its window
// is shown it prints the status bar's texts, one line a pane, and ends.
[[noreturn]] void Child(int argc, char** argv)
{
    ProgramOptions options;
    options.domain = argv[2];
    options.programDir = argv[3];
    options.documentsDir = fs::path(argv[3]) / "Documents";
    if (std::strcmp(argv[1], "--window-child") == 0)
        options.afterShow = [](MainWindow& window) {
            QTimer::singleShot(0, &window, [&window] {
                const auto* bar = window.findChild<StatusBar*>(QStringLiteral("状态条1"));
                for (int pane = 0; pane < StatusBar::kPanes; ++pane)
                    std::printf("%s\n", bar->PaneText(pane).toUtf8().constData());
                QCoreApplication::exit(0);
            });
        };
    static std::vector<char*> arguments;
    arguments.push_back(argv[0]);
    for (int i = 4; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    static int count = static_cast<int>(arguments.size()) - 1;
    RunProgram(count, arguments.data(), options);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        files.push_back(entry.path());
    return files;
}

// UTF-8 text as UTF-16, little-endian, as Windows saves "Unicode" files.
std::string Utf16Le(const std::string& utf8)
{
    std::string bytes;
    for (char16_t u : Utf16FromUtf8(utf8)) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

void WriteBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(site.Start());
        dir = fs::temp_directory_path()
            / ("quillmarsh-cli-" + std::to_string(getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        program = dir / "program";
        work = dir / "work";
        fs::create_directories(program);
        fs::create_directories(work);
    }
    void TearDown() override
    {
        release = true; // a page held back by a case lets the server go
        fs::remove_all(dir);
    }

    // The program with `arguments`, without a display: no DISPLAY, no Wayland, no platform chosen.
    ChildOutcome Run(const std::vector<std::string>& arguments, ChildOptions options = {},
        std::chrono::seconds limit = std::chrono::seconds(60), const char* mode = "--child")
    {
        options.unset.insert(options.unset.end(), {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        std::vector<std::string> all {mode, site.Domain(), program.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return testing_support::RunChild(self, all, limit, options);
    }

    // `file`, made empty, held by another process (its lock stands for Excel's hold) for `seconds`
    // from the return on; the thread ends with the hold.
    std::thread Hold(const fs::path& file, int seconds)
    {
        const fs::path ready = dir / "ready";
        fs::remove(ready);
        WriteBytes(file, "");
        std::thread holder([file, ready, seconds] {
            testing_support::RunChild("/usr/bin/flock",
                {file.string(), "-c", "touch '" + ready.string() + "'; sleep " + std::to_string(seconds)},
                std::chrono::seconds(30));
        });
        for (int i = 0; i < 5000 && !fs::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return holder;
    }

    // Search pages the site was asked for.
    std::vector<std::string> Searches() const
    {
        std::vector<std::string> targets;
        for (const sample::Request& request : site.Requests()) {
            ResumeKind kind;
            int page = 0;
            std::string keyword;
            if (sample::ParseSearchTarget(request.target, kind, page, keyword))
                targets.push_back(request.host.substr(0, 2) + " " + keyword + " " + std::to_string(page));
        }
        return targets;
    }

    std::size_t Rows(ResumeKind kind, const std::string& city, int pages, const std::string& keyword) const
    {
        std::size_t rows = 0;
        for (int p = 1; p <= pages; ++p)
            rows += sample::PageResumes(kind, city, p, keyword, city + "." + site.Domain()).size();
        return rows;
    }

    // Every file in `folder` is a whole resume: ten labelled lines, each ended by CR LF.
    static void ExpectWholeResumes(const fs::path& folder)
    {
        for (const fs::path& file : FilesIn(folder)) {
            const std::string bytes = ReadFile(file);
            EXPECT_EQ(file.extension(), ".txt") << file;
            EXPECT_EQ(bytes.rfind(G("姓名："), 0), 0u) << file;
            std::size_t lines = 0;
            for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2)
                ++lines;
            EXPECT_EQ(lines, 10u) << file;
            EXPECT_EQ(bytes.substr(bytes.size() < 2 ? 0 : bytes.size() - 2), "\r\n") << file;
        }
    }

    sample::Server site;
    fs::path dir, program, work;
    std::string self = gSelf; // the program the children are: this test
    std::atomic<bool> release {false};
};

TEST_F(CommandLineTest, OneSearchCollectsThenDownloadsWithoutADisplay)
{
    const ChildOutcome o = Run({"--city", "北京", "--keyword", "会计", "--pages", "3"});
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitWhole) << o.errors;
    const std::size_t rows = Rows(ResumeKind::FullTime, "bj", 3, "会计");
    const std::string n = std::to_string(rows);
    EXPECT_EQ(Lines(o.output),
        (std::vector<std::string> {"正在采集简历...", "采集简历完成共采集" + n + "份简历！", "正在下载简历,请稍等...",
            "下载简历完成,共下载了" + n + "份简历！"}));
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(Searches(), (std::vector<std::string> {"bj 会计 1", "bj 会计 2", "bj 会计 3"}));
    // Where 一键下载 writes: beside the program.
    const fs::path folder = program / "已下载简历" / "会计";
    EXPECT_EQ(FilesIn(folder).size(), rows);
    ExpectWholeResumes(folder);
    // Beside the program: the download folder and the run history, nothing else.
    EXPECT_EQ(FilesIn(program).size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(program / "运行记录.csv"));
}

// The part-time tab shows no collection texts but those of a run that ended early, as in the
// window; the log still tells how its run went, once the run has ended. Its download goes to its
// own folder. An empty keyword, given as "", downloads into the top folder.
TEST_F(CommandLineTest, PartTimeSearchWithAnEmptyKeywordAndItsTable)
{
    const ChildOutcome o
        = Run({"--city", "上海", "--keyword", "", "--pages", "2", "--part-time", "--table", (work / "兼职").string()});
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitWhole) << o.errors;
    const std::string n = std::to_string(Rows(ResumeKind::PartTime, "sh", 2, ""));
    EXPECT_EQ(Lines(o.output),
        (std::vector<std::string> {"采集简历完成共采集" + n + "份简历！", "正在下载简历,请稍等...",
            "下载简历完成,共下载了" + n + "份简历！", "正在导出表格...", "表格已导出,共" + n + "份简历！"}));
    EXPECT_EQ(Searches(), (std::vector<std::string> {"sh  1", "sh  2"}));
    EXPECT_EQ(std::to_string(FilesIn(program / "已下载兼职简历").size()), n);
    // The table's name gets its extension.
    EXPECT_EQ(ReadFile(work / "兼职.xlsx").substr(0, 2), "PK");
}

// A searches file in the encodings Windows editors save, run from the folder it lies in: the
// searches one after the other, each line prefixed with its search, each table named after it.
TEST_F(CommandLineTest, SearchesFileOfSeveral)
{
    const std::string lines
        = "# 每天早上的搜索\r\n北京 会计 2\r\n\r\n  上海\u3000销售 1 兼职\r\n#武汉 会计 9\r\n长沙 出纳 1";
    WriteBytes(work / "今天.txt", "\xEF\xBB\xBF" + lines);
    ChildOptions options;
    options.workingDir = work;
    const ChildOutcome o = Run({"--searches", "今天.txt", "--table", "表.xlsx"}, options);
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitWhole) << o.errors;
    EXPECT_EQ(Searches(), (std::vector<std::string> {"bj 会计 1", "bj 会计 2", "sh 销售 1", "cs 出纳 1"}));
    const std::string bj = std::to_string(Rows(ResumeKind::FullTime, "bj", 2, "会计"));
    const std::string sh = std::to_string(Rows(ResumeKind::PartTime, "sh", 1, "销售"));
    const std::string cs = std::to_string(Rows(ResumeKind::FullTime, "cs", 1, "出纳"));
    EXPECT_EQ(Lines(o.output),
        (std::vector<std::string> {"[北京 会计 2] 正在采集简历...",
            "[北京 会计 2] 采集简历完成共采集" + bj + "份简历！", "[北京 会计 2] 正在下载简历,请稍等...",
            "[北京 会计 2] 下载简历完成,共下载了" + bj + "份简历！", "[北京 会计 2] 正在导出表格...",
            "[北京 会计 2] 表格已导出,共" + bj + "份简历！", "[上海 销售 1 兼职] 采集简历完成共采集" + sh + "份简历！",
            "[上海 销售 1 兼职] 正在下载简历,请稍等...", "[上海 销售 1 兼职] 下载简历完成,共下载了" + sh + "份简历！",
            "[上海 销售 1 兼职] 正在导出表格...", "[上海 销售 1 兼职] 表格已导出,共" + sh + "份简历！",
            "[长沙 出纳 1] 正在采集简历...", "[长沙 出纳 1] 采集简历完成共采集" + cs + "份简历！",
            "[长沙 出纳 1] 正在下载简历,请稍等...", "[长沙 出纳 1] 下载简历完成,共下载了" + cs + "份简历！",
            "[长沙 出纳 1] 正在导出表格...", "[长沙 出纳 1] 表格已导出,共" + cs + "份简历！"}));
    // Relative names are found from where the program was started, not from its own folder.
    for (const char* table : {"表-北京-会计.xlsx", "表-上海-销售-兼职.xlsx", "表-长沙-出纳.xlsx"})
        EXPECT_EQ(ReadFile(work / table).substr(0, 2), "PK") << table;
    EXPECT_EQ(std::to_string(FilesIn(program / "已下载简历" / "会计").size()), bj);
    EXPECT_EQ(std::to_string(FilesIn(program / "已下载简历" / "出纳").size()), cs);
    EXPECT_EQ(std::to_string(FilesIn(program / "已下载兼职简历" / "销售").size()), sh);
}

// Bad arguments: the reason and the usage on standard error, status 64, no request, no folder.
TEST_F(CommandLineTest, BadArgumentsFetchNothingAndMakeNoFolder)
{
    WriteBytes(work / "bad-line.txt", "北京 会计 2\n\n上海 会计 两页\n");
    WriteBytes(work / "comments.txt", "# 北京 会计 2\n\n");
    WriteBytes(work / "not-cookies.txt", "a\tb\nc\td\n");
    WriteBytes(work / "uncarried.txt", "北京 会计 2\n上海 𠮷 1\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* reason;
    };
    const Case cases[] = {
        {"unknown option", {"--city", "北京", "--keyword", "会计", "--pages", "2", "--town", "x"},
            "未知的选项：--town"},
        {"unknown city", {"--city", "广州", "--keyword", "会计", "--pages", "2"}, "未知的城市“广州”"},
        {"city by code", {"--city", "bj", "--keyword", "会计", "--pages", "2"}, "未知的城市“bj”"},
        {"no pages", {"--city", "北京", "--keyword", "会计"}, "缺少 --pages"},
        {"pages 0", {"--city", "北京", "--keyword", "会计", "--pages", "0"}, "页数“0”不是从 1 起的整数"},
        {"pages negative", {"--city", "北京", "--keyword", "会计", "--pages", "-2"}, "页数“-2”"},
        {"pages with a word", {"--city", "北京", "--keyword", "会计", "--pages", "3页"}, "页数“3页”"},
        {"pages too many", {"--city", "北京", "--keyword", "会计", "--pages", "99999999999"}, "页数“99999999999”"},
        {"no keyword", {"--city", "北京", "--pages", "2"}, "缺少 --keyword"},
        {"keyword without its value", {"--city", "北京", "--pages", "2", "--keyword"}, "--keyword 后面缺少关键词"},
        {"no city", {"--keyword", "会计", "--pages", "2"}, "缺少 --city"},
        {"a stray word among options", {"北京", "--keyword", "会计", "--pages", "2"}, "多余的参数：“北京”"},
        {"city twice", {"--city", "北京", "--city", "上海", "--keyword", "会计", "--pages", "2"}, "--city 只能给一次"},
        {"switch with a value", {"--city", "北京", "--keyword", "会计", "--pages", "2", "--only-new=1"},
            "--only-new 不带值"},
        {"searches and a city", {"--searches", (work / "bad-line.txt").string(), "--city", "北京"},
            "--searches 不能与 --city 同用"},
        {"searches file missing", {"--searches", (work / "none.txt").string()}, "无法读取文件"},
        {"searches line no search", {"--searches", (work / "bad-line.txt").string()}, "第3行：页数“两页”"},
        {"searches without a search", {"--searches", (work / "comments.txt").string()}, "文件里没有搜索"},
        {"pace", {"--city", "北京", "--keyword", "会计", "--pages", "2", "--pace", "2"}, "--pace 只能是 1、3 或 5"},
        {"proxy user without proxy", {"--city", "北京", "--keyword", "会计", "--pages", "2", "--proxy-user", "u"},
            "--proxy-user 要与 --proxy 一起用"},
        {"proxy user without password",
            {"--city", "北京", "--keyword", "会计", "--pages", "2", "--proxy", "127.0.0.1:1", "--proxy-user", "u"},
            "QUILLMARSH_PROXY_PASSWORD"},
        {"proxy without port", {"--city", "北京", "--keyword", "会计", "--pages", "2", "--proxy", "127.0.0.1"},
            "--proxy：请写上端口"},
        {"cookie file missing", {"--city", "北京", "--keyword", "会计", "--pages", "2", "--cookie-file", "none.txt"},
            "--cookie-file：无法读取文件"},
        {"no cookies",
            {"--city", "北京", "--keyword", "会计", "--pages", "2", "--cookie-file",
                (work / "not-cookies.txt").string()},
            "--cookie-file：这不是 cookies.txt 文件"},
        // The site's encoding has no such characters: "?" would be searched instead.
        {"keyword GBK cannot carry", {"--city", "北京", "--keyword", "𠮷𠮷野家", "--pages", "1"},
            "关键词里有网站的编码（GBK）表示不了的字符：“𠮷”"},
        {"searches line GBK cannot carry", {"--searches", (work / "uncarried.txt").string()},
            "第2行：关键词里有网站的编码（GBK）表示不了的字符：“𠮷”"},
        {"table in no folder",
            {"--city", "北京", "--keyword", "会计", "--pages", "2", "--table", (work / "nowhere" / "t.xlsx").string()},
            "--table：文件夹"},
    };
    for (const Case& c : cases) {
        const ChildOutcome o = Run(c.arguments);
        ASSERT_TRUE(o.ended && o.exited) << c.name << ": " << o.errors;
        EXPECT_EQ(o.code, kExitBadArguments) << c.name;
        EXPECT_NE(o.errors.find(std::string("quillmarsh: ")), std::string::npos) << c.name;
        EXPECT_NE(o.errors.find(c.reason), std::string::npos) << c.name << ": " << o.errors;
        EXPECT_NE(o.errors.find("用法：quillmarsh --city 城市 --keyword 关键词 --pages 页数"), std::string::npos)
            << c.name;
        EXPECT_EQ(o.output, "") << c.name;
        EXPECT_TRUE(FilesIn(program).empty()) << c.name << ": a folder was made";
    }
    EXPECT_TRUE(site.Requests().empty());
}

TEST_F(CommandLineTest, HelpPrintsTheUsageAndDoesNothingElse)
{
    for (const char* help : {"--help", "-h"}) {
        const ChildOutcome o = Run({help});
        ASSERT_TRUE(o.ended && o.exited) << o.errors;
        EXPECT_EQ(o.code, 0) << help;
        EXPECT_EQ(o.output.rfind("用法：quillmarsh", 0), 0u) << help;
        for (const char* status : {"  0 ", "  1 ", "  2 ", "  64 ", "  130 "})
            EXPECT_NE(o.output.find(status), std::string::npos) << status;
    }
    EXPECT_TRUE(site.Requests().empty());
    EXPECT_TRUE(FilesIn(program).empty());
}

// How a run ends is its status: a verification ends it early (2), a page never answered is
// missing (1), and it still downloads what it listed. With several searches the highest wins,
// whatever their order.
TEST_F(CommandLineTest, StatusTellsHowTheRunsEnded)
{
    struct Case {
        const char* name;
        sample::Behaviour behaviour;
        std::vector<std::string> arguments;
        int code;
        std::string text;
    };
    WriteBytes(work / "mixed.txt", "北京 会计 3\n北京 会计 1\n");
    const std::string page1 = std::to_string(Rows(ResumeKind::FullTime, "bj", 1, "会计"));
    const std::string page13 = std::to_string(
        std::stoi(page1) + Rows(ResumeKind::FullTime, "bj", 3, "会计") - Rows(ResumeKind::FullTime, "bj", 2, "会计"));
    const Case cases[] = {
        {"verification", {.blockFrom = 2}, {"--city", "北京", "--keyword", "会计", "--pages", "3"}, kExitEndedEarly,
            "采集中断,网站要求验证(第2页),共采集" + page1 + "份简历！"},
        {"page never answered", {.dropPage = 2, .dropAlways = true},
            {"--city", "北京", "--keyword", "会计", "--pages", "3"}, kExitSomeMissing,
            "采集简历完成共采集" + page13 + "份简历！(1页未能取回)"},
        {"highest of several", {.blockFrom = 2}, {"--searches", (work / "mixed.txt").string()}, kExitEndedEarly,
            "[北京 会计 1] 采集简历完成共采集" + page1 + "份简历！"},
    };
    for (const Case& c : cases) {
        site.SetBehaviour(c.behaviour);
        fs::remove_all(program / "已下载简历");
        const ChildOutcome o = Run(c.arguments);
        ASSERT_TRUE(o.ended && o.exited) << c.name << ": " << o.errors;
        EXPECT_EQ(o.code, c.code) << c.name;
        EXPECT_NE(o.output.find(c.text + "\n"), std::string::npos) << c.name << ":\n" << o.output;
        // What it listed is downloaded all the same.
        EXPECT_NE(o.output.find("下载简历完成"), std::string::npos) << c.name;
        EXPECT_FALSE(FilesIn(program / "已下载简历" / "会计").empty()) << c.name;
    }
}

// A page count far beyond the search's pages: the run asks up to the first page that says nothing
// was found (and that page once more) and ends there as a whole run. A redesigned site whose pages say it only where a
// browser does not show it as their message (in a link, a hidden element) raises the alarm.
TEST_F(CommandLineTest, ThePageThatSaysNothingWasFoundIsTheLast)
{
    const int last = sample::LastPage(ResumeKind::FullTime, "bj", "会计");
    const std::vector<std::string> search {"--city", "北京", "--keyword", "会计", "--pages", "100000"};
    ChildOutcome o = Run(search);
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitWhole) << o.output << o.errors;
    std::vector<std::string> asked;
    for (int page = 1; page <= last + 1; ++page)
        asked.push_back("bj 会计 " + std::to_string(page));
    asked.push_back("bj 会计 " + std::to_string(last + 1));
    EXPECT_EQ(Searches(), asked);
    const std::string n = std::to_string(Rows(ResumeKind::FullTime, "bj", last, "会计"));
    EXPECT_NE(o.output.find("采集简历完成共采集" + n + "份简历！\n"), std::string::npos) << o.output;

    site.SetOverride([](const sample::Request& r) -> std::optional<std::string> {
        if (r.target.find("/searchjob/") != 0)
            return std::nullopt;
        return fixture::Page("<div class=\"tip\" style=\"display:none\">没有找到</div><div class=\"cv\">改版了</div>"
                             "<a href=\"/post\">没有找到合适的人才？发布职位</a>\r\n");
    });
    const std::size_t before = Searches().size();
    o = Run(search);
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitEndedEarly) << o.output << o.errors;
    EXPECT_EQ(Searches().size() - before, 2u) << "page 1, and once more";
    EXPECT_NE(o.output.find("采集中断,网页中没有找到简历,网站的网页格式可能已改变(第1页),共采集0份简历！(解析规则未能"
                            "自动更新：无法读取http://www."
                  + site.Domain() + "/quillmarsh/site-rules.json)\n"),
        std::string::npos)
        << o.output;
}

// A site whose resume links are relative and numbered alike in every city: 北京 then 上海 into one
// download folder keep every resume, each file's 链接 line the address that opens it.
TEST_F(CommandLineTest, TwoCitiesWithRelativeLinksKeepEveryResume)
{
    site.SetBehaviour({.relativeLinks = true});
    WriteBytes(work / "two.txt", "北京 会计 3\n上海 会计 3\n");
    const ChildOutcome o = Run({"--searches", (work / "two.txt").string()});
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitWhole) << o.output << o.errors;
    const std::vector<fs::path> files = FilesIn(program / "已下载简历" / "会计");
    EXPECT_EQ(files.size(), Rows(ResumeKind::FullTime, "bj", 3, "会计") + Rows(ResumeKind::FullTime, "sh", 3, "会计"));
    for (const char* city : {"bj", "sh"}) {
        const std::string line = G("链接：") + "http://" + city + "." + site.Domain() + "/resume/3-1.html\r\n";
        EXPECT_EQ(std::count_if(files.begin(), files.end(),
                      [&](const fs::path& file) { return ReadFile(file).find(line) != std::string::npos; }),
            1)
            << city;
    }
}

// The choices every run makes reach the site: the login cookie from a file (either form the
// cookie dialog takes), the proxy with its password from the environment.
TEST_F(CommandLineTest, CookieFileAndProxyReachTheSite)
{
    site.SetBehaviour({.loginCookie = "sid=member"});
    WriteBytes(work / "header.txt", "Cookie: sid=member\r\n");
    WriteBytes(work / "cookies.txt", "# Netscape HTTP Cookie File\nlocalhost\tFALSE\t/\tFALSE\t0\tsid\tmember\n");
    const std::vector<std::string> search {"--city", "武汉", "--keyword", "会计", "--pages", "1"};
    auto with = [&search](std::vector<std::string> more) {
        more.insert(more.begin(), search.begin(), search.end());
        return more;
    };
    ChildOutcome o = Run(search);
    EXPECT_EQ(o.code, kExitEndedEarly) << "without the cookie the site wants a login";
    EXPECT_NE(o.output.find("采集中断,网站要求登录(第1页)"), std::string::npos) << o.output;
    for (const char* file : {"header.txt", "cookies.txt"}) {
        o = Run(with({"--cookie-file", (work / file).string()}));
        EXPECT_EQ(o.code, kExitWhole) << file << ": " << o.output << o.errors;
    }

    // The proxy hands each request to the sample site as to a proxy of its own: a proxy resolves
    // names itself, and this machine's resolver does not know the city hosts under localhost.
    testing_support::Tinyproxy proxy(
        "Upstream http 127.0.0.1:" + std::to_string(site.Port()) + "\nBasicAuth user secret");
    ASSERT_TRUE(proxy.Started()) << "tinyproxy is installed by scripts/setup.sh";
    const std::size_t before = site.Requests().size();
    ChildOptions password;
    password.set = {{"QUILLMARSH_PROXY_PASSWORD", "secret"}};
    o = Run(with({"--cookie-file", (work / "header.txt").string(), "--proxy", proxy.Address(), "--proxy-user", "user"}),
        password);
    EXPECT_EQ(o.code, kExitWhole) << o.output << o.errors;
    const std::vector<sample::Request> requests = site.Requests();
    ASSERT_GT(requests.size(), before);
    EXPECT_NE(sample::FindHeader(requests.back().headers, "Via:"), std::string::npos) << "through the proxy";
    // Without its user name and password the proxy ends the run.
    o = Run(with({"--proxy", proxy.Address()}), password);
    EXPECT_EQ(o.code, kExitEndedEarly);
    EXPECT_NE(o.output.find("代理服务器要求用户名和密码"), std::string::npos) << o.output;
}

// A request to stop (SIGINT, SIGTERM, SIGHUP when the terminal closes) stops the run as the menu's
// stop does and ends the program with 130 within a few seconds, also while a page is in flight
// that the site never answers; nothing more is asked and nothing downloaded. The log names what
// stopped it.
TEST_F(CommandLineTest, StopSignalWhileCollecting)
{
    // Page 3 is held back until the case ends.
    site.SetOverride([this](const sample::Request& request) -> std::optional<std::string> {
        if (request.target.find("/pn3/") != std::string::npos)
            for (int i = 0; i < 2000 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::nullopt;
    });
    struct Case {
        const char* name;
        int signal;
        std::vector<std::string> pace;
        std::vector<std::vector<std::string>> outputs; // any one of them
        std::string errors;
    };
    auto stopped = [this](int pages) {
        return std::vector<std::string> {"正在采集简历...",
            "采集已停止,共采集" + std::to_string(Rows(ResumeKind::FullTime, "bj", pages, "会计")) + "份简历！"};
    };
    const Case cases[] = {
        // Between pages, at a pace: the wait ends at once and the run says it stopped. The site
        // has been asked for page 2 when the signal goes: the run has listed it, or (on a busy
        // machine) its answer was still on its way and is given up.
        {"SIGINT between pages", SIGINT, {"--pace", "1"}, {stopped(2), stopped(1)},
            "quillmarsh: 采集已停止：收到 Ctrl+C（SIGINT）\n"},
        {"SIGHUP between pages", SIGHUP, {"--pace", "1"}, {stopped(2), stopped(1)},
            "quillmarsh: 采集已停止：控制台已关闭（SIGHUP）\n"},
        // Page 3 in flight, never answered: the request is given up.
        {"SIGTERM in a page", SIGTERM, {}, {stopped(2)}, "quillmarsh: 采集已停止：收到 SIGTERM\n"},
    };
    for (const Case& c : cases) {
        const std::size_t before = site.Requests().size();
        ChildOptions options;
        options.signalWhen = [&](const std::string& output) {
            if (output.find("正在采集简历...") == std::string::npos)
                return 0;
            const std::vector<sample::Request> requests = site.Requests();
            const bool secondAsked = requests.size() >= before + 2;
            const bool thirdAsked = requests.size() >= before + 3;
            return (c.pace.empty() ? thirdAsked : secondAsked) ? c.signal : 0;
        };
        std::vector<std::string> arguments {"--city", "北京", "--keyword", "会计", "--pages", "5"};
        arguments.insert(arguments.end(), c.pace.begin(), c.pace.end());
        const ChildOutcome o = Run(arguments, options, std::chrono::seconds(30));
        ASSERT_TRUE(o.ended && o.exited) << c.name << ": " << o.errors;
        EXPECT_EQ(o.code, kExitStopped) << c.name;
        EXPECT_LT(o.endedAfterSignal, std::chrono::seconds(10)) << c.name;
        EXPECT_NE(std::find(c.outputs.begin(), c.outputs.end(), Lines(o.output)), c.outputs.end()) << c.name << ":\n"
                                                                                                   << o.output;
        EXPECT_EQ(o.errors, c.errors) << c.name;
        EXPECT_FALSE(fs::exists(program / "已下载简历")) << c.name;
        EXPECT_LE(site.Requests().size(), before + 3) << c.name << ": no page asked after the stop";
        // The stopped run's line keeps the counts it had: the pages asked, the pages got, and none
        // not got, since the pages the stop left unasked were never asked.
        const std::vector<std::string> lines = Lines(ReadFile(program / "运行记录.csv"));
        ASSERT_FALSE(lines.empty()) << c.name;
        const std::string counts = lines.back().substr(lines.back().find("北京,会计,") + std::strlen("北京,会计,"));
        EXPECT_TRUE(counts.rfind("5,1,0,", 0) == 0 || counts.rfind("5,2,0,", 0) == 0) << c.name << ": " << counts;
    }
}

// A program started with a signal ignored keeps ignoring it, as programs do: SIGINT for a
// background job of a script ("cmd &"), SIGHUP under nohup. The run goes on to its end.
TEST_F(CommandLineTest, SignalsIgnoredAtTheStartStayIgnored)
{
    const std::string n = std::to_string(Rows(ResumeKind::FullTime, "bj", 3, "会计"));
    for (const int signal : {SIGINT, SIGHUP}) {
        fs::remove_all(program / "已下载简历");
        const std::size_t before = site.Requests().size();
        ChildOptions options;
        options.ignoredSignals = {signal};
        options.signalWhen = [&](const std::string&) { return site.Requests().size() > before ? signal : 0; };
        const ChildOutcome o = Run(
            {"--city", "北京", "--keyword", "会计", "--pages", "3", "--pace", "1"}, options, std::chrono::seconds(60));
        ASSERT_TRUE(o.ended && o.exited) << strsignal(signal) << ": " << o.code << " " << o.errors;
        EXPECT_EQ(o.code, kExitWhole) << strsignal(signal) << ": " << o.errors;
        EXPECT_EQ(Lines(o.output),
            (std::vector<std::string> {"正在采集简历...", "采集简历完成共采集" + n + "份简历！",
                "正在下载简历,请稍等...", "下载简历完成,共下载了" + n + "份简历！"}))
            << strsignal(signal);
        EXPECT_EQ(o.errors, "") << strsignal(signal);
        EXPECT_GE(o.endedAfterSignal, std::chrono::milliseconds(0)) << strsignal(signal) << ": never sent";
    }
}

// Where no thread can be started for a search (a service's thread limit), the program says so and
// ends with 1 at once: it asks nothing, makes no folder and never waits for a run that never
// began. The child runs as a user of its own, whom a limit of one process allows no thread.
TEST_F(CommandLineTest, ASearchWhoseWorkerCannotStartEndsTheProgram)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can start the child as a user of its own";
    WriteBytes(work / "two.txt", "北京 会计 2\n上海 销售 1 兼职\n");
    fs::permissions(dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(program, fs::perms::all, fs::perm_options::add);
    fs::permissions(work, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(work / "two.txt", fs::perms::others_read, fs::perm_options::add);
    // The child, where that user can start it: a build folder may lie where only root may go.
    fs::copy_file(self, dir / "child");
    self = (dir / "child").string();
    ChildOptions options;
    options.workingDir = work;
    options.limits = {{RLIMIT_NPROC, 1}};
    options.uid = 54321; // a user of no other process
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string errors;
    };
    const Case cases[] = {
        {"one search", {"--city", "北京", "--keyword", "会计", "--pages", "2"}, "quillmarsh: 无法启动采集线程\n"},
        {"a searches file", {"--searches", (work / "two.txt").string()},
            "quillmarsh: 无法启动采集线程\nquillmarsh: 无法启动采集线程\n"},
    };
    for (const Case& c : cases) {
        const ChildOutcome o = Run(c.arguments, options, std::chrono::seconds(30));
        ASSERT_TRUE(o.ended) << c.name << ": still running after 30 s";
        ASSERT_TRUE(o.exited) << c.name << ": " << o.code << " " << o.errors;
        EXPECT_EQ(o.code, kExitSomeMissing) << c.name << ": " << o.errors;
        EXPECT_EQ(o.errors, c.errors) << c.name;
        EXPECT_TRUE(site.Requests().empty()) << c.name;
        // The history tells of the searches that could not start; no download folder was made.
        for (const fs::path& entry : FilesIn(program))
            EXPECT_EQ(entry.filename(), fs::path("运行记录.csv")) << c.name << ": a folder was made";
        const std::vector<std::string> history = Lines(ReadFile(program / "运行记录.csv"));
        ASSERT_FALSE(history.empty()) << c.name;
        EXPECT_NE(history.back().find("无法启动采集线程"), std::string::npos) << c.name << ": " << history.back();
        fs::remove(program / "运行记录.csv");
    }
}

// A signal while the files are written: the file being written is finished, the rest is not
// begun, and every file on disk is whole. Each page lists a few thousand resumes here, so that the
// download takes long enough to be caught in the middle.
TEST_F(CommandLineTest, StopSignalWhileDownloadingLeavesWholeFiles)
{
    int gbkPage = 1;
    while (sample::IsUtf8Page(ResumeKind::FullTime, "bj", gbkPage))
        ++gbkPage;
    const std::string host = "bj." + site.Domain();
    // Each resume with a link of its own, as a download writes one file per resume.
    std::string pages[2];
    std::size_t perPage = 0;
    for (int asked = 0; asked < 2; ++asked) {
        for (int i = 0; i < 100; ++i) {
            const std::string keyword = "会计" + std::to_string(i);
            std::string copy = sample::PageBytes(ResumeKind::FullTime, "bj", gbkPage, keyword, host);
            const std::string own = "/resume/" + std::to_string(asked) + "-" + std::to_string(i) + "/";
            for (std::size_t at = 0; (at = copy.find("/resume/", at)) != std::string::npos; at += own.size())
                copy.replace(at, 8, own);
            pages[asked] += copy;
            if (asked == 0)
                perPage += sample::PageResumes(ResumeKind::FullTime, "bj", gbkPage, keyword, host).size();
        }
    }
    site.SetOverride([&pages](const sample::Request& r) {
        return std::optional<std::string>(pages[r.target.find("/pn2/") != std::string::npos ? 1 : 0]);
    });
    const fs::path folder = program / "已下载简历" / "会计";
    ChildOptions options;
    options.signalWhen = [&folder](const std::string&) { return FilesIn(folder).empty() ? 0 : SIGTERM; };
    const ChildOutcome o
        = Run({"--city", "北京", "--keyword", "会计", "--pages", "2"}, options, std::chrono::seconds(60));
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitStopped);
    EXPECT_LT(o.endedAfterSignal, std::chrono::seconds(10));
    EXPECT_NE(o.output.find("采集简历完成共采集" + std::to_string(2 * perPage) + "份简历！"), std::string::npos);
    // The stop came with the first files on disk, thousands before the last: the rest was never
    // begun.
    const std::size_t written = FilesIn(folder).size();
    EXPECT_LT(written, 2 * perPage);
    ExpectWholeResumes(folder);
    // The completion text tells what was saved and what was not.
    EXPECT_NE(o.output.find("下载简历完成,共下载了" + std::to_string(written) + "份简历,"
                  + std::to_string(2 * perPage - written) + "份未能保存到"),
        std::string::npos)
        << o.output;
    RecordProperty("written", static_cast<int>(written));
    RecordProperty("listed", static_cast<int>(2 * perPage));
}

// A second day's run with --only-new writes only the resumes that are new; the files of the
// first day stay as they are.
TEST_F(CommandLineTest, OnlyNewTheSecondTimeWritesOnlyTheNewFiles)
{
    ChildOutcome o = Run({"--city", "北京", "--keyword", "会计", "--pages", "2"});
    ASSERT_EQ(o.code, kExitWhole) << o.errors;
    const fs::path folder = program / "已下载简历" / "会计";
    std::map<fs::path, std::string> first;
    for (const fs::path& file : FilesIn(folder)) {
        first[file] = ReadFile(file);
        fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24)); // yesterday's
    }
    std::map<fs::path, fs::file_time_type> stamps;
    for (const fs::path& file : FilesIn(folder))
        stamps[file] = fs::last_write_time(file);

    o = Run({"--city", "北京", "--keyword", "会计", "--pages", "3", "--only-new"});
    EXPECT_EQ(o.code, kExitWhole) << o.errors;
    const std::size_t firstRows = first.size();
    const std::string fresh = std::to_string(Rows(ResumeKind::FullTime, "bj", 3, "会计") - firstRows);
    EXPECT_NE(o.output.find("采集简历完成共采集" + fresh + "份简历！(已下载过" + std::to_string(firstRows) + "份)"),
        std::string::npos)
        << o.output;
    EXPECT_NE(o.output.find("下载简历完成,共下载了" + fresh + "份简历！"), std::string::npos) << o.output;
    EXPECT_EQ(FilesIn(folder).size(), firstRows + std::stoul(fresh));
    for (const auto& [file, bytes] : first) {
        EXPECT_EQ(ReadFile(file), bytes) << file;
        EXPECT_EQ(fs::last_write_time(file), stamps[file]) << file << " was written again";
    }
}

// Arguments without an option of the program's own (files dropped on it) open the window, whose
// status bar names them; nothing is fetched. The window without arguments says nothing there.
TEST_F(CommandLineTest, ArgumentsWithoutAnOptionOpenTheWindowThatNamesThem)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{(work / "简历 一.txt").string()}, "   未能识别的参数：“" + (work / "简历 一.txt").string() + "”"},
        {{"北京", "会计", "2"}, "   未能识别的参数：“北京” “会计” “2”"},
    };
    for (const auto& [arguments, text] : cases) {
        std::vector<std::string> all {"-platform", "offscreen"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const ChildOutcome o = Run(all, {}, std::chrono::seconds(60), "--window-child");
        ASSERT_TRUE(o.ended && o.exited) << text << ": " << o.errors;
        EXPECT_EQ(o.code, 0) << text << ": " << o.errors;
        const std::vector<std::string> panes = Lines(o.output);
        ASSERT_EQ(panes.size(), static_cast<std::size_t>(StatusBar::kPanes)) << o.output;
        EXPECT_EQ(panes[control::kCollectionPane], text);
    }
    EXPECT_TRUE(site.Requests().empty());
}

namespace {

// A robot on loopback: it keeps the text of every message and answers as WeCom does, with an
// errcode that is not 0 while `refuse` says so.
struct WeComRobot {
    std::mutex mutex;
    std::vector<std::string> texts;
    bool refuse = false;
    testing_support::RawServer server {[this](testing_support::RawServer::Socket socket, const std::string& request) {
        const nlohmann::json body = nlohmann::json::parse(request.substr(request.find("\r\n\r\n") + 4), nullptr, false);
        std::string answer = R"({"errcode":0,"errmsg":"ok"})";
        {
            std::lock_guard lock(mutex);
            if (body.is_object() && body.contains("text"))
                texts.push_back(body["text"].value("content", ""));
            if (refuse)
                answer = R"({"errcode":93000,"errmsg":"invalid webhook url"})";
        }
        testing_support::RawServer::Send(socket,
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(answer.size())
                + "\r\nConnection: close\r\n\r\n" + answer);
    }};
    std::string Url() const { return server.Url("/cgi-bin/webhook/send?key=ROBOTKEY-0123"); }
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(mutex);
        return texts;
    }
};

} // namespace

// A run writes one history line for its search, its run and its download together, and sends the
// day's result to every target of its --notify file; a target that refuses or is down is tried
// once more and named on standard error, without its key, and the status stays as the run left it.
TEST_F(CommandLineTest, HistoryLineAndTheResultSentToEveryTarget)
{
    WeComRobot robot;
    testing_support::RawServer refusing([](testing_support::RawServer::Socket socket, const std::string&) {
        testing_support::RawServer::Send(socket, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    });
    const std::uint16_t down = testing_support::RawServer::ClosedPort();
    WriteBytes(work / "robots.txt",
        "# 每天早上的结果\n" + robot.Url() + "\n" + refusing.Url("/hooks/SECRETPATH-1")
            + "\n\nhttp://127.0.0.1:" + std::to_string(down) + "/hooks/SECRETPATH-2\n");
    const ChildOutcome o
        = Run({"--city", "北京", "--keyword", "会计", "--pages", "2", "--notify", (work / "robots.txt").string()});
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitWhole);
    const std::string n = std::to_string(Rows(ResumeKind::FullTime, "bj", 2, "会计"));
    EXPECT_EQ(robot.Texts(),
        (std::vector<std::string> {
            "Quillmarsh 搜索：全部完成，新简历 " + n + " 份\n北京 会计：新简历 " + n + " 份（列出 " + n + " 份）"}));
    EXPECT_EQ(refusing.Requests().size(), 2u);
    const std::vector<std::string> errors = Lines(o.errors);
    ASSERT_EQ(errors.size(), 2u) << o.errors;
    EXPECT_EQ(errors[0],
        "quillmarsh: 结果未能发送到第3行的网址 127.0.0.1:" + std::to_string(refusing.Port())
            + "：HTTP 500 Internal Server Error");
    EXPECT_EQ(errors[1].rfind("quillmarsh: 结果未能发送到第5行的网址 127.0.0.1:" + std::to_string(down) + "：", 0), 0u)
        << errors[1];
    for (const std::string& said : {o.output, o.errors})
        for (const char* key : {"ROBOTKEY", "SECRETPATH"})
            EXPECT_EQ(said.find(key), std::string::npos) << said;

    const std::string history = ReadFile(program / "运行记录.csv");
    const std::vector<std::string> lines = Lines(history);
    ASSERT_EQ(lines.size(), 2u) << history;
    EXPECT_EQ(lines[0],
        "\xEF\xBB\xBF开始时间,结束时间,方式,类别,城市,关键词,页数,取回页数,未取回页数,列出简历,新简历,已下载过,"
        "跳过重复,"
        "下载,未能保存,结果,退出状态\r");
    const std::string line = lines[1];
    EXPECT_EQ(line.substr(40),
        "命令行,全职,北京,会计,2,2,0," + n + "," + n + ",0,0," + n + ",0,采集简历完成共采集" + n + "份简历！,0\r")
        << line;
    EXPECT_EQ(history.find("ROBOTKEY"), std::string::npos);
}

// --notify-on failure: a failing run sends, so does the next failing one; the first run that
// ends well again sends 恢复正常 once, and the one after it sends nothing.
TEST_F(CommandLineTest, FailureOnlyAlertsAndTheRecovery)
{
    WeComRobot robot;
    WriteBytes(work / "robots.txt", robot.Url() + "\n");
    WriteBytes(work / "每日搜索.txt", "北京 会计 3\n上海 出纳 1\n");
    const std::vector<std::string> arguments {"--searches", (work / "每日搜索.txt").string(), "--notify",
        (work / "robots.txt").string(), "--notify-on", "failure"};
    const std::string page1 = std::to_string(Rows(ResumeKind::FullTime, "bj", 1, "会计"));
    const std::string all = std::to_string(Rows(ResumeKind::FullTime, "bj", 3, "会计"));
    const std::string sh = std::to_string(Rows(ResumeKind::FullTime, "sh", 1, "出纳"));
    struct Case {
        const char* name;
        sample::Behaviour behaviour;
        int code;
        std::vector<std::string> sent; // the texts the robot has got by then
    };
    const std::string failing = "Quillmarsh 每日搜索：采集中断，新简历 "
        + std::to_string(std::stoi(page1) + std::stoi(sh))
        + " 份\n北京 会计：采集中断，网站要求验证（第 2 页）\n上海 出纳：新简历 " + sh + " 份（列出 " + sh + " 份）";
    // The second failing day finds yesterday's resumes in the folder: none of them is new.
    const std::string failingAgain
        = "Quillmarsh 每日搜索：采集中断，新简历 0 份\n北京 会计：采集中断，网站要求验证（第 2 "
          "页）\n上海 出纳：新简历 0 份（列出 "
        + sh + " 份）";
    const std::string recovered = "Quillmarsh 每日搜索：恢复正常，新简历 "
        + std::to_string(std::stoi(all) - std::stoi(page1)) + " 份\n北京 会计：新简历 "
        + std::to_string(std::stoi(all) - std::stoi(page1)) + " 份（列出 " + all
        + " 份）\n上海 出纳：新简历 0 份（列出 " + sh + " 份）";
    const Case cases[] = {
        {"blocked", {.blockFrom = 2}, kExitEndedEarly, {failing}},
        {"blocked again", {.blockFrom = 2}, kExitEndedEarly, {failing, failingAgain}},
        {"well again", {}, kExitWhole, {failing, failingAgain, recovered}},
        {"well once more", {}, kExitWhole, {failing, failingAgain, recovered}},
    };
    for (const Case& c : cases) {
        site.SetBehaviour(c.behaviour);
        const ChildOutcome o = Run(arguments);
        ASSERT_TRUE(o.ended && o.exited) << c.name << ": " << o.errors;
        EXPECT_EQ(o.code, c.code) << c.name;
        EXPECT_EQ(o.errors, "") << c.name;
        EXPECT_EQ(robot.Texts(), c.sent) << c.name;
    }
    EXPECT_EQ(Lines(ReadFile(program / "运行记录.csv")).size(), 1u + 2 * std::size(cases));
}

// A site that is down: standard error names each page that could not be got, and why, so that a
// scheduled task's log tells a site that is down from one that refuses.
TEST_F(CommandLineTest, EachPageNotGotIsNamedWithWhy)
{
    const std::string down = "localhost:" + std::to_string(testing_support::RawServer::ClosedPort());
    ChildOptions options;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    const ChildOutcome o = testing_support::RunChild(self,
        {"--child", down, program.string(), "--city", "北京", "--keyword", "会计", "--pages", "5"},
        std::chrono::seconds(60), options);
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitEndedEarly);
    std::string expected;
    for (int page = 1; page <= 3; ++page)
        expected += "quillmarsh: 第" + std::to_string(page)
            + "页未能取回：711 发送请求失败!（Couldn't connect to server）\n";
    EXPECT_EQ(o.errors, expected);
    EXPECT_NE(o.output.find("连续3页未能取回"), std::string::npos) << o.output;
}

// A request to stop while the result is on its way to robots that never answer: the sending is
// given up at once, and the program ends 130 with the stop's cause, as during a run.
TEST_F(CommandLineTest, StopSignalWhileSending)
{
    std::atomic<int> asked {0};
    auto silent = [this, &asked](testing_support::RawServer::Socket, const std::string&) {
        ++asked;
        for (int i = 0; i < 6000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    testing_support::RawServer first(silent), second(silent);
    WriteBytes(work / "robots.txt", first.Url("/hooks/1") + "\n" + second.Url("/hooks/2") + "\n");
    ChildOptions options;
    options.signalWhen = [&asked](const std::string&) { return asked == 2 ? SIGTERM : 0; };
    const ChildOutcome o = Run(
        {"--city", "北京", "--keyword", "会计", "--pages", "1", "--notify", (work / "robots.txt").string()}, options);
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitStopped);
    EXPECT_LT(o.endedAfterSignal, std::chrono::seconds(5));
    EXPECT_EQ(o.errors, "quillmarsh: 采集已停止：收到 SIGTERM\n");
    release = true; // the robots let go of their requests
}

// A command line with --notify that cannot run its searches (a searches file with a line that is no
// search, an unknown city) is told like any failure: one history line with the reason and 64, the
// message to every target, and still no download folder.
TEST_F(CommandLineTest, RunThatCannotStartIsTold)
{
    WeComRobot robot;
    std::mutex mutex;
    std::vector<nlohmann::json> bodies;
    testing_support::RawServer generic([&](testing_support::RawServer::Socket socket, const std::string& request) {
        {
            std::lock_guard lock(mutex);
            bodies.push_back(nlohmann::json::parse(request.substr(request.find("\r\n\r\n") + 4), nullptr, false));
        }
        testing_support::RawServer::Send(socket, "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
    });
    WriteBytes(work / "robots.txt", robot.Url() + "\n" + generic.Url("/hooks/day") + "\n");
    WriteBytes(work / "每日搜索.txt", "北京 会计 3\n广州 出纳 1\n");
    const std::string notify[] = {"--notify", (work / "robots.txt").string(), "--notify-on", "failure"};
    struct Case {
        std::vector<std::string> arguments;
        std::string title;
        std::string reason;
        bool notifyFirst = false; // the arguments' last one must be the option without its value
    } cases[] = {
        {{"--searches", (work / "每日搜索.txt").string()}, "每日搜索",
            "搜索文件“" + (work / "每日搜索.txt").string()
                + "”第2行：未知的城市“广州”（可选：长沙、武汉、北京、上海）"},
        {{"--city", "广州", "--keyword", "会计", "--pages", "1"}, "搜索",
            "未知的城市“广州”（可选：长沙、武汉、北京、上海）"},
        // Arguments the parser does not take: --notify is read all the same.
        {{"--city", "北京", "--keyword", "会计", "--pages", "1", "--only_new"}, "搜索", "未知的选项：--only_new"},
        {{"--city", "北京", "--keyword", "会计", "--pages"}, "搜索", "--pages 后面缺少页数", true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(c.notifyFirst ? arguments.begin() : arguments.end(), std::begin(notify), std::end(notify));
        const ChildOutcome o = Run(arguments);
        ASSERT_TRUE(o.ended && o.exited) << o.errors;
        EXPECT_EQ(o.code, kExitBadArguments);
        EXPECT_EQ(o.errors.rfind("quillmarsh: " + c.reason + "\n", 0), 0u) << o.errors;
        ASSERT_EQ(robot.Texts().size(), i + 1);
        EXPECT_EQ(robot.Texts().back(), "Quillmarsh " + c.title + "：未完成，新简历 0 份\n" + c.reason);
        std::lock_guard lock(mutex);
        ASSERT_EQ(bodies.size(), i + 1);
        EXPECT_EQ(bodies.back()["status"], kExitBadArguments);
        EXPECT_EQ(bodies.back()["searches"][0]["result"], c.reason);
        const std::vector<std::string> lines = Lines(ReadFile(program / "运行记录.csv"));
        ASSERT_EQ(lines.size(), i + 2);
        // A reason that begins as a formula would is kept from a spreadsheet by a '.
        EXPECT_EQ(lines.back().substr(40),
            std::string("命令行,,,,,,,,,,,,,") + (c.reason[0] == '-' ? "'" : "") + c.reason + ",64\r")
            << lines.back();
    }
    EXPECT_TRUE(Searches().empty());
    for (const fs::path& file : FilesIn(program))
        EXPECT_TRUE(fs::is_regular_file(file)) << file; // no download folder
}

// A download that could not save its resumes (its folder's name taken by a file) stays the search's
// result in the history and in the message when a table is written after it.
TEST_F(CommandLineTest, ATableAfterAFailedDownloadKeepsItsText)
{
    WeComRobot robot;
    WriteBytes(work / "robots.txt", robot.Url() + "\n");
    fs::create_directories(program / "已下载简历");
    WriteBytes(program / "已下载简历" / "会计", "");
    const ChildOutcome o = Run({"--city", "北京", "--keyword", "会计", "--pages", "1", "--table",
        (work / "t.xlsx").string(), "--notify", (work / "robots.txt").string()});
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitSomeMissing) << o.errors;
    EXPECT_NE(o.output.find("表格已导出"), std::string::npos) << o.output;
    const std::vector<std::string> lines = Lines(ReadFile(program / "运行记录.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(",\"下载简历完成,共下载了0份简历,"), std::string::npos) << lines[1];
    ASSERT_EQ(robot.Texts().size(), 1u);
    EXPECT_NE(robot.Texts()[0].find("未能保存"), std::string::npos) << robot.Texts()[0];
    for (const std::string& said : {lines[1], robot.Texts()[0]})
        EXPECT_EQ(said.find("表格"), std::string::npos) << said;
}

// Arguments the parser does not take still leave the proxy given: the failure is sent through it
// (a robot that takes the request as a proxy would, for a target that is not there).
TEST_F(CommandLineTest, ARunThatCannotStartIsSentThroughItsProxy)
{
    WeComRobot proxy;
    WriteBytes(work / "robots.txt",
        "http://127.0.0.1:" + std::to_string(testing_support::RawServer::ClosedPort())
            + "/cgi-bin/webhook/send?key=K\n");
    const ChildOutcome o = Run({"--proxy", "127.0.0.1:" + std::to_string(proxy.server.Port()), "--notify",
        (work / "robots.txt").string(), "--city", "北京", "--keyword", "会计", "--pages", "1", "--only_new"});
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitBadArguments);
    EXPECT_EQ(proxy.Texts(), std::vector<std::string> {"Quillmarsh 搜索：未完成，新简历 0 份\n未知的选项：--only_new"})
        << o.errors;
}

// Two schedules with robots of their own and the same search share one folder: each group hears of
// its own failures, and of the recovery from them, whatever the other schedule's runs did.
TEST_F(CommandLineTest, EachScheduleHearsItsOwnRecovery)
{
    WeComRobot robotA, robotB;
    WriteBytes(work / "a.txt", robotA.Url() + "\n");
    WriteBytes(work / "b.txt", robotB.Url() + "\n");
    WriteBytes(work / "早上.txt", "北京 会计 3\n");
    WriteBytes(work / "晚上.txt", "北京 会计 3\n");
    auto schedule = [&](const char* searches, const char* robots) {
        return std::vector<std::string> {
            "--searches", (work / searches).string(), "--notify", (work / robots).string(), "--notify-on", "failure"};
    };
    struct Case {
        const char* name;
        sample::Behaviour behaviour;
        std::vector<std::string> arguments;
        std::size_t toldA, toldB; // messages each robot has got by then
        const char* lastA;        // how A's last message begins
        bool stopped = false;     // stopped as it collects: it sends nothing, and changes nothing
    };
    const Case cases[] = {
        {"A fails", {.blockFrom = 2}, schedule("早上.txt", "a.txt"), 1, 0, "Quillmarsh 早上：采集中断"},
        {"B goes well", {}, schedule("晚上.txt", "b.txt"), 1, 0, "Quillmarsh 早上：采集中断"},
        {"A is stopped", {}, schedule("早上.txt", "a.txt"), 1, 0, "Quillmarsh 早上：采集中断", true},
        {"A goes well again", {}, schedule("早上.txt", "a.txt"), 2, 0, "Quillmarsh 早上：恢复正常"},
        {"A once more", {}, schedule("早上.txt", "a.txt"), 2, 0, "Quillmarsh 早上：恢复正常"},
    };
    for (const Case& c : cases) {
        site.SetBehaviour(c.behaviour);
        ChildOptions options;
        std::vector<std::string> arguments = c.arguments;
        if (c.stopped) {
            arguments.insert(arguments.end(), {"--pace", "1"});
            options.signalWhen = [](const std::string& output) {
                return output.find("正在采集简历...") == std::string::npos ? 0 : SIGTERM;
            };
        }
        const ChildOutcome o = Run(arguments, options);
        ASSERT_TRUE(o.ended && o.exited) << c.name << ": " << o.errors;
        EXPECT_EQ(o.code, c.stopped ? kExitStopped : c.behaviour.blockFrom ? kExitEndedEarly : kExitWhole) << c.name;
        EXPECT_EQ(o.errors, c.stopped ? "quillmarsh: 采集已停止：收到 SIGTERM\n" : "") << c.name;
        ASSERT_EQ(robotA.Texts().size(), c.toldA) << c.name;
        EXPECT_EQ(robotB.Texts().size(), c.toldB) << c.name;
        EXPECT_EQ(robotA.Texts().back().rfind(c.lastA, 0), 0u) << c.name << ": " << robotA.Texts().back();
    }
    const std::string state = ReadFile(program / "通知状态.txt");
    for (const char* key : {"ROBOTKEY", "127.0.0.1"})
        EXPECT_EQ(state.find(key), std::string::npos) << state;
}

// One robot told by schedules of different searches (two searches given on the command line, two
// searches files of one name in two folders): each failure's recovery is told by that search's
// next good run, never by another's.
TEST_F(CommandLineTest, OneRobotHearsTheRecoveryOfEachSearch)
{
    WeComRobot robot;
    WriteBytes(work / "robots.txt", robot.Url() + "\n");
    fs::create_directories(work / "x");
    fs::create_directories(work / "y");
    WriteBytes(work / "x" / "早上.txt", "北京 会计 3\n");
    WriteBytes(work / "y" / "早上.txt", "北京 出纳 3\n");
    const std::vector<std::string> notify {"--notify", (work / "robots.txt").string(), "--notify-on", "failure"};
    const std::vector<std::string> accountant {"--city", "北京", "--keyword", "会计", "--pages", "3"};
    const std::vector<std::string> cashier {"--city", "北京", "--keyword", "出纳", "--pages", "3"};
    const std::vector<std::string> morningX {"--searches", (work / "x" / "早上.txt").string()};
    const std::vector<std::string> morningY {"--searches", (work / "y" / "早上.txt").string()};
    struct Case {
        const char* name;
        bool fails;
        const std::vector<std::string>& arguments;
        std::size_t told; // messages the robot has got by then
        const char* last; // how the last one begins
    };
    const Case cases[] = {
        {"会计 fails", true, accountant, 1, "Quillmarsh 搜索：采集中断"},
        {"出纳 goes well", false, cashier, 1, "Quillmarsh 搜索：采集中断"},
        {"会计 goes well again", false, accountant, 2, "Quillmarsh 搜索：恢复正常"},
        {"x fails", true, morningX, 3, "Quillmarsh 早上：采集中断"},
        {"y goes well", false, morningY, 3, "Quillmarsh 早上：采集中断"},
        {"x goes well again", false, morningX, 4, "Quillmarsh 早上：恢复正常"},
    };
    for (const Case& c : cases) {
        site.SetBehaviour(c.fails ? sample::Behaviour {.blockFrom = 2} : sample::Behaviour {});
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), notify.begin(), notify.end());
        const ChildOutcome o = Run(arguments);
        ASSERT_TRUE(o.ended && o.exited) << c.name << ": " << o.errors;
        EXPECT_EQ(o.code, c.fails ? kExitEndedEarly : kExitWhole) << c.name << ": " << o.errors;
        const std::vector<std::string> texts = robot.Texts();
        ASSERT_EQ(texts.size(), c.told) << c.name;
        EXPECT_EQ(texts.back().rfind(c.last, 0), 0u) << c.name << ": " << texts.back();
    }
}

// A history another program holds all the time (a lock of another process stands for Excel's
// hold) is tried for a while, then named on standard error; the run and its status are as they
// were.
TEST_F(CommandLineTest, HistoryHeldByAnotherProgram)
{
    const fs::path history = program / "运行记录.csv";
    std::thread holder = Hold(history, 8);
    const ChildOutcome o = Run({"--city", "北京", "--keyword", "会计", "--pages", "1"});
    holder.join();
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitWhole);
    EXPECT_EQ(o.errors, "quillmarsh: 运行记录未能写入,文件正被其他程序使用：" + history.string() + "！\n");
    EXPECT_NE(o.output.find("下载简历完成"), std::string::npos);
    EXPECT_EQ(ReadFile(history), "");
}

// What the targets were told, in a file another program holds for a while, is kept in it once it is
// free, beside the history; one that cannot be read (a folder in its place) is said, and the run's
// result is sent, not taken for a target that was told nothing.
TEST_F(CommandLineTest, NotifyStateHeldOrUnreadable)
{
    WeComRobot robot;
    WriteBytes(work / "robots.txt", robot.Url() + "\n");
    const std::vector<std::string> arguments {"--city", "北京", "--keyword", "会计", "--pages", "3", "--notify",
        (work / "robots.txt").string(), "--notify-on", "failure"};
    const fs::path state = program / "通知状态.txt";
    std::thread holder = Hold(state, 2);
    site.SetBehaviour({.blockFrom = 2});
    ChildOutcome o = Run(arguments);
    holder.join();
    ASSERT_TRUE(o.ended && o.exited) << o.errors;
    EXPECT_EQ(o.code, kExitEndedEarly);
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(Lines(ReadFile(state)).size(), 2u) << ReadFile(state);
    EXPECT_EQ(robot.Texts().size(), 1u);

    fs::remove(state);
    fs::create_directory(state);
    site.SetBehaviour({});
    for (const std::size_t told : {2u, 2u}) {
        o = Run(arguments);
        ASSERT_TRUE(o.ended && o.exited) << o.errors;
        EXPECT_EQ(o.code, kExitWhole);
        EXPECT_EQ(o.errors.rfind("quillmarsh: 通知状态未能读取：" + state.string() + "！\n", 0), 0u) << o.errors;
        ASSERT_EQ(robot.Texts().size(), told);
        EXPECT_EQ(robot.Texts().back().rfind("Quillmarsh 搜索：全部完成", 0), 0u) << robot.Texts().back();
    }
}

// --notify and --notify-on that cannot be taken: the reason, the usage and 64, and nothing done;
// what a line of the file holds is never shown.
TEST_F(CommandLineTest, BadNotifyArguments)
{
    WriteBytes(work / "bad.txt", "https://oapi.dingtalk.com/robot/send?access_token=TOKEN1 SEC1 SEC2\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--notify-on", "failure"}, "--notify-on 要与 --notify 一起用"},
        {{"--notify", (work / "robots.txt").string(), "--notify-on", "sometimes"},
            "--notify-on 只能是 failure 或 always，不是“sometimes”"},
        {{"--notify", (work / "missing.txt").string()},
            "--notify：无法读取文件“" + (work / "missing.txt").string() + "”"},
        {{"--notify", work.string()}, "--notify：“" + work.string() + "”是文件夹，不是文件"},
        {{"--notify", (work / "bad.txt").string()},
            "--notify：文件“" + (work / "bad.txt").string() + "”第1行多于两个词（应为：地址，或者 地址 密钥）"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments {"--city", "北京", "--keyword", "会计", "--pages", "1"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ChildOutcome o = Run(arguments);
        EXPECT_EQ(o.code, kExitBadArguments) << c.error;
        EXPECT_EQ(o.errors.rfind("quillmarsh: " + c.error + "\n", 0), 0u) << o.errors;
        EXPECT_EQ(o.errors.find("TOKEN1"), std::string::npos);
    }
    EXPECT_TRUE(Searches().empty());
    EXPECT_TRUE(FilesIn(program).empty());
}

// The program file itself, as cron or Task Scheduler starts it.
TEST(CommandLineProgram, AnswersHelpAndBadArgumentsWithoutADisplay)
{
    ChildOptions options;
    options.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    ChildOutcome o = testing_support::RunChild(QUILLMARSH_PROGRAM, {"--help"}, std::chrono::seconds(60), options);
    EXPECT_EQ(o.code, kExitWhole) << o.errors;
    EXPECT_EQ(o.output.rfind("用法：quillmarsh", 0), 0u) << o.output;
    o = testing_support::RunChild(
        QUILLMARSH_PROGRAM, {"--city", "北京", "--keyword", "会计", "--pages", "0"}, std::chrono::seconds(60), options);
    EXPECT_EQ(o.code, kExitBadArguments) << o.errors;
    EXPECT_EQ(o.errors.rfind("quillmarsh: 页数“0”", 0), 0u) << o.errors;
}

// The window toolkit's own options leave the program the window; anything else is the command line.
TEST(CommandLineReading, WhichArgumentsMakeTheCommandLine)
{
    struct Case {
        std::vector<const char*> arguments;
        bool commandLine;
    };
    const Case cases[] = {
        {{}, false},
        {{"-platform", "offscreen"}, false},
        {{"--platform", "offscreen:configfile=x.json"}, false},
        {{"-style=fusion", "-reverse", "-widgetcount"}, false},
        {{"-platform"}, false},
        {{"--help"}, true},
        {{"-h"}, true},
        {{"-platform", "offscreen", "--city", "北京"}, true},
        {{"--"}, true},
        // Without an option of the program's own (a file dropped on it) it is the window.
        {{"北京"}, false},
        {{"简历.txt", "更多.txt"}, false},
        {{""}, false},
        {{"-"}, false},
        {{"-platform", "offscreen", "简历.txt"}, false},
        // An option among other words: the command line, which refuses them.
        {{"北京", "--city", "北京"}, true},
        {{"简历.txt", "-h"}, true},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv {const_cast<char*>("quillmarsh")};
        for (const char* a : c.arguments)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        EXPECT_EQ(IsCommandLine(static_cast<int>(argv.size()) - 1, argv.data()), c.commandLine)
            << (c.arguments.empty() ? "(none)" : c.arguments.front());
    }
}

// A searches file as Windows editors save it: UTF-8 with or without its mark, UTF-16 with its
// mark, or GBK (the system's code page); CR LF or LF; blanks of either width.
TEST(CommandLineReading, SearchesFileInEveryEncoding)
{
    const std::string utf8 = "# 每日\r\n北京 会计 2\r\n\r\n上海\u3000销售\t１０ 兼职\r\n";
    const std::pair<const char*, std::string> files[] = {
        {"UTF-8", utf8},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-16 with its mark", Utf16Le("\uFEFF" + utf8)},
        {"GBK", GbkFromUtf8(utf8)},
        {"LF only", "北京 会计 2\n上海 销售 10 兼职"},
    };
    for (const auto& [name, bytes] : files) {
        const SearchesFile file = ReadSearches(bytes);
        EXPECT_TRUE(file.error.isEmpty()) << name << ": " << file.error.toStdString();
        ASSERT_EQ(file.searches.size(), 2u) << name;
        EXPECT_EQ(file.searches[0].Label().toStdString(), "北京 会计 2") << name;
        EXPECT_EQ(file.searches[0].kind, ResumeKind::FullTime);
        EXPECT_EQ(file.searches[1].Label().toStdString(), "上海 销售 10 兼职") << name;
        EXPECT_EQ(file.searches[1].kind, ResumeKind::PartTime);
    }
}

// Windows gives a program its command line as one text; the console program splits it as the
// C runtime does, then decides between the window and the command line as the program does.
TEST(CommandLineReading, WindowsCommandLineSplitAsTheRuntimeSplitsIt)
{
    const struct {
        std::wstring line;
        std::vector<std::wstring> arguments;
        bool commandLine;
    } cases[] = {
        {L"quillmarsh", {}, false},
        {L"quillmarsh   ", {}, false},
        {L"quillmarsh.com --city 北京\t--pages 2", {L"--city", L"北京", L"--pages", L"2"}, true},
        {L"\"C:\\Program Files\\Q\\quillmarsh.com\" \"D:\\简历 文件\\a.txt\"", {L"D:\\简历 文件\\a.txt"}, false},
        {L"q -platform offscreen a.txt", {L"-platform", L"offscreen", L"a.txt"}, false},
        {L"q a\\\\b\\", {L"a\\\\b\\"}, false},                      // backslashes before no quote: as they are
        {L"q \"a\\\"b\"", {L"a\"b"}, false},                        // an odd number before a quote: a quote
        {L"q a\\\\\"b c\"", {L"a\\b c"}, false},                    // an even number: half, and the quote delimits
        {L"q \"a\"\"b\" c", {L"a\"b", L"c"}, false},                // "" inside quotes: a quote
        {L"q \"\" x", {L"", L"x"}, false},                          // an empty argument
        {L"q --keyword=\"C# 开发\"", {L"--keyword=C# 开发"}, true}, // quotes inside a word
        {L"q \"-h\"", {L"-h"}, true},
    };
    for (const auto& c : cases) {
        const std::vector<std::wstring> arguments = SplitWindowsCommandLine(std::wstring_view(c.line));
        EXPECT_EQ(arguments, c.arguments) << std::string(c.line.begin(), c.line.end());
        EXPECT_EQ(HasProgramOption(arguments), c.commandLine) << std::string(c.line.begin(), c.line.end());
    }
}

// A searches file made of files joined into one (cmd's `type a.txt b.txt`, `cat`): a byte-order
// mark at the start of any line is nothing, and each part is read in its own encoding. A line may
// end in a comment, a "#" after a blank; a "#" inside a word is the word's.
TEST(CommandLineReading, SearchesFileOfJoinedFilesAndComments)
{
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> labels;
    } cases[] = {
        {"UTF-8 files with marks", bom + "北京 会计 2\r\n" + bom + "上海 销售 1 兼职\r\n",
            {"北京 会计 2", "上海 销售 1 兼职"}},
        {"a GBK file, then a UTF-8 one with its mark",
            GbkFromUtf8("北京 会计 2\r\n") + bom + "武汉 出纳 3\r\n长沙 前台 1\r\n",
            {"北京 会计 2", "武汉 出纳 3", "长沙 前台 1"}},
        {"a UTF-8 file with its mark, then a GBK one", bom + "北京 会计 2\n" + GbkFromUtf8("武汉 出纳 3\n"),
            {"北京 会计 2", "武汉 出纳 3"}},
        {"a mark on a comment line", bom + "# 早上\n" + bom + "#晚上\n北京 会计 1\n", {"北京 会计 1"}},
        {"comments after a search", "北京 会计 2 # 每天\n上海 销售 1 兼职\t#周末\n武汉 出纳 3\u3000# 全角空格后\n",
            {"北京 会计 2", "上海 销售 1 兼职", "武汉 出纳 3"}},
        {"a # inside a word", "北京 C# 2\n上海 C#开发 1 # 注释 # 还是注释\n", {"北京 C# 2", "上海 C#开发 1"}},
        {"UTF-16 files joined", Utf16Le("\uFEFF北京 会计 2\r\n\uFEFF上海 销售 1\r\n"), {"北京 会计 2", "上海 销售 1"}},
    };
    for (const auto& c : cases) {
        const SearchesFile file = ReadSearches(c.bytes);
        EXPECT_TRUE(file.error.isEmpty()) << c.name << ": " << file.error.toStdString();
        std::vector<std::string> labels;
        for (const Search& search : file.searches)
            labels.push_back(search.Label().toStdString());
        EXPECT_EQ(labels, c.labels) << c.name;
    }
}

TEST(CommandLineReading, ALineThatIsNoSearchIsNamedByItsNumber)
{
    const std::pair<std::string, std::string> cases[] = {
        {"北京 会计 2\n北京 会计\n", "第2行不是搜索：“北京 会计”"},
        {"北京 会计 2 全职\n", "第1行不是搜索"},
        {"北京 会计 2 兼职 多\n", "第1行不是搜索"},
        {"\n\n深圳 会计 2\n", "第3行：未知的城市“深圳”"},
        {"北京 会计 0\n", "第1行：页数“0”"},
        {"北京 会计 #2\n", "第1行不是搜索：“北京 会计 #2”"},
        {"北京 会计 2#\n", "第1行：页数“2#”"},
        {"北京 会计 2\n上海 한국어 1\n", "第2行：关键词里有网站的编码（GBK）表示不了的字符：“한”、“국”、“어”"},
        {"北京 😀😀𠮷 1\n", "第1行：关键词里有网站的编码（GBK）表示不了的字符：“😀”、“𠮷”"},
        {"# 北京 会计 2\n", "文件里没有搜索"},
        {"", "文件里没有搜索"},
    };
    for (const auto& [bytes, error] : cases) {
        const SearchesFile file = ReadSearches(bytes);
        EXPECT_NE(file.error.toStdString().find(error), std::string::npos)
            << bytes << " -> " << file.error.toStdString();
    }
}

} // namespace

int main(int argc, char** argv)
{
    gSelf = fs::absolute(argv[0]).string(); // the children may start elsewhere
    if (argc >= 4 && (std::strcmp(argv[1], "--child") == 0 || std::strcmp(argv[1], "--window-child") == 0))
        Child(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
