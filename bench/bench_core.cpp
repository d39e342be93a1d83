// Matching, conversions and requests. Besides the benchmarks:
//   bench_core --write-pages DIR   writes the pages and patterns that bench/yardstick.js reads
//   bench_core --peak-memory       fetches a 100 MB body and reports the peak memory it took
//   bench_core --write-table-rows N FILE   writes the rows of the Excel benchmark as UTF-8 TSV,
//                                  for bench/openpyxl_yardstick.py
#include "BenchPages.h"
#include "LoopbackServer.h"

#include "SampleSite.h"
#include "collect/ListRows.h"
#include "collect/ListingPatterns.h"
#include "collect/ResumeExport.h"
#include "collect/ResumeTable.h"
#include "collect/SiteRules.h"
#include "collect/SiteSession.h"
#include "support/RegexMatcher.h"
#include "text/TextEncoding.h"
#include "web/HttpRequest.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <tuple>

using namespace quillmarsh;

namespace {

const std::string& Page(ResumeKind kind, int blocks, bool lfOnly = false)
{
    static std::map<std::tuple<int, int, bool>, std::string> pages;
    auto key = std::make_tuple(static_cast<int>(kind), blocks, lfOnly);
    auto it = pages.find(key);
    if (it == pages.end())
        it = pages.emplace(key, bench::RealisticPage(kind, blocks, lfOnly ? "\n" : "\r\n")).first;
    return it->second;
}

// As the listing parser reads a page: every group of every match.
void ReadEveryGroup(benchmark::State& state, ResumeKind kind, int blocks, bool lfOnly = false)
{
    const std::string& page = Page(kind, blocks, lfOnly);
    RegexMatcher matcher;
    std::size_t chars = 0;
    for (auto _ : state) {
        matcher.Create(ListingPattern(kind), page, false, false, true);
        for (int i = 1; i <= matcher.MatchCount(); ++i)
            for (int g = 1; g <= matcher.SubMatchCount(); ++g)
                chars += matcher.SubMatchText(i, g).size();
        benchmark::DoNotOptimize(chars);
    }
    state.counters["pages/s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rows"] = matcher.MatchCount();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_FullTimePage30(benchmark::State& s) { ReadEveryGroup(s, ResumeKind::FullTime, 30); }
void BM_PartTimePage30(benchmark::State& s) { ReadEveryGroup(s, ResumeKind::PartTime, 30); }
void BM_FullTimePage2000(benchmark::State& s) { ReadEveryGroup(s, ResumeKind::FullTime, 2000); }
void BM_PartTimePage2000(benchmark::State& s) { ReadEveryGroup(s, ResumeKind::PartTime, 2000); }
void BM_PartTimeLfOnly(benchmark::State& s)
{
    ReadEveryGroup(s, ResumeKind::PartTime, static_cast<int>(s.range(0)), true);
}
// Whether a page says that nothing was found, in the text a browser shows: realistic full-time
// pages (30 and 2,000 resumes, and ten times the largest), then markup made to cost, about
// `range(0)` tags of each kind: hidden elements never closed, end tags of nothing open, blocks in
// buttons that reach no paragraph, and a paragraph that a block closes with everything inside it.
void ReadShownText(benchmark::State& state, const std::string& page)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SaysNothingFound(page));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["MB"] = static_cast<double>(page.size()) / 1e6;
}

void BM_ShownTextPage(benchmark::State& s)
{
    ReadShownText(s, Page(ResumeKind::FullTime, static_cast<int>(s.range(0))));
}

void BM_ShownTextHostile(benchmark::State& s)
{
    static std::map<int64_t, std::string> pages;
    std::string& page = pages[s.range(0)];
    if (page.empty()) {
        auto repeat = [&page, n = s.range(0)](std::string_view piece) {
            for (int64_t i = 0; i < n; ++i)
                page += piece;
        };
        repeat("<button><span hidden>x");
        repeat("</i>");
        repeat("<div>");
        page += "<p>";
        repeat("<b>");
        repeat("<div>");
        repeat("<template><a href=x>");
    }
    ReadShownText(s, page);
}

// A page with a stylesheet of its own: `range(0)` rules that hide a class each (and as many of
// other forms, not read), then as many elements, each with three classes, one of them hidden.
void BM_ShownTextStyles(benchmark::State& s)
{
    static std::map<int64_t, std::string> pages;
    std::string& page = pages[s.range(0)];
    if (page.empty()) {
        page = "<html><head><style>\r\n";
        for (int64_t i = 0; i < s.range(0); ++i)
            page += ".c" + std::to_string(i) + ", div.d" + std::to_string(i) + " { display : none !important }\r\n"
                + ".a .c" + std::to_string(i) + ":hover{color:red} /* x */\r\n";
        page += "</style></head><body>";
        for (int64_t i = 0; i < s.range(0); ++i)
            page += "<p class=\"a c" + std::to_string(i) + " b\" id=e" + std::to_string(i) + ">x</p><p class=a>y</p>";
        page += "</body></html>";
    }
    ReadShownText(s, page);
}

BENCHMARK(BM_FullTimePage30);
BENCHMARK(BM_PartTimePage30);
BENCHMARK(BM_FullTimePage2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartTimePage2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShownTextPage)->Arg(30)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShownTextHostile)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShownTextStyles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartTimeLfOnly)->Arg(10)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

// A site rules file read and self-tested whole, as a placed file is at start and when a run or a
// download starts (when its text changed): the built-in one, two test pages of 12 resumes.
void BM_CheckSiteRules(benchmark::State& state)
{
    const std::string_view text = BuiltInRulesText();
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckSiteRules(text));
}
BENCHMARK(BM_CheckSiteRules)->Unit(benchmark::kMillisecond);

std::string Megabyte()
{
    std::string text;
    while (text.size() < (1 << 20))
        text += Page(ResumeKind::FullTime, 30);
    text.resize(1 << 20);
    return text;
}

void BM_ToWide(benchmark::State& state)
{
    const std::string text = Megabyte();
    for (auto _ : state)
        benchmark::DoNotOptimize(ToWide(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void BM_FromWide(benchmark::State& state)
{
    const std::string wide = ToWide(Megabyte());
    for (auto _ : state)
        benchmark::DoNotOptimize(FromWide(wide));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wide.size()));
}
void BM_UrlEncode(benchmark::State& state)
{
    const std::string text = Megabyte();
    for (auto _ : state)
        benchmark::DoNotOptimize(UrlEncode(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ToWide);
BENCHMARK(BM_FromWide);
BENCHMARK(BM_UrlEncode);

// A 150 KB GBK page over loopback, a fresh connection per call.
std::string Page150k()
{
    std::string page;
    while (page.size() < 150 * 1024)
        page += Page(ResumeKind::FullTime, 30);
    page.resize(150 * 1024);
    return page;
}

bench::LoopbackServer& Server150k()
{
    static bench::LoopbackServer server(Page150k());
    return server;
}

void BM_HttpRequest150k(benchmark::State& state)
{
    HttpRequestOptions o;
    o.url = Server150k().Url();
    for (auto _ : state) {
        HttpResponse r = HttpRequest(o);
        if (!r.error.empty() || r.text.size() < 150 * 1024)
            state.SkipWithError("request failed");
    }
    state.counters["requests/s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HttpRequest150k)->Threads(1)->Threads(4)->UseRealTime();

// The curl command line on the same server: one process fetching 100 URLs, each on a new connection.
void BM_CurlCommandLine150k(benchmark::State& state)
{
    std::string command = "curl -s --http1.1 -o /dev/null";
    for (int i = 0; i < 100; ++i)
        command += " -o /dev/null " + Server150k().Url();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    }
    state.counters["requests/s"]
        = benchmark::Counter(100.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurlCommandLine150k)->UseRealTime()->Unit(benchmark::kMillisecond);

int WritePages(const char* dir)
{
    for (ResumeKind kind : {ResumeKind::FullTime, ResumeKind::PartTime}) {
        const char* name = kind == ResumeKind::FullTime ? "fulltime" : "parttime";
        std::ofstream(std::string(dir) + "/" + name + ".html", std::ios::binary) << Page(kind, 30);
        std::ofstream(std::string(dir) + "/pattern-" + name + ".txt", std::ios::binary)
            << Utf8FromGbk(ListingPattern(kind));
    }
    std::printf("pages: full-time %zu bytes, part-time %zu bytes\n", Page(ResumeKind::FullTime, 30).size(),
        Page(ResumeKind::PartTime, 30).size());
    return 0;
}

int PeakMemory()
{
    constexpr std::size_t kBody = 100u << 20;
    // The server lives in a child process, so that only the request's own memory is counted here.
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    pid_t pid = fork();
    if (pid == 0) {
        std::string body(kBody, 'x');
        body.replace(0, 30, "<html><meta charset=\"gbk\"><p>");
        bench::LoopbackServer server(std::move(body));
        const std::string url = server.Url();
        (void)!write(fds[1], url.data(), url.size());
        close(fds[1]);
        pause();
        _exit(0);
    }
    close(fds[1]);
    char url[256] = {};
    if (read(fds[0], url, sizeof url - 1) <= 0)
        return 1;
    InitWebClient();
    const long before = bench::PeakRss();
    HttpRequestOptions o;
    o.url = url;
    HttpResponse r = HttpRequest(o);
    const long after = bench::PeakRss();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::printf("100 MB body: error '%s', text %zu bytes, peak memory rose by %.1f MB = %.2f x the body\n",
        r.error.c_str(), r.text.size(), static_cast<double>(after - before) / (1 << 20),
        static_cast<double>(after - before) / static_cast<double>(kBody));
    return 0;
}

// The rows of a full-time list of `count` resumes from the sample site, from 序号 on.
std::vector<std::vector<std::string>> TableRows(int count)
{
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int page = 1; static_cast<int>(rows.size()) < count; ++page) {
        const auto cells = sample::ExpectedCells(
            ResumeKind::FullTime, sample::PageResumes(ResumeKind::FullTime, "wh", (page - 1) % 4 + 1, "", "wh.x"));
        for (const auto& resume : cells) {
            if (static_cast<int>(rows.size()) == count)
                break;
            std::vector<std::string> row {std::to_string(rows.size() + 1)};
            row.insert(row.end(), resume.begin(), resume.end());
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The list as an Excel table: seconds, and how far the peak memory rose while writing.
void BM_ExcelTable(benchmark::State& state)
{
    const ListRows rows = ListRows::Of(TableRows(static_cast<int>(state.range(0))));
    const std::string file = "/tmp/quillmarsh-bench-" + std::to_string(getpid()) + ".xlsx";
    const long before = bench::PeakRss();
    for (auto _ : state)
        if (WriteResumeTable(ResumeKind::FullTime, file, rows) != TableOutcome::Written)
            state.SkipWithError("not written");
    state.counters["peak MB rise"] = static_cast<double>(bench::PeakRss() - before) / (1 << 20);
    std::remove(file.c_str());
}
BENCHMARK(BM_ExcelTable)->Arg(1000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

// A download of `rows` resumes into the folder that an earlier download of the same resumes filled:
// every file is brought up to date under its name (each resume's update time has changed), which
// is where a download looks at each file once more before it replaces it. The time is
// WriteResumeFiles' own, reading of the folder included; the folder is made once, untimed.
void BM_DownloadOverItsOwnFiles(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("quillmarsh-bench-update-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto list = [rows](int day) {
        ListRows table(10, static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            const std::string id = std::to_string(i);
            for (const std::string& cell :
                {GbkFromUtf8(i % 3 ? "王女士" : "李先生"), GbkFromUtf8("女"), GbkFromUtf8("28岁"), GbkFromUtf8("会计"),
                    GbkFromUtf8("本科"), GbkFromUtf8("3000元"), GbkFromUtf8(std::to_string(day) + "天前"),
                    GbkFromUtf8("认真负责") + id, std::string(), "http://wh.x/resume/" + id + ".html"})
                table.Add(cell);
        }
        return table;
    };
    WriteResumeFiles(ResumeKind::FullTime, folder, list(0));
    int day = 0;
    ExportOutcome outcome;
    for (auto _ : state)
        outcome = WriteResumeFiles(ResumeKind::FullTime, folder, list(++day));
    if (outcome.written != rows || outcome.already != rows)
        state.SkipWithError("not every file brought up to date");
    state.counters["files/s"]
        = benchmark::Counter(static_cast<double>(state.iterations()) * rows, benchmark::Counter::kIsRate);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DownloadOverItsOwnFiles)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int WriteTableRows(int count, const char* path)
{
    std::ofstream out(path, std::ios::binary);
    for (const auto& row : TableRows(count)) {
        for (std::size_t c = 0; c < row.size(); ++c)
            out << (c ? "\t" : "") << Utf8FromGbk(row[c]);
        out << "\n";
    }
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-pages") == 0)
        return WritePages(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--peak-memory") == 0)
        return PeakMemory();
    if (argc == 4 && std::strcmp(argv[1], "--write-table-rows") == 0)
        return WriteTableRows(std::atoi(argv[2]), argv[3]);
    InitWebClient();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
