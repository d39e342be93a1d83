// The window under load, offscreen: worker round trips (also 2,000 workers waiting at once), beside
// the same operations on the window's thread and a bare hand-off between two threads,
// collections of 100 and 1,000 pages from the sample site, exports of up to 100,000 rows beside
// a plain loop writing the same files, memory with 10,000 and 100,000 rows; and (--startup) the
// time from process start to the window shown, with the resident memory once idle; and
// (--startup-history MB) that start with a long run history beside one of a single line.
#include "BenchPages.h"
#include "LoopbackServer.h"

#include "SampleSite.h"
#include "collect/CollectResumes.h"
#include "collect/CollectionState.h"
#include "collect/DownloadFolder.h"
#include "collect/ListRows.h"
#include "collect/ResumeExport.h"
#include "collect/ResumeTable.h"
#include "collect/RunSettings.h"
#include "text/TextEncoding.h"
#include "ui/CityComboBox.h"
#include "ui/MainWindow.h"
#include "ui/Program.h"
#include "ui/StatusBar.h"
#include "ui/Text.h"
#include "ui/UiControls.h"
#include "web/HttpRequest.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillmarsh;
namespace fs = std::filesystem;

namespace {

MainWindow* gWindow = nullptr;
UiControls* gControls = nullptr;
CollectionState* gState = nullptr; // the runs' state, as the program has one

// Runs `f` on the window's thread and waits for it.
template <typename F> void OnWindow(F f) { QMetaObject::invokeMethod(gWindow, f, Qt::BlockingQueuedConnection); }

int ThreadCount()
{
    int threads = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

QString Pane(int pane)
{
    QString text;
    OnWindow([&] { text = gWindow->findChild<StatusBar*>(Name("状态条1"))->PaneText(pane); });
    return text;
}

void BM_WorkerSetAndGetCell(benchmark::State& state)
{
    const std::string list = "超级列表框_兼职";
    if (state.thread_index() == 0) {
        gControls->DeleteAllRows(list);
        for (int r = 0; r < 64; ++r)
            gControls->AppendRow(list);
    }
    const std::string text = GbkFromUtf8("王女士");
    int row = state.thread_index();
    for (auto _ : state) {
        gControls->SetCellText(list, row, 2 + state.thread_index(), text);
        benchmark::DoNotOptimize(gControls->GetCellText(list, row, 2 + state.thread_index()));
        row = (row + 4) % 64;
    }
    state.counters["round trips/s"]
        = benchmark::Counter(2.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorkerSetAndGetCell)->Threads(1)->Threads(4)->UseRealTime();

// The yardstick for the round trips: the same operations on the window's thread itself, where they
// run without the dispatcher. The difference is what carrying them over costs.
void BM_SetAndGetCellOnWindow(benchmark::State& state)
{
    const std::string list = "超级列表框_兼职";
    const std::string text = GbkFromUtf8("王女士");
    OnWindow([&] {
        gControls->DeleteAllRows(list);
        for (int r = 0; r < 64; ++r)
            gControls->AppendRow(list);
    });
    constexpr int kBatch = 10000;
    for (auto _ : state) {
        std::chrono::steady_clock::duration spent {};
        OnWindow([&] {
            const auto start = std::chrono::steady_clock::now();
            int row = 0;
            for (int k = 0; k < kBatch; ++k) {
                gControls->SetCellText(list, row, 2, text);
                benchmark::DoNotOptimize(gControls->GetCellText(list, row, 2));
                row = (row + 4) % 64;
            }
            spent = std::chrono::steady_clock::now() - start;
        });
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
    state.counters["operations/s"]
        = benchmark::Counter(2.0 * kBatch * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetAndGetCellOnWindow)->UseManualTime();

// The floor of any round trip between two threads on this machine: one thread hands a flag to the
// other and watches for it to come back, nothing else.
void BM_BareHandoff(benchmark::State& state)
{
    alignas(64) std::atomic<int> turn {0};
    std::atomic<bool> stop {false};
    std::thread other([&] {
        while (!stop.load(std::memory_order_relaxed))
            if (turn.load(std::memory_order_acquire) == 1)
                turn.store(0, std::memory_order_release);
    });
    for (auto _ : state) {
        turn.store(1, std::memory_order_release);
        while (turn.load(std::memory_order_acquire) != 0) { }
    }
    stop = true;
    other.join();
    state.counters["round trips/s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareHandoff)->UseRealTime();

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// 2,000 workers that all wait in control operations at once (12 each), served by the window's
// thread. The machine's load shows as CPU time: with every waiter woken for every answer it would
// be many times the wall time.
void BM_TwoThousandBlockedWorkers(benchmark::State& state)
{
    constexpr int kWorkers = 2000;
    const std::string list = "超级列表框_兼职";
    OnWindow([&] {
        gControls->DeleteAllRows(list);
        for (int r = 0; r < kWorkers; ++r)
            gControls->AppendRow(list);
    });
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable started;
        bool go = false;
        std::vector<std::thread> workers;
        workers.reserve(kWorkers);
        for (int t = 0; t < kWorkers; ++t)
            workers.emplace_back([&, t] {
                {
                    std::unique_lock lock(mutex);
                    started.wait(lock, [&go] { return go; });
                }
                for (int k = 0; k < 6; ++k) {
                    gControls->SetCellText(list, t, 2 + k, "x");
                    benchmark::DoNotOptimize(gControls->GetCellText(list, t, 2 + k));
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // every worker is waiting
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex);
            go = true;
        }
        started.notify_all();
        for (std::thread& t : workers)
            t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        wall += seconds;
        cpu += ProcessCpuSeconds() - cpuBefore;
    }
    state.counters["CPU s / wall s"] = cpu / wall;
    state.counters["operations/s"]
        = static_cast<double>(kWorkers * 12) * static_cast<double>(state.iterations()) / wall;
}
BENCHMARK(BM_TwoThousandBlockedWorkers)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Memory first, before larger benchmarks leave freed memory behind for it to reuse.
void BM_Memory10000Rows(benchmark::State& state)
{
    const std::string list = "超级列表框_兼职";
    const auto resumes
        = sample::ExpectedCells(ResumeKind::PartTime, sample::PageResumes(ResumeKind::PartTime, "wh", 1, "", "wh.x"));
    long grew = 0;
    for (auto _ : state) {
        OnWindow([&] { gControls->DeleteAllRows(list); });
        const long before = bench::CurrentRss();
        OnWindow([&] {
            for (int r = 0; r < 10000; ++r) {
                const auto& cells = resumes[static_cast<std::size_t>(r) % resumes.size()];
                gControls->AppendRow(list);
                gControls->SetCellText(list, r, 1, std::to_string(r + 1));
                for (std::size_t c = 0; c < cells.size(); ++c)
                    gControls->SetCellText(list, r, static_cast<int>(c) + 2, cells[c] + std::to_string(r));
            }
        });
        grew = bench::CurrentRss() - before;
    }
    state.counters["MB for 10000 rows"] = static_cast<double>(grew) / (1 << 20);
    state.counters["process MB"] = static_cast<double>(bench::CurrentRss()) / (1 << 20);
}
BENCHMARK(BM_Memory10000Rows)->Iterations(1)->Unit(benchmark::kMillisecond);

// Pages of 30 resumes through the real window, from the sample site on loopback: time, the most
// threads the process had, and its memory at the end.
void BM_CollectPages(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    sample::Server site;
    site.Start();
    std::atomic<long long> serverNanos {0};
    site.SetOverride([&serverNanos](const sample::Request& r) -> std::optional<std::string> {
        const auto start = std::chrono::steady_clock::now();
        ResumeKind kind;
        int page = 0;
        std::string keyword;
        sample::ParseSearchTarget(r.target, kind, page, keyword);
        const int last = sample::LastPage(kind, "wh", keyword);
        std::string body = sample::PageBytes(kind, "wh", (page - 1) % (last - 1) + 1, keyword, r.host);
        serverNanos
            += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        return body;
    });
    double pages = 0, seconds = 0, serverSeconds = 0;
    int threads = 0;
    for (auto _ : state) {
        serverNanos = 0;
        OnWindow([&] {
            gWindow->findChild<CityComboBox*>(Name("组合框_城市"))->Select(1);
            gWindow->findChild<QLineEdit*>(Name("编辑框_采集页数"))->setText(QString::number(pageCount));
        });
        const auto start = std::chrono::steady_clock::now();
        OnWindow([&] { StartCollection(ResumeKind::FullTime, *gControls, *gState, site.Domain()); });
        while (!Pane(1).contains(QStringLiteral("完成"))) {
            threads = std::max(threads, ThreadCount());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        serverSeconds += static_cast<double>(serverNanos.load()) / 1e9;
        pages += pageCount;
        if (gControls->RowCount("超级列表框_全职") != 30 * pageCount)
            state.SkipWithError("not 30 rows a page");
    }
    state.counters["pages/s"] = pages / seconds;
    state.counters["own ms/page"] = 1000.0 * (seconds - serverSeconds) / pages;
    state.counters["peak threads"] = threads;
    state.counters["process MB"] = static_cast<double>(bench::CurrentRss()) / (1 << 20);
}
BENCHMARK(BM_CollectPages)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CollectPages)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fills the full-time list with `rows` resumes of the sample site, numbered so that every name and
// every link is its own (a download writes one file per resume), and sets the keyword.
void FillFullTimeList(int rows)
{
    const std::string list = "超级列表框_全职";
    const auto resumes
        = sample::ExpectedCells(ResumeKind::FullTime, sample::PageResumes(ResumeKind::FullTime, "wh", 1, "", "wh.x"));
    OnWindow([&] {
        gControls->DeleteAllRows(list);
        for (int r = 0; r < rows; ++r) {
            const auto& cells = resumes[static_cast<std::size_t>(r) % resumes.size()];
            gControls->AppendRow(list);
            gControls->SetCellText(list, r, 1, std::to_string(r + 1));
            for (std::size_t c = 0; c < cells.size(); ++c)
                gControls->SetCellText(
                    list, r, static_cast<int>(c) + 2, c == 0 ? cells[c] + std::to_string(r) : cells[c]);
            gControls->SetCellText(list, r, 11, "http://wh.x/resume/row-" + std::to_string(r) + ".html");
        }
        gWindow->findChild<QLineEdit*>(Name("编辑框_职位"))->setText("bench");
    });
}

fs::path BenchFolder() { return fs::temp_directory_path() / ("quillmarsh-bench-export-" + std::to_string(getpid())); }

// 一键下载 through the window: from the press until the completion text, which comes when the last
// file is written; the most threads the process had meanwhile, its memory, and how far its peak
// memory rose above what it held at the press.
void BM_Export(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    FillFullTimeList(rows);
    const fs::path dir = BenchFolder();
    int threads = 0;
    long rss = 0, rise = 0;
    for (auto _ : state) {
        fs::remove_all(dir);
        ::sync(); // the removal's own writing is over before the download's begins
        const int before = ThreadCount();
        bench::ResetPeakRss();
        const long atPress = bench::CurrentRss();
        const auto start = std::chrono::steady_clock::now();
        OnWindow([&] { StartExport(ResumeKind::FullTime, *gControls, ExportPlaces {dir, {}, true}); });
        while (!Pane(3).contains(QString::number(rows))) {
            threads = std::max(threads, ThreadCount() - before);
            rss = std::max(rss, bench::CurrentRss());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        rise = std::max(rise, bench::PeakRss() - atPress);
    }
    state.counters["threads added"] = threads;
    state.counters["process MB"] = static_cast<double>(rss) / (1 << 20);
    state.counters["peak MB rise"] = static_cast<double>(rise) / (1 << 20);
    fs::remove_all(dir);
}
BENCHMARK(BM_Export)->Arg(1000)->Arg(12000)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A keyword folder that a year of downloads has filled: 100,000 resume files, named as downloads
// name them (the site's few masked names, so 王女士 runs to 王女士 (4000).txt and beyond), made
// once for the benchmarks that use it. Row `i` of the year's downloads has the link old-i.
constexpr int kYearOfResumes = 100000;

std::vector<std::string> YearRow(int i, const std::string& linkKind)
{
    static const auto resumes
        = sample::ExpectedCells(ResumeKind::FullTime, sample::PageResumes(ResumeKind::FullTime, "wh", 1, "", "wh.x"));
    std::vector<std::string> cells = resumes[static_cast<std::size_t>(i) % resumes.size()];
    cells[9] = "http://wh.x/resume/" + linkKind + "-" + std::to_string(i) + ".html";
    return cells;
}

const fs::path& YearFolder()
{
    static const fs::path folder = [] {
        const fs::path f = fs::path(BenchFolder().string() + "-year") / "已下载简历" / "bench";
        fs::remove_all(f.parent_path().parent_path());
        fs::create_directories(f);
        ListRows rows(10, kYearOfResumes);
        for (int i = 0; i < kYearOfResumes; ++i)
            for (const std::string& cell : YearRow(i, "old"))
                rows.Add(cell);
        WriteResumeFiles(ResumeKind::FullTime, f, rows);
        return f;
    }();
    return folder;
}

// 一键下载 of 12,000 rows into the folder of 100,000 resumes, beside BM_Export/12000 into an empty
// one: half the rows are resumes the folder holds (brought up to date under their names), half are
// new ones that need free names among the old. The files each iteration added go again after it,
// untimed, so every iteration finds the same folder.
void BM_ExportIntoAFolderOf100000(benchmark::State& state)
{
    constexpr int kRows = 12000;
    const fs::path& folder = YearFolder();
    std::set<fs::path> old;
    for (const auto& entry : fs::directory_iterator(folder))
        old.insert(entry.path().filename());
    if (old.size() != static_cast<std::size_t>(kYearOfResumes))
        state.SkipWithError("the folder was not made whole");
    ::sync();
    OnWindow([&] {
        const std::string list = "超级列表框_全职";
        gControls->DeleteAllRows(list);
        for (int r = 0; r < kRows; ++r) {
            const auto cells = r < kRows / 2 ? YearRow(r * 7, "old") : YearRow(r, "new");
            gControls->AppendRow(list);
            gControls->SetCellText(list, r, 1, std::to_string(r + 1));
            for (std::size_t c = 0; c < cells.size(); ++c)
                gControls->SetCellText(list, r, static_cast<int>(c) + 2, cells[c]);
        }
        gWindow->findChild<QLineEdit*>(Name("编辑框_职位"))->setText("bench");
    });
    const fs::path base = folder.parent_path().parent_path();
    int threads = 0;
    long rss = 0, rise = 0;
    for (auto _ : state) {
        OnWindow([] { gControls->SetPaneText("状态条1", 3, ""); });
        const int before = ThreadCount();
        bench::ResetPeakRss();
        const long atPress = bench::CurrentRss();
        const auto start = std::chrono::steady_clock::now();
        OnWindow([&] { StartExport(ResumeKind::FullTime, *gControls, ExportPlaces {base, {}, true}); });
        while (!Pane(3).contains(QStringLiteral("新简历"))) {
            threads = std::max(threads, ThreadCount() - before);
            rss = std::max(rss, bench::CurrentRss());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        rise = std::max(rise, bench::PeakRss() - atPress);
        if (Pane(3) != QStringLiteral("   下载简历完成,共下载了12000份简历！(新简历6000份)"))
            state.SkipWithError("not 6,000 resumes brought up to date and 6,000 new");
        for (const auto& entry : fs::directory_iterator(folder))
            if (old.count(entry.path().filename()) == 0)
                fs::remove(entry.path());
        ::sync();
    }
    state.counters["threads added"] = threads;
    state.counters["process MB"] = static_cast<double>(rss) / (1 << 20);
    state.counters["peak MB rise"] = static_cast<double>(rise) / (1 << 20);
}
BENCHMARK(BM_ExportIntoAFolderOf100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a run that lists only new resumes reads as it starts: the keys of the folder of 100,000.
void BM_DownloadedKeysOf100000(benchmark::State& state)
{
    const fs::path& folder = YearFolder();
    std::size_t keys = 0;
    double held = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        const std::unordered_set<std::string> read = DownloadedKeys(ResumeKind::FullTime, folder);
        held = static_cast<double>(mallinfo2().uordblks - before); // freed memory is reused: count what is in use
        keys = read.size();
    }
    if (keys != static_cast<std::size_t>(kYearOfResumes))
        state.SkipWithError("not a key for every file");
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["MB the keys hold"] = held / (1 << 20);
}
BENCHMARK(BM_DownloadedKeysOf100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same rows read off the list, and the same files written by a plain loop, one
// after the other, on this thread.
void BM_ExportFloor(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    FillFullTimeList(rows);
    const fs::path dir = BenchFolder();
    const std::string list = "超级列表框_全职";
    for (auto _ : state) {
        fs::remove_all(dir);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(rows));
        OnWindow([&] {
            for (int r = 0; r < rows; ++r)
                for (int c = 2; c < 12; ++c)
                    cells[static_cast<std::size_t>(r)].push_back(gControls->GetCellText(list, r, c));
        });
        const fs::path folder = dir / "已下载简历" / "bench";
        fs::create_directories(folder);
        for (const auto& row : cells) {
            std::ofstream file(folder / (Utf8FromGbk(row[0]) + ".txt"), std::ios::binary);
            const std::string content = ResumeFileContent(ResumeKind::FullTime, ListRows::Of({row}), 0);
            file.write(content.data(), static_cast<std::streamsize>(content.size()));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ExportFloor)
    ->Arg(1000)
    ->Arg(12000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 100,000 resumes in a list: the process's memory, and the time the next start press takes to
// clear them on the window's thread.
void BM_DeleteAllRows100000(benchmark::State& state)
{
    double rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FillFullTimeList(100000);
        rss = static_cast<double>(bench::CurrentRss()) / (1 << 20);
        state.ResumeTiming();
        OnWindow([&] { gControls->DeleteAllRows("超级列表框_全职"); });
    }
    state.counters["process MB with the rows"] = rss;
}
BENCHMARK(BM_DeleteAllRows100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A run of 1,000 full-time pages against the sample site, without faults (0) and with a quarter
// of the search requests meeting one (25: closed, reset, garbage, cut off, busy statuses, slow),
// side by side in one process: the time, the requests the site saw, the pages the run did not get
// and the process's memory after it.
void BM_RunAgainstFaults(benchmark::State& state)
{
    const int pageCount = 1000;
    sample::Server site;
    site.Start();
    site.SetBehaviour({.faultSeed = 1, .faultRate = static_cast<double>(state.range(0)) / 100});
    RunBoard& board = gState->Board(ResumeKind::FullTime);
    for (auto _ : state) { // once
        OnWindow([&] {
            gWindow->findChild<CityComboBox*>(Name("组合框_城市"))->Select(1);
            gWindow->findChild<QLineEdit*>(Name("编辑框_采集页数"))->setText(QString::number(pageCount));
        });
        OnWindow([&] { StartCollection(ResumeKind::FullTime, *gControls, *gState, site.Domain()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (board.Going())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const PageSpan missing = board.LastRun().missing;
    state.counters["requests"] = static_cast<double>(site.Requests().size());
    state.counters["pages not got"] = static_cast<double>(
        missing.listed.size() + static_cast<std::size_t>(std::max<std::int64_t>(0, missing.to - missing.from + 1)));
    state.counters["rows"] = gControls->RowCount("超级列表框_全职");
    state.counters["process MB"] = static_cast<double>(bench::CurrentRss()) / (1 << 20);
}
BENCHMARK(BM_RunAgainstFaults)->Arg(0)->Arg(25)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// 继续采集 of one page after a list of N rows, with 跳过重复简历 off (0) and on (1): with it on, the
// run first reads the link of every listed row.
void BM_ContinueAfterRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const bool repeats = state.range(1) != 0;
    sample::Server site;
    site.Start();
    FillFullTimeList(rows); // every link its own, as on the site
    gState->SetSkipRepeats(repeats);
    RunBoard& board = gState->Board(ResumeKind::FullTime);
    for (auto _ : state) { // once: the run adds to the list
        OnWindow([] { gControls->SetPaneText("状态条1", 1, ""); });
        // A run that left page 1 to get.
        const RunTicket left = board.Begin();
        board.End();
        board.RecordRun(left.serial, {"wh", GbkFromUtf8("会计"), {{}, 1, 1}});
        OnWindow([&] { ContinueCollection(ResumeKind::FullTime, *gControls, *gState, site.Domain()); });
        while (!Pane(1).contains(QStringLiteral("完成")))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (board.Going())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    gState->SetSkipRepeats(false);
    state.counters["process MB"] = static_cast<double>(bench::CurrentRss()) / (1 << 20);
}
BENCHMARK(BM_ContinueAfterRows)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --table-memory N: the menu's Excel table of a list of N rows, in a process of its own, from the
// click (the rows read off the list) to the finished file: the time, and how far the process's
// peak memory rose above what it held with the list filled.
void TableMemory(int rows)
{
    FillFullTimeList(rows);
    const fs::path file = BenchFolder().string() + ".xlsx";
    bench::ResetPeakRss();
    const long before = bench::CurrentRss();
    const auto start = std::chrono::steady_clock::now();
    std::optional<ListRows> read;
    OnWindow([&] { read.emplace(ReadListRows(ResumeKind::FullTime, *gControls, kSerialColumn)); });
    const bool written = WriteResumeTable(ResumeKind::FullTime, file, *read) == TableOutcome::Written;
    read.reset();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("Excel table from the click, %d rows: %s in %.0f ms, peak MB rise %.1f\n", rows,
        written ? "written" : "NOT written", ms, static_cast<double>(bench::PeakRss() - before) / (1 << 20));
    fs::remove(file);
}

// One start of the program in a child (the program's folder `programDir`, or its own for none),
// which reports through a pipe: the time to its window shown, its resident memory once idle and
// its peak.
struct StartupRound {
    double millis = 0;
    long idle = 0;
    long peak = 0;
};
std::optional<StartupRound> StartOnce(const char* self, const char* programDir)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl(self, self, "--startup-child", fd.c_str(), programDir, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    StartupRound round;
    char shown = 0;
    const bool told = read(fds[0], &shown, 1) == 1;
    round.millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (told && read(fds[0], &round.idle, sizeof round.idle) != sizeof round.idle)
        round.idle = 0;
    if (told && read(fds[0], &round.peak, sizeof round.peak) != sizeof round.peak)
        round.peak = 0;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return told ? std::optional(round) : std::nullopt;
}

// --startup: each round starts a child that runs the program and reports through a pipe.
int Startup(const char* self)
{
    std::vector<double> millis;
    std::vector<long> rss;
    for (int round = 0; round < 10; ++round) {
        const std::optional<StartupRound> started = StartOnce(self, nullptr);
        if (!started)
            return 1;
        millis.push_back(started->millis);
        if (started->idle > 0)
            rss.push_back(started->idle);
    }
    std::sort(millis.begin(), millis.end());
    std::sort(rss.begin(), rss.end());
    std::printf("start-up to window shown: median %.1f ms (min %.1f, max %.1f) over %zu runs\n",
        millis[millis.size() / 2], millis.front(), millis.back(), millis.size());
    if (!rss.empty())
        std::printf(
            "resident memory once idle: median %.1f MB\n", static_cast<double>(rss[rss.size() / 2]) / (1 << 20));
    return 0;
}

// --startup-history MB: the window's start with a history of MB megabytes beside the program,
// side by side (round by round) with one of a single line; each ends with a scheduled run that
// failed, so both read the history to the end and show the note.
int StartupWithHistory(const char* self, int megabytes)
{
    const fs::path base = fs::temp_directory_path() / ("quillmarsh-bench-history-" + std::to_string(getpid()));
    const fs::path one = base / "one", big = base / "big";
    fs::create_directories(one);
    fs::create_directories(big);
    const std::string head
        = "\xEF\xBB\xBF开始时间,结束时间,方式,类别,城市,关键词,页数,取回页数,未取回页数,列出简历,新简历,"
          "已下载过,跳过重复,下载,未能保存,结果,退出状态\r\n";
    const std::string well = "2026-12-13 06:00:01,2026-12-13 06:02:30,命令行,全职,北京,会计,5,5,0,150,12,138,3,12,0,"
                             "采集简历完成共采集150份简历！,0\r\n";
    const std::string failed = "2026-12-13 07:00:01,2026-12-13 07:02:30,命令行,全职,上海,出纳,3,1,2,30,30,0,0,30,0,"
                               "\"采集中断,网站要求验证(第2页),共采集30份简历！\",2\r\n";
    std::ofstream(one / "运行记录.csv", std::ios::binary) << head << failed;
    {
        std::ofstream out(big / "运行记录.csv", std::ios::binary);
        out << head;
        for (std::size_t written = head.size(); written < static_cast<std::size_t>(megabytes) << 20;
             written += well.size())
            out << well;
        out << failed;
    }
    std::map<std::string, std::vector<double>> millis, peak;
    for (int round = 0; round < 7; ++round) {
        for (const fs::path& dir : {one, big}) {
            const std::optional<StartupRound> started = StartOnce(self, dir.c_str());
            if (!started)
                return 1;
            millis[dir.filename()].push_back(started->millis);
            peak[dir.filename()].push_back(static_cast<double>(started->peak) / (1 << 20));
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::printf("start-up to window shown with a history of one line: median %.1f ms, peak resident %.1f MB\n",
        median(millis["one"]), median(peak["one"]));
    std::printf("start-up to window shown with a history of %d MB:    median %.1f ms, peak resident %.1f MB\n",
        megabytes, median(millis["big"]), median(peak["big"]));
    std::printf("ratio %d MB / one line: time %.2f, peak memory %.2f\n", megabytes,
        median(millis["big"]) / median(millis["one"]), median(peak["big"]) / median(peak["one"]));
    std::error_code ignored;
    fs::remove_all(base, ignored);
    return 0;
}

[[noreturn]] void StartupChild(int fd, const char* programDir)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static char name[] = "quillmarsh";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    ProgramOptions options;
    if (programDir) {
        options.programDir = programDir;
        options.documentsDir = fs::path(programDir) / "Documents";
    }
    options.afterShow = [fd](MainWindow& w) {
        const char shown = 1;
        (void)!write(fd, &shown, 1);
        QTimer::singleShot(1000, &w, [fd, &w] {
            const long idle = bench::CurrentRss();
            (void)!write(fd, &idle, sizeof idle);
            const long most = bench::PeakRss();
            (void)!write(fd, &most, sizeof most);
            w.close();
        });
    };
    RunProgram(argc, argv, options);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--startup") == 0)
        return Startup(argv[0]);
    if (argc == 3 && std::strcmp(argv[1], "--startup-history") == 0)
        return StartupWithHistory(argv[0], std::atoi(argv[2]));
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--startup-child") == 0)
        StartupChild(std::atoi(argv[2]), argc == 4 ? argv[3] : nullptr);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    InitWebClient();
    QApplication app(argc, argv);
    MainWindow window;
    UiControls controls(&window);
    gWindow = &window;
    gControls = &controls;
    static CollectionState runState; // outlives the window, for the workers
    gState = &runState;
    window.RaiseStartupEvents();
    window.ShowCentred();
    const int tableRows = argc == 3 && std::strcmp(argv[1], "--table-memory") == 0 ? std::atoi(argv[2]) : 0;
    benchmark::Initialize(&argc, argv);
    // The benchmarks run on a thread of their own, as workers do; this thread serves the window.
    std::thread runner([&app, tableRows] {
        if (tableRows > 0) {
            TableMemory(tableRows);
        } else {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    std::error_code ignored;
    fs::remove_all(BenchFolder().string() + "-year", ignored);
    return 0;
}
