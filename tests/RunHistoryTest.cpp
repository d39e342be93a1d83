#include "collect/RunHistory.h"

#include "SampleSite.h"
#include "base/SystemFiles.h"
#include "collect/CollectResumes.h"
#include "collect/CollectionState.h"
#include "collect/ResumeExport.h"
#include "support/Files.h"
#include "support/Gbk.h"
#include "support/MemoryControls.h"
#include "support/Pages.h"
#include "text/NativePath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include "support/ChildProcess.h"
#endif

using namespace quillmarsh;
using testing_support::MemoryControls;
namespace fs = std::filesystem;

namespace {

const std::string kHead
    = "\xEF\xBB\xBF开始时间,结束时间,方式,类别,城市,关键词,页数,取回页数,未取回页数,列出简历,新简历,"
      "已下载过,跳过重复,下载,未能保存,结果,退出状态\r\n";

// A moment of the machine's local time.
std::chrono::system_clock::time_point Local(int hour, int minute, int second)
{
    std::tm tm {};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 13;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

HistoryEntry Entry(std::string keyword, std::string result = G("   采集简历完成共采集0份简历！"))
{
    HistoryEntry entry;
    entry.started = Local(6, 0, 1);
    entry.ended = Local(6, 2, 30);
    entry.keyword = std::move(keyword);
    entry.result = std::move(result);
    return entry;
}

} // namespace

TEST(HistoryLine, OneRunAsALineOfCells)
{
    RunRecord run {
        "bj", G("会计"), {}, RunEnd::PagesMissing, false, G("   采集简历完成共采集150份简历！(1页未能取回)")};
    run.started = Local(6, 0, 1);
    run.ended = Local(6, 2, 30);
    run.pagesAsked = 6;
    run.pagesFetched = 5;
    run.pagesFailed = 1;
    run.listed = 150;
    run.repeats = 3;
    RunRecord onlyNew = run;
    onlyNew.onlyNew = true;
    onlyNew.listed = 12;
    onlyNew.downloadedBefore = 138;
    onlyNew.city = "";

    HistoryEntry window = HistoryOfRun(ResumeKind::FullTime, run);
    HistoryEntry commandLine = HistoryOfRun(ResumeKind::PartTime, run);
    commandLine.commandLine = true;
    AddDownload(commandLine, ExportOutcome {147, 3, 5, 142});
    commandLine.exitStatus = 1;
    HistoryEntry downloadOnly = Entry(G("出纳"), "");
    AddDownload(downloadOnly, ExportOutcome {90, 0, 81, 9}, G("   下载简历完成,共下载了90份简历！(新简历81份)"));
    HistoryEntry onlyNewRun = HistoryOfRun(ResumeKind::FullTime, onlyNew);

    struct Case {
        const char* name;
        HistoryEntry entry;
        std::string line;
    } cases[] = {
        {"a window's run", window,
            "2026-12-13 06:00:01,2026-12-13 06:02:30,窗口,全职,北京,会计,6,5,1,150,,,3,,,"
            "采集简历完成共采集150份简历！(1页未能取回),\r\n"},
        {"a command line's run with its download", commandLine,
            "2026-12-13 06:00:01,2026-12-13 06:02:30,命令行,兼职,北京,会计,6,5,1,150,5,142,3,147,3,"
            "采集简历完成共采集150份简历！(1页未能取回),1\r\n"},
        {"a download alone", downloadOnly,
            "2026-12-13 06:00:01,2026-12-13 06:02:30,窗口,全职,,出纳,,,,,81,9,,90,0,"
            "\"下载简历完成,共下载了90份简历！(新简历81份)\",\r\n"},
        {"only new resumes listed", onlyNewRun,
            "2026-12-13 06:00:01,2026-12-13 06:02:30,窗口,全职,,会计,6,5,1,12,12,138,3,,,"
            "采集简历完成共采集150份简历！(1页未能取回),\r\n"},
        {"quotes and commas in a keyword", Entry(G("会计,\"出纳\""), G("完成")),
            "2026-12-13 06:00:01,2026-12-13 06:02:30,窗口,全职,,\"会计,\"\"出纳\"\"\",,,,,,,,,,完成,\r\n"},
        {"a keyword a spreadsheet would take for a formula", Entry("=1+2", "-"),
            "2026-12-13 06:00:01,2026-12-13 06:02:30,窗口,全职,,'=1+2,,,,,,,,,,'-,\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryLine(c.entry), c.line) << c.name;
    EXPECT_EQ(HistoryHead(), kHead);
}

class HistoryFileTest : public FolderTest {
protected:
    fs::path File() const { return HistoryFile(dir); }
};

TEST_F(HistoryFileTest, HeaderOnceThenEveryLineWholeAndReadBack)
{
    EXPECT_EQ(File(), dir / PathFromUtf8("运行记录.csv"));
    HistoryEntry first = Entry(G("会计,出纳"), G("   采集中断,网站要求验证(第2页),共采集30份简历！"));
    first.commandLine = true;
    first.city = "上海";
    first.exitStatus = 2;
    HistoryEntry second = Entry(G("出纳"));
    ASSERT_EQ(WriteHistory(File(), first), HistoryWrite::Written);
    ASSERT_EQ(WriteHistory(File(), second), HistoryWrite::Written);
    EXPECT_EQ(ReadFile(File()), kHead + HistoryLine(first) + HistoryLine(second));

    const std::vector<HistoryRow> rows = ReadHistoryFile(File());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ended, "2026-12-13 06:02:30");
    EXPECT_TRUE(rows[0].commandLine);
    EXPECT_EQ(rows[0].kind, "全职");
    EXPECT_EQ(rows[0].city, "上海");
    EXPECT_EQ(rows[0].keyword, "会计,出纳");
    EXPECT_EQ(rows[0].result, "采集中断,网站要求验证(第2页),共采集30份简历！");
    EXPECT_EQ(rows[0].exitStatus, 2);
    EXPECT_FALSE(rows[1].commandLine);
    EXPECT_EQ(rows[1].exitStatus, std::nullopt);

    // An empty file (emptied by hand) gets its header again.
    std::ofstream(File(), std::ios::trunc).close();
    ASSERT_EQ(WriteHistory(File(), second), HistoryWrite::Written);
    EXPECT_EQ(ReadFile(File()), kHead + HistoryLine(second));
}

TEST_F(HistoryFileTest, NoFolderToWriteIn)
{
    const fs::path file = HistoryFile(dir / "gone");
    EXPECT_EQ(WriteHistory(file, Entry("x")), HistoryWrite::Failed);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(HistoryFailedText(HistoryWrite::Failed, "/d/h.csv"),
        G("   运行记录未能写入：") + FolderText("/d/h.csv") + G("！"));
    EXPECT_EQ(HistoryFailedText(HistoryWrite::Held, "/d/h.csv"),
        G("   运行记录未能写入,文件正被其他程序使用：") + FolderText("/d/h.csv") + G("！"));
    EXPECT_EQ(HistoryFailedText(HistoryWrite::Written, "/d/h.csv"), "");
}

namespace {

// Runs the history child beside this program with `arguments` (ASCII): its exit code.
int RunHistoryChild(const std::vector<std::string>& arguments)
{
#ifdef _WIN32
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + (fs::path(self).parent_path() / QUILLMARSH_HISTORY_CHILD).wstring() + L"\"";
    for (const std::string& argument : arguments)
        command += L" \"" + std::wstring(argument.begin(), argument.end()) + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
#else
    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / QUILLMARSH_HISTORY_CHILD;
    const testing_support::ChildOutcome outcome = testing_support::RunChild(beside.string(), arguments);
    return outcome.exited ? outcome.code : -1;
#endif
}

} // namespace

// Two programs append to one history at once (a scheduled run while the window's runs end): the
// header is there once, and every line of both is there whole.
TEST_F(HistoryFileTest, TwoProgramsAtOnce)
{
    constexpr int kLines = 150;
    const fs::path go = dir / "go";
    int childCode = -1;
    std::thread child([&] { childCode = RunHistoryChild({dir.string(), std::to_string(kLines), "b", go.string()}); });
    std::ofstream(go).close();
    for (int i = 0; i < kLines; ++i) {
        HistoryEntry entry = Entry("a" + std::to_string(i), std::string(300, 'y'));
        ASSERT_EQ(WriteHistory(File(), entry, {200, std::chrono::milliseconds(5)}), HistoryWrite::Written);
    }
    child.join();
    ASSERT_EQ(childCode, 0);

    const std::string bytes = ReadFile(File());
    ASSERT_EQ(bytes.substr(0, kHead.size()), kHead);
    EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 1), std::string::npos);
    const std::vector<HistoryRow> rows = ReadHistory(bytes);
    std::set<std::string> keywords;
    for (const HistoryRow& row : rows) {
        EXPECT_EQ(row.result, std::string(300, row.commandLine ? 'x' : 'y'));
        keywords.insert(row.keyword);
    }
    std::set<std::string> expected;
    for (int i = 0; i < kLines; ++i)
        expected.insert({"a" + std::to_string(i), "b" + std::to_string(i)});
    EXPECT_EQ(keywords, expected);
    EXPECT_EQ(rows.size(), 2u * kLines);
}

// While another program holds the history (Excel has it open; on Linux a lock another process
// holds stands for it), a line is tried again, and given up only when the program keeps it
// throughout; nothing of it is written then.
TEST_F(HistoryFileTest, HeldByAnotherProgram)
{
    ASSERT_EQ(WriteHistory(File(), Entry("before")), HistoryWrite::Written);
    const std::string before = ReadFile(File());
#ifdef _WIN32
    // Excel's way: open without sharing writes.
    HANDLE held = CreateFileW(
        File().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto release = [held] { CloseHandle(held); };
#else
    const fs::path ready = dir / "ready";
    // util-linux's flock takes the lock, says so with a file, and keeps it a while.
    std::thread holder([&] {
        testing_support::RunChild("/usr/bin/flock",
            {File().string(), "-c", "touch '" + ready.string() + "'; sleep 1.5"}, std::chrono::seconds(30));
    });
    for (int i = 0; i < 5000 && !fs::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto release = [&holder] { holder.join(); };
    if (!fs::exists(ready)) {
        release();
        FAIL() << "flock did not take the lock";
    }
#endif
    EXPECT_EQ(WriteHistory(File(), Entry("given up"), {3, std::chrono::milliseconds(20)}), HistoryWrite::Held);
    EXPECT_EQ(ReadFile(File()), before);

    // Let go while the line is tried again: it is written.
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        release();
    });
    EXPECT_EQ(WriteHistory(File(), Entry("later"), {200, std::chrono::milliseconds(50)}), HistoryWrite::Written);
    letGo.join();
    EXPECT_EQ(ReadFile(File()), before + HistoryLine(Entry("later")));
}

TEST(ReadHistory, FindsColumnsByNameAndSkipsWhatIsNoWholeLine)
{
    const std::string head = kHead;
    const std::string line = "a,2026-12-13 07:00:00,命令行,全职,北京,会计,1,1,0,1,,,,1,0,完成,1\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> keywords;
    } cases[] = {
        {"empty", "", {}},
        {"only the header", head, {}},
        {"a line", head + line, {"会计"}},
        {"a last line still being written", head + line + "b,2026-12-13 07:00:00,命令行,全职,北京,出纳,1", {"会计"}},
        {"a line of fewer cells", head + "a,b,c\r\n" + line, {"会计"}},
        {"a quoted line break", head + "a,b,窗口,全职,北京,\"会\r\n计\",1,1,0,1,,,,1,0,\"x,\"\"y\"\"\",\r\n",
            {"会\r\n计"}},
        {"a guarded formula", head + "a,b,窗口,全职,北京,'=1,1,1,0,1,,,,1,0,x,\r\n", {"=1"}},
        {"columns reordered, LF only", "关键词,退出状态,结果,方式\n出纳,2,中断,命令行\n", {"出纳"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> keywords;
        for (const HistoryRow& row : ReadHistory(c.bytes))
            keywords.push_back(row.keyword);
        EXPECT_EQ(keywords, c.keywords) << c.name;
    }
    const std::vector<HistoryRow> reordered = ReadHistory("关键词,退出状态,结果,方式\n出纳,2,中断,命令行\n");
    ASSERT_EQ(reordered.size(), 1u);
    EXPECT_EQ(reordered[0].exitStatus, 2);
    EXPECT_EQ(reordered[0].result, "中断");
    EXPECT_TRUE(reordered[0].commandLine);
    EXPECT_EQ(
        ReadHistory(head + "a,b,窗口,全职,北京,x,1,1,0,1,,,,1,0,x,99999999999\r\n").at(0).exitStatus, std::nullopt);
}

// A collection run tells how it ended, with what the history counts, as it ends.
TEST(RunEnded, ToldWithThePagesAndRowsOfTheRun)
{
    sample::Server site;
    ASSERT_TRUE(site.Start());
    struct Case {
        const char* name;
        std::string page2;
        std::int64_t fetched;
        int listed;
        RunEnd end;
        std::int64_t missing; // asked and not got: never a page the search's end left unasked
    } cases[] = {
        {"every page", "", 3, 90, RunEnd::Whole, 0},
        {"a page that cannot be got", " ", 2, 60, RunEnd::PagesMissing, 1},
        {"a page the patterns no longer fit", "<html><body>nothing today</body></html>", 1, 30, RunEnd::EndedEarly, 1},
        {"the search's last page", fixture::NothingFoundPage(), 2, 30, RunEnd::Whole, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.SetOverride([&c](const sample::Request& r) -> std::optional<std::string> {
            if (!c.page2.empty() && r.target.find("pn2") != std::string::npos)
                return c.page2;
            return std::nullopt;
        });
        MemoryControls controls;
        controls.SetSelectedIndex("组合框_城市", 2);
        controls.SetText("编辑框_采集页数", "3");
        controls.SetText("编辑框_职位", G("会计"));
        CollectionState state;
        std::mutex mutex;
        std::vector<RunRecord> told;
        state.SetRunEnded([&](ResumeKind kind, const RunRecord& record) {
            EXPECT_EQ(kind, ResumeKind::FullTime);
            std::lock_guard lock(mutex);
            told.push_back(record);
        });
        const auto before = std::chrono::system_clock::now();
        CollectResumes(ResumeKind::FullTime, controls, state, site.Domain());
        ASSERT_EQ(told.size(), 1u);
        const RunRecord& run = told.front();
        EXPECT_EQ(run.end, c.end);
        EXPECT_EQ(run.pagesAsked, 3);
        EXPECT_EQ(run.pagesFetched, c.fetched);
        EXPECT_EQ(run.listed, c.listed);
        EXPECT_EQ(run.endText, controls.Pane(1));
        EXPECT_LE(before, run.started);
        EXPECT_LE(run.started, run.ended);
        EXPECT_LE(run.ended, std::chrono::system_clock::now());
        const HistoryEntry entry = HistoryOfRun(ResumeKind::FullTime, run);
        EXPECT_EQ(entry.city, "北京");
        EXPECT_EQ(entry.missing, c.missing);
        EXPECT_EQ(run.pagesFailed, c.missing);
    }
}
