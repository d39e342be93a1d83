/*
 * Tests the run history: turning a run or download into one CSV line, appending lines to the
 * history file and reading them back, and reporting how a collection run ended. HistoryOfRun and
 * AddDownload build a HistoryEntry, HistoryLine formats it, and WriteHistory appends it.
 * WriteHistory writes the header only when the file holds nothing else, and it follows the column
 * order and encoding of a file someone has edited. ReadHistory, ReadHistoryFile and
 * ReadHistoryTail parse lines back by header name. Other tests cover two processes appending at
 * once, a file held by another program, and the RunRecord a real collection run reports.
 */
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

// The header HistoryHead must produce: a three-byte UTF-8 byte-order mark, seventeen column names
// and CRLF; kHead.substr(3) is the same header without the mark.
const std::string kHead
    = "\xEF\xBB\xBF开始时间,结束时间,方式,类别,城市,关键词,页数,取回页数,未取回页数,列出简历,新简历,"
      "已下载过,跳过重复,下载,未能保存,结果,退出状态\r\n";

// A moment of the machine's local time.
std::chrono::system_clock::time_point Local(int hour, int minute, int second)
{
    // Builds a local wall-clock moment, so the expected lines print 06:00:01 whatever the
    // machine's zone; tm_mon counts from zero, so 11 is the twelfth month, and tm_isdst -1 lets
    // mktime decide daylight saving.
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

// A bare entry with fixed start and end and every count left at its default, so those cells come
// out empty; the default result's leading spaces never reach the line.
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
    // City code "bj" is written out as 北京; 6 pages asked, 5 fetched and 1 failed fill the three
    // page cells in that order.
    RunRecord run {
        "bj", G("会计"), {}, RunEnd::PagesMissing, false, G("   采集简历完成共采集150份简历！(1页未能取回)")};
    run.started = Local(6, 0, 1);
    run.ended = Local(6, 2, 30);
    run.pagesAsked = 6;
    run.pagesFetched = 5;
    run.pagesFailed = 1;
    run.listed = 150;
    run.repeats = 3;
    // Listing only new resumes puts listed (12) in both the listed and new cells and
    // downloadedBefore (138) in the downloaded-before cell; the empty city leaves its cell empty.
    RunRecord onlyNew = run;
    onlyNew.onlyNew = true;
    onlyNew.listed = 12;
    onlyNew.downloadedBefore = 138;
    onlyNew.city = "";

    // FullTime is written 全职 and PartTime 兼职; a window's run leaves the exit-status cell empty,
    // while the command line's run writes 命令行 and its exit status 1 as the last cell.
    HistoryEntry window = HistoryOfRun(ResumeKind::FullTime, run);
    HistoryEntry commandLine = HistoryOfRun(ResumeKind::PartTime, run);
    commandLine.commandLine = true;
    // The outcome's four numbers land as 147 downloaded, 3 not saved, 5 new, 142 downloaded
    // before; given no text, the result stays the run's text even with 3 unsaved.
    AddDownload(commandLine, ExportOutcome {147, 3, 5, 142});
    commandLine.exitStatus = 1;
    // A download with no run: the page, listed and repeat cells stay empty, and the download's
    // text becomes the result, quoted because it holds a comma.
    HistoryEntry downloadOnly = Entry(G("出纳"), "");
    AddDownload(downloadOnly, ExportOutcome {90, 0, 81, 9}, G("   下载简历完成,共下载了90份简历！(新简历81份)"));
    HistoryEntry onlyNewRun = HistoryOfRun(ResumeKind::FullTime, onlyNew);
    // The download's text, when it could not save every file, is the line's result.
    HistoryEntry failedDownload = HistoryOfRun(ResumeKind::FullTime, run);
    AddDownload(
        failedDownload, ExportOutcome {147, 3, 150, 0}, G("   下载简历完成,共下载了147份简历,3份未能保存到D:\\下载！"));
    // With nothing unsaved, the download's text is passed but the run's text remains the result.
    HistoryEntry wholeDownload = HistoryOfRun(ResumeKind::FullTime, run);
    AddDownload(wholeDownload, ExportOutcome {150, 0, 150, 0}, G("   下载简历完成,共下载了150份简历！"));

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
        {"a download that could not save every file", failedDownload,
            "2026-12-13 06:00:01,2026-12-13 06:02:30,窗口,全职,北京,会计,6,5,1,150,150,0,3,147,3,"
            "\"下载简历完成,共下载了147份简历,3份未能保存到D:\\下载！\",\r\n"},
        {"a whole download keeps the run's text", wholeDownload,
            "2026-12-13 06:00:01,2026-12-13 06:02:30,窗口,全职,北京,会计,6,5,1,150,150,0,3,150,0,"
            "采集简历完成共采集150份简历！(1页未能取回),\r\n"},
        {"only new resumes listed", onlyNewRun,
            "2026-12-13 06:00:01,2026-12-13 06:02:30,窗口,全职,,会计,6,5,1,12,12,138,3,,,"
            "采集简历完成共采集150份简历！(1页未能取回),\r\n"},
        {"quotes and commas in a keyword", Entry(G("会计,\"出纳\""), G("完成")),
            "2026-12-13 06:00:01,2026-12-13 06:02:30,窗口,全职,,\"会计,\"\"出纳\"\"\",,,,,,,,,,完成,\r\n"},
        {"a keyword a spreadsheet would take for a formula", Entry("=1+2", "-"),
            "2026-12-13 06:00:01,2026-12-13 06:02:30,窗口,全职,,'=1+2,,,,,,,,,,'-,\r\n"},
    };
    // Each expected line drops the result's leading spaces and quotes any cell holding a comma or
    // quote, doubling inner quotes; a cell starting with = or - gets a leading apostrophe.
    for (const Case& c : cases)
        EXPECT_EQ(HistoryLine(c.entry), c.line) << c.name;
    EXPECT_EQ(HistoryHead(), kHead);
}

class HistoryFileTest : public FolderTest {
protected:
    // The history file inside the fixture's folder; the next test pins its name as 运行记录.csv.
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
    // The first write creates the file with the header; the second adds only its line.
    ASSERT_EQ(WriteHistory(File(), first), HistoryWrite::Written);
    ASSERT_EQ(WriteHistory(File(), second), HistoryWrite::Written);
    EXPECT_EQ(ReadFile(File()), kHead + HistoryLine(first) + HistoryLine(second));

    // Reading back gives times as text, the method as a commandLine flag and the exit status as an
    // optional; a keyword with a comma comes back whole, and the result without its leading
    // spaces.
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
    // A window's entry has no exit status, so it reads back as nullopt.
    EXPECT_EQ(rows[1].exitStatus, std::nullopt);

    // A file emptied by hand gets its header again: one with nothing at all, one an editor saved
    // with its byte-order mark or blank lines. What it held stays, and the line reads back.
    const std::pair<std::string, std::string> emptied[] = {
        {"", kHead},
        {"\xEF\xBB\xBF", kHead},
        {"\xEF\xBB\xBF\r\n", "\xEF\xBB\xBF\r\n" + kHead.substr(3)},
        {"\r\n\r\n", "\r\n\r\n" + kHead.substr(3)},
    };
    // A file holding only a byte-order mark or blank lines counts as empty: a bare mark is not
    // doubled, and blank lines are kept with the header written after them without its mark. The
    // entries go in reverse order to show that each line is appended after the last.
    for (const auto& [before, head] : emptied) {
        std::ofstream(File(), std::ios::binary | std::ios::trunc) << before;
        ASSERT_EQ(WriteHistory(File(), second), HistoryWrite::Written);
        ASSERT_EQ(WriteHistory(File(), first), HistoryWrite::Written);
        EXPECT_EQ(ReadFile(File()), head + HistoryLine(second) + HistoryLine(first)) << before.size();
        const std::vector<HistoryRow> again = ReadHistoryFile(File());
        ASSERT_EQ(again.size(), 2u) << before.size();
        EXPECT_EQ(again[1].keyword, "会计,出纳") << before.size();
    }
}

// A history a person has edited keeps its shape when a line is added: the line starts on a line of
// its own, goes in the header's order found by name, and in the file's own encoding; the header and
// every line before stay as they were, and the new line reads back.
TEST_F(HistoryFileTest, AHandEditedHistoryKeepsItsShape)
{
    HistoryEntry entry = Entry(G("出纳"), G("完成"));
    entry.commandLine = true;
    entry.exitStatus = 1;
    const std::string line = HistoryLine(entry);
    // An existing line with no trailing CRLF, reused in the cases below.
    const std::string old = "2026-12-12 06:00:01,2026-12-12 06:02:30,命令行,全职,北京,会计,1,1,0,1,,,,1,0,好,0";
    struct Case {
        const char* name;
        std::string before;
        std::string added;
        std::string result = "完成";
    } cases[] = {
        {"as this program writes it", kHead + old + "\r\n", line},
        {"its last line break taken out", kHead + old, "\r\n" + line},
        {"columns moved and one added, one taken out",
            "\xEF\xBB\xBF关键词,备注,退出状态,结束时间,方式,结果\r\n会计,x,0,a,命令行,好\r\n",
            "出纳,,1,2026-12-13 06:02:30,命令行,完成\r\n"},
        {"saved back as GBK without a byte-order mark", G(kHead.substr(3) + old + "\r\n"), G(line)},
        {"columns moved, a line break in the result", "结果,退出状态,开始时间\r\n好,0,a\r\n",
            "\"城市不对:北\n京\",1,2026-12-13 06:00:01\r\n", "城市不对:北\n京"},
    };
    // Each case sets its own result, so the expected added line and the read-back result agree.
    for (const Case& c : cases) {
        std::ofstream(File(), std::ios::binary | std::ios::trunc) << c.before;
        entry.result = G(c.result);
        ASSERT_EQ(WriteHistory(File(), entry), HistoryWrite::Written) << c.name;
        EXPECT_EQ(ReadFile(File()), c.before + c.added) << c.name;
        const std::vector<HistoryRow> rows = ReadHistoryFile(File());
        ASSERT_EQ(rows.size(), 2u) << c.name;
        // Only files whose header has a keyword column are checked for keywords; the last case has
        // none.
        if (c.before.find("关键词") != std::string::npos) {
            EXPECT_EQ(rows[0].keyword, "会计") << c.name;
            EXPECT_EQ(rows[1].keyword, "出纳") << c.name;
        }
        // The added line must read back in every layout, including the moved-columns cases, where
        // the exit status and result are found by header name.
        EXPECT_EQ(rows[1].exitStatus, 1) << c.name;
        EXPECT_EQ(rows[1].result, c.result) << c.name;
    }
}

// Only the tail of a long history is read: its last lines with the header's columns.
// A header after blank lines (a file that was emptied in an editor) is found all the same.
TEST_F(HistoryFileTest, TheTailOfALongHistory)
{
    // Checked once with a normal header and once with the header after a blank line.
    for (const std::string& head : {kHead, "\xEF\xBB\xBF\r\n" + kHead.substr(3)}) {
        std::string bytes = head;
        for (int i = 0; i < 2000; ++i)
            bytes += HistoryLine(Entry(std::to_string(i)));
        std::ofstream(File(), std::ios::binary | std::ios::trunc) << bytes;
        // A 4096-byte limit yields only the last few dozen rows; they are still mapped through the
        // header at the top, and they are consecutive, so the first keyword is 2000 minus the row
        // count.
        const std::vector<HistoryRow> rows = ReadHistoryTail(File(), 4096);
        ASSERT_FALSE(rows.empty());
        EXPECT_LT(rows.size(), 100u);
        EXPECT_EQ(rows.back().keyword, "1999");
        EXPECT_EQ(rows.front().keyword, std::to_string(2000 - rows.size()));
        // With the default limit, all 2000 rows come back.
        EXPECT_EQ(ReadHistoryTail(File()).size(), 2000u);
    }
}

TEST_F(HistoryFileTest, NoFolderToWriteIn)
{
    // The folder "gone" is never created, so the write fails and leaves no file behind.
    const fs::path file = HistoryFile(dir / "gone");
    EXPECT_EQ(WriteHistory(file, Entry("x")), HistoryWrite::Failed);
    EXPECT_FALSE(fs::exists(file));
    // Failed and Held each get their own message around the folder text; Written gets the empty
    // string.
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
    // Runs the child binary that sits next to this test executable, with each argument quoted;
    // widening each byte to a wchar_t is why the arguments must be ASCII.
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + (fs::path(self).parent_path() / QUILLMARSH_HISTORY_CHILD).wstring() + L"\"";
    for (const std::string& argument : arguments)
        command += L" \"" + std::wstring(argument.begin(), argument.end()) + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    // A child that cannot be started counts as exit code -1.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
#else
    // The executable's own path comes from /proc/self/exe; a child that did not exit normally also
    // gives -1.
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
    // The child gets the folder, the line count, the keyword prefix "b" and the path of the go
    // file, which is created only after the child's thread starts.
    constexpr int kLines = 150;
    const fs::path go = dir / "go";
    int childCode = -1;
    std::thread child([&] { childCode = RunHistoryChild({dir.string(), std::to_string(kLines), "b", go.string()}); });
    std::ofstream(go).close();
    for (int i = 0; i < kLines; ++i) {
        // Results of 300 characters make each line long, so a torn or interleaved write would show
        // up as a bad result cell.
        HistoryEntry entry = Entry("a" + std::to_string(i), std::string(300, 'y'));
        // Each write is given retry settings, so it can keep trying while the other process holds
        // the file.
        ASSERT_EQ(WriteHistory(File(), entry, {200, std::chrono::milliseconds(5)}), HistoryWrite::Written);
    }
    child.join();
    ASSERT_EQ(childCode, 0);

    const std::string bytes = ReadFile(File());
    ASSERT_EQ(bytes.substr(0, kHead.size()), kHead);
    // No second byte-order mark after offset 0 means the header was written only once.
    EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 1), std::string::npos);
    const std::vector<HistoryRow> rows = ReadHistory(bytes);
    std::set<std::string> keywords;
    for (const HistoryRow& row : rows) {
        // The child's lines read back as command-line rows with results of 'x'; this process's
        // lines are window rows with 'y'.
        EXPECT_EQ(row.result, std::string(300, row.commandLine ? 'x' : 'y'));
        keywords.insert(row.keyword);
    }
    std::set<std::string> expected;
    for (int i = 0; i < kLines; ++i)
        expected.insert({"a" + std::to_string(i), "b" + std::to_string(i)});
    // The keyword set together with the row count of 300 proves that no line was lost or written
    // twice.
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
        // flock holds the lock for 1.5 s after touching the ready file; the loop below waits up to
        // about 5 s for that file.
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
    // Three tries 20 ms apart end well inside the hold, so the result is Held and the file is
    // unchanged.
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
    // The first cell "a" is not a time; reading does not check it.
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
        // A row of another length than the header is read by position.
        {"a line of fewer cells", head + "a,b,c,d,e,出纳\r\n" + line, {"出纳", "会计"}},
        {"a line with a cell added", head + line.substr(0, line.size() - 2) + ",备注\r\n", {"会计"}},
        {"a quote left open spoils only its line",
            head + "a,b,窗口,全职,北京,\"出纳,1,1,0,1,,,,1,0,x,\r\n" + line + "a,b,窗口,全职,北京,\"x,y\",1\r\n",
            {"出纳,1,1,0,1,,,,1,0,x,", "会计", "x,y"}},
        {"a quote left open in the last line", head + line + "a,b,窗口,全职,北京,\"出纳,1\r\n", {"会计", "出纳,1"}},
        {"GBK without a byte-order mark (a spreadsheet's save)", G(head.substr(3) + line), {"会计"}},
        {"a blank line", head + "\r\n" + line, {"会计"}},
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
    // An exit status too large to fit reads back as nullopt.
    EXPECT_EQ(
        ReadHistory(head + "a,b,窗口,全职,北京,x,1,1,0,1,,,,1,0,x,99999999999\r\n").at(0).exitStatus, std::nullopt);
}

// A collection run tells how it ended, with what the history counts, as it ends.
TEST(RunEnded, ToldWithThePagesAndRowsOfTheRun)
{
    // Page 2 is replaced only when a case gives text for it; a target containing "pn2" marks that
    // page.
    sample::Server site;
    ASSERT_TRUE(site.Start());
    struct Case {
        const char* name;
        std::string page2;
        std::int64_t fetched;
        int listed;
        RunEnd end;
        // A page that is still served counts as fetched: the nothing-found page makes 2 fetched
        // with 30 listed, so page 3 is never asked and nothing is missing.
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
        // City index 2 must come out as 北京 in the entry below.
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
        // The run's end text is what the controls show in status pane 1.
        EXPECT_EQ(run.endText, controls.Pane(1));
        EXPECT_LE(before, run.started);
        EXPECT_LE(run.started, run.ended);
        EXPECT_LE(run.ended, std::chrono::system_clock::now());
        const HistoryEntry entry = HistoryOfRun(ResumeKind::FullTime, run);
        EXPECT_EQ(entry.city, "北京");
        // The history's missing count equals the run's pagesFailed: 1 for an unfetchable page or a
        // page the patterns no longer fit, and 0 otherwise.
        EXPECT_EQ(entry.missing, c.missing);
        EXPECT_EQ(run.pagesFailed, c.missing);
    }
}
