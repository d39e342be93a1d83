#include "collect/RunHistory.h"

#include "base/SystemFiles.h"
#include "collect/CollectionState.h"
#include "collect/Controls.h"
#include "collect/ExportPlace.h"
#include "collect/ResumeExport.h"
#include "collect/RunBoard.h"
#include "collect/SearchInputs.h"
#include "support/Worker.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace quillmarsh {

namespace {

// The columns, in order (UTF-8).
constexpr std::string_view kColumns[] = {"开始时间", "结束时间", "方式", "类别", "城市", "关键词", "页数", "取回页数",
    "未取回页数", "列出简历", "新简历", "已下载过", "跳过重复", "下载", "未能保存", "结果", "退出状态"};

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A cell's text as the file holds it; `guard` puts a ' before what a spreadsheet would take for a
// formula.
std::string Cell(std::string_view text, bool guard = true)
{
    std::string cell;
    if (guard && !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos)
        cell += '\'';
    cell.append(text);
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

template <typename Number> std::string Cell(const std::optional<Number>& number)
{
    return number ? std::to_string(*number) : std::string();
}

std::string_view CityName(std::string_view code)
{
    for (const City& city : kCities)
        if (city.code == code)
            return city.name;
    return {};
}

// One record of CSV text from `at`: cells split at commas, quoted cells may hold anything, a line
// break included unless `inLine` (then a quote left open ends with the line). `at` is moved past
// the record's line break; false when the text ends before one.
bool CsvRecord(std::string_view text, std::size_t& at, bool inLine, std::vector<std::string>& record)
{
    record.clear();
    std::string cell;
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && !(inLine && c == '\n')) {
            if (c != '"')
                cell += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                cell += text[++i];
            else
                quoted = false;
            continue;
        }
        if (c == '"' && cell.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            record.push_back(std::move(cell));
            cell.clear();
            wasQuoted = false;
        } else if (c == '\n') {
            if (!cell.empty() && cell.back() == '\r' && (!wasQuoted || quoted))
                cell.pop_back();
            record.push_back(std::move(cell));
            at = i + 1;
            return true;
        } else if (c != '\r' || !wasQuoted) {
            cell += c;
        }
    }
    return false;
}

// The records of CSV text that end in a line break. A record that runs over several lines (a quoted
// cell with a line break) and then has another number of cells than the first record is taken for
// a quote a person left open: it is read again within its first line, so it spoils only itself.
std::vector<std::vector<std::string>> CsvRecords(std::string_view text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = at;
        const bool whole = CsvRecord(text, next, false, record);
        const std::size_t lineEnd = text.find('\n', at);
        const bool spans = lineEnd != std::string_view::npos && (!whole || next > lineEnd + 1);
        if (spans && (!whole || (!records.empty() && record.size() != records.front().size()))) {
            next = at;
            CsvRecord(text, next, true, record);
        } else if (!whole) {
            break;
        }
        records.push_back(record);
        at = next;
    }
    return records;
}

// Whether `text` is UTF-8 throughout (ASCII is).
bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// How a history file is written: in UTF-8 with its byte-order mark as this program starts it, or in
// GBK without one as a spreadsheet saves it back (Excel's CSV); its header's columns by name.
struct HistoryShape {
    bool empty = true;               // a new or empty file: the header and the columns of this program
    bool blank = false;              // it holds only a byte-order mark or blank lines: the header is added
    bool gbk = false;                // the file's first line is no UTF-8, and it has no byte-order mark
    bool endsInBreak = true;         // its last byte is a line break
    std::vector<std::string> header; // UTF-8
};

// The first line of a history's bytes, UTF-8 without the byte-order mark; `gbk` tells whether it
// was GBK.
// Where the header line starts: after the byte-order mark and any blank lines an editor left.
std::size_t HeaderStart(std::string_view bytes)
{
    std::size_t at = bytes.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos
            || bytes.substr(at, end - at).find_first_not_of('\r') != std::string_view::npos)
            break;
        at = end + 1;
    }
    return at;
}

std::string FirstLineUtf8(std::string_view bytes, bool& gbk)
{
    gbk = false;
    const bool bom = bytes.substr(0, kBom.size()) == kBom;
    bytes.remove_prefix(HeaderStart(bytes));
    std::string_view line = bytes.substr(0, bytes.find('\n'));
    if (!bom && !IsUtf8(line)) {
        gbk = true;
        return Utf8FromGbk(line);
    }
    return std::string(line);
}

// A cell written with a ' in front so that a spreadsheet takes it as text, as it was.
std::string Unguarded(std::string cell)
{
    if (cell.size() > 1 && cell.front() == '\'' && std::string_view("=+-@").find(cell[1]) != std::string_view::npos)
        cell.erase(0, 1);
    return cell;
}

} // namespace

std::filesystem::path HistoryFile(const std::filesystem::path& baseDir)
{
    return baseDir / PathFromUtf8(kHistoryFileName);
}

std::vector<std::filesystem::path> HistoryFiles(const ExportPlaces& places)
{
    std::vector<std::filesystem::path> files;
    if (places.besideProgram || places.documentsDir.empty())
        files.push_back(HistoryFile(places.programDir));
    if (!places.documentsDir.empty())
        files.push_back(HistoryFile(places.documentsDir / PathFromUtf8(kDocumentsFolder)));
    return files;
}

HistoryEntry HistoryOfRun(ResumeKind kind, const RunRecord& record)
{
    HistoryEntry entry;
    entry.started = record.started;
    entry.ended = record.ended;
    entry.kind = kind;
    entry.city = std::string(CityName(record.city));
    entry.keyword = record.keyword;
    entry.pages = record.pagesAsked;
    entry.fetched = record.pagesFetched;
    entry.missing = record.pagesFailed; // pages the search's end left unasked are not missing
    entry.listed = record.listed;
    if (record.onlyNew) {
        // every listed resume is one the download folder did not hold
        entry.fresh = record.listed;
        entry.already = record.downloadedBefore;
    }
    entry.repeats = record.repeats;
    entry.result = record.endText;
    return entry;
}

void AddDownload(HistoryEntry& entry, const ExportOutcome& outcome, std::string_view doneText)
{
    entry.fresh = outcome.fresh;
    entry.already = entry.already.value_or(0) + outcome.already;
    entry.downloaded = outcome.written;
    entry.failed = outcome.failed;
    if (entry.result.empty() || (outcome.failed > 0 && !doneText.empty()))
        entry.result = std::string(doneText);
}

std::string HistoryHead()
{
    std::string head(kBom);
    for (std::string_view column : kColumns) {
        head.append(column);
        head += ',';
    }
    head.back() = '\r';
    return head + '\n';
}

std::string HistoryTime(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local {};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

namespace {

// The entry's cells as the file holds them, one for each column in the program's order.
std::vector<std::string> HistoryCells(const HistoryEntry& e)
{
    std::string result = e.result;
    result.erase(0, result.find_first_not_of(' '));
    const std::string_view caption = Traits(e.kind).tabCaption; // "全职简历": the kind is its first two
    return {HistoryTime(e.started), HistoryTime(e.ended), e.commandLine ? "命令行" : "窗口",
        e.noSearch ? std::string() : std::string(caption.substr(0, caption.size() - std::string_view("简历").size())),
        Cell(e.city), Cell(Utf8FromGbk(e.keyword)), Cell(e.pages), Cell(e.fetched), Cell(e.missing), Cell(e.listed),
        Cell(e.fresh), Cell(e.already), Cell(e.repeats), Cell(e.downloaded), Cell(e.failed), Cell(Utf8FromGbk(result)),
        Cell(e.exitStatus)};
}

} // namespace

std::string HistoryLine(const HistoryEntry& e)
{
    std::string line;
    for (const std::string& cell : HistoryCells(e)) {
        line += cell;
        line += ',';
    }
    line.back() = '\r';
    return line + '\n';
}

namespace {

// The file's shape as it is now; nothing when it is there and cannot be read (another program holds
// it), to be tried again.
std::optional<HistoryShape> ShapeOf(const std::filesystem::path& file)
{
    HistoryShape shape;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size == 0)
        return shape;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string head(static_cast<std::size_t>(std::min<std::uintmax_t>(size, 64 * 1024)), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    char last = '\n';
    in.seekg(-1, std::ios::end);
    in.get(last);
    if (!in)
        return std::nullopt;
    shape.empty = false;
    shape.endsInBreak = last == '\n' || HeaderStart(head) == size; // a byte-order mark alone needs no break
    // Nothing but a byte-order mark and line breaks: a file emptied by hand in an editor.
    shape.blank = head.size() == size && head.find_first_not_of("\r\n", HeaderStart(head)) == std::string::npos;
    const std::string line = FirstLineUtf8(head, shape.gbk);
    std::size_t at = 0;
    std::vector<std::string> cells;
    CsvRecord(line + '\n', at, true, cells);
    for (std::string& cell : cells)
        if (!cell.empty() && cell.back() == '\r')
            cell.pop_back();
    shape.header = std::move(cells);
    return shape;
}

// The entry's line as the file takes it: its cells in the header's order, found by name (a column
// this program does not know stays empty, one the header lacks is left out), in the file's
// encoding, after the line break a hand edit left out.
std::string LineFor(const HistoryEntry& entry, const HistoryShape& shape)
{
    std::string line = HistoryLine(entry);
    if (shape.empty)
        return line;
    if (shape.blank) // the header after what the file holds: a byte-order mark is there at most once
        return (shape.endsInBreak ? "" : "\r\n") + HistoryHead().substr(kBom.size()) + line;
    const bool known = std::any_of(shape.header.begin(), shape.header.end(), [](const std::string& name) {
        return std::find(std::begin(kColumns), std::end(kColumns), name) != std::end(kColumns);
    });
    if (known && !std::equal(shape.header.begin(), shape.header.end(), std::begin(kColumns), std::end(kColumns))) {
        // The cells as they were made, not the line read again: a cell may hold a line break.
        const std::vector<std::string> cells = HistoryCells(entry);
        std::string ordered;
        for (const std::string& name : shape.header) {
            const auto column = static_cast<std::size_t>(
                std::find(std::begin(kColumns), std::end(kColumns), name) - std::begin(kColumns));
            if (column < cells.size())
                ordered += cells[column];
            ordered += ',';
        }
        ordered.back() = '\r';
        line = ordered + '\n';
    }
    if (shape.gbk)
        line = GbkFromUtf8(line);
    return shape.endsInBreak ? line : "\r\n" + line;
}

} // namespace

HistoryWrite WriteHistory(const std::filesystem::path& file, const HistoryEntry& entry, HistoryRetry retry)
{
    for (int attempt = 1;; ++attempt) {
        // Read afresh at each try: a person may have saved the file meanwhile.
        const std::optional<HistoryShape> shape = ShapeOf(file);
        switch (shape ? AppendLocked(file, HistoryHead(), LineFor(entry, *shape)) : AppendOutcome::Held) {
        case AppendOutcome::Appended:
            return HistoryWrite::Written;
        case AppendOutcome::Failed:
            return HistoryWrite::Failed;
        case AppendOutcome::Held:
            break;
        }
        if (attempt >= retry.tries)
            return HistoryWrite::Held;
        std::this_thread::sleep_for(retry.wait);
    }
}

HistoryWrite WriteHistory(
    const ExportPlaces& places, const HistoryEntry& entry, std::filesystem::path& file, HistoryRetry retry)
{
    HistoryWrite written = HistoryWrite::Failed;
    for (const std::filesystem::path& place : HistoryFiles(places)) {
        file = place;
        std::error_code ignored;
        if (place.parent_path() != places.programDir) // the program's own folder is never made
            std::filesystem::create_directories(place.parent_path(), ignored);
        written = WriteHistory(place, entry, retry);
        if (written != HistoryWrite::Failed)
            break;
    }
    return written;
}

std::string HistoryFailedText(HistoryWrite outcome, const std::filesystem::path& file)
{
    switch (outcome) {
    case HistoryWrite::Written:
        break;
    case HistoryWrite::Held:
        return GbkFromUtf8("   运行记录未能写入,文件正被其他程序使用：") + FolderText(file) + GbkFromUtf8("！");
    case HistoryWrite::Failed:
        return GbkFromUtf8("   运行记录未能写入：") + FolderText(file) + GbkFromUtf8("！");
    }
    return {};
}

namespace {

// Writes the window's line into the history where the downloads go, and says on the status bar when
// it could not.
void WriteWindowLine(const HistoryEntry& entry, Controls& controls, const ExportPlaces& places)
{
    std::filesystem::path file;
    const HistoryWrite written = WriteHistory(places, entry, file);
    if (written != HistoryWrite::Written)
        controls.SetPaneText(control::kStatusBar, kHistoryPane, HistoryFailedText(written, file));
}

} // namespace

void KeepWindowHistory(Controls& controls, CollectionState& state, ExportPlaces places)
{
    // Written by a thread of its own: the run is over, and its tab may start or continue another
    // while the line waits for a file another program holds.
    state.SetRunEnded([&controls, places = std::move(places)](ResumeKind kind, const RunRecord& record) {
        auto write
            = [&controls, places, entry = HistoryOfRun(kind, record)] { WriteWindowLine(entry, controls, places); };
        if (!StartWorker(write))
            write();
    });
}

std::function<void(const ExportOutcome&)> WindowDownloadLine(
    ResumeKind kind, Controls& controls, CollectionState& state, const ExportPlaces& places)
{
    HistoryEntry entry;
    entry.started = std::chrono::system_clock::now();
    entry.kind = kind;
    entry.keyword = controls.Text(Traits(kind).keywordBox);
    entry.city = std::string(CityName(state.Board(kind).LastRun().city));
    return [kind, entry = std::move(entry), &controls, places](const ExportOutcome& outcome) mutable {
        entry.ended = std::chrono::system_clock::now();
        const ExportBase base = ChooseExportBase(kind, places);
        AddDownload(
            entry, outcome, ExportDoneText(outcome, ExportFolder(kind, base.dir, entry.keyword), base.elsewhere));
        // Not on the writer's thread: the next download need not wait for a file another program
        // holds.
        auto write = [&controls, places, entry] { WriteWindowLine(entry, controls, places); };
        if (!StartWorker(write))
            write();
    };
}

std::vector<HistoryRow> ReadHistory(std::string_view bytes)
{
    bool gbk = false;
    FirstLineUtf8(bytes, gbk);
    std::string decoded;
    if (gbk) {
        decoded = Utf8FromGbk(bytes);
        bytes = decoded;
    } else if (bytes.substr(0, kBom.size()) == kBom) {
        bytes.remove_prefix(kBom.size());
    }
    bytes.remove_prefix(HeaderStart(bytes)); // blank lines before the header
    std::vector<std::vector<std::string>> records = CsvRecords(bytes);
    std::vector<HistoryRow> rows;
    if (records.empty())
        return rows;
    std::map<std::string, std::size_t, std::less<>> at;
    for (std::size_t i = 0; i < records.front().size(); ++i)
        at.emplace(records.front()[i], i);
    auto column = [&](std::string_view name) {
        const auto found = at.find(name);
        return found == at.end() ? std::string::npos : found->second;
    };
    const std::size_t started = column("开始时间"), ended = column("结束时间"), way = column("方式"),
                      kind = column("类别"), city = column("城市"), keyword = column("关键词"), result = column("结果"),
                      status = column("退出状态");
    // A row of more or fewer cells than the header (a cell added or taken out by hand) is read by
    // position all the same.
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& cells = records[r];
        if (cells.size() == 1 && cells.front().empty())
            continue; // a blank line
        auto cell = [&cells](std::size_t i) { return i < cells.size() ? Unguarded(cells[i]) : std::string(); };
        HistoryRow row {
            cell(ended), cell(way) == "命令行", cell(kind), cell(city), cell(keyword), cell(result), {}, cell(started)};
        const std::string code = cell(status);
        if (!code.empty() && code.size() < 10 && code.find_first_not_of("0123456789") == std::string::npos)
            row.exitStatus = std::stoi(code);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<HistoryRow> ReadHistoryFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadHistory(bytes);
}

std::vector<HistoryRow> ReadHistoryTail(const std::filesystem::path& file, std::size_t tailBytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
    constexpr std::size_t kHeadBytes = 64 * 1024;
    if (size <= kHeadBytes + tailBytes) {
        in.seekg(0);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return ReadHistory(bytes);
    }
    // The header line, then the tail from the first line that starts in it.
    std::string bytes(kHeadBytes, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::size_t headEnd = bytes.find('\n', HeaderStart(bytes));
    if (headEnd == std::string::npos)
        return {};
    bytes.resize(headEnd + 1);
    std::string tail(tailBytes, '\0');
    in.seekg(static_cast<std::streamoff>(size - tailBytes));
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (!in)
        return {};
    const std::size_t lineStart = tail.find('\n');
    if (lineStart == std::string::npos)
        return {};
    bytes.append(tail, lineStart + 1);
    return ReadHistory(bytes);
}

namespace {

// Seconds of a "2026-12-13 06:00:01" as a count that grows by one a second (local time, as
// written); nothing for another text.
std::optional<std::int64_t> Seconds(const std::string& time)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (time.size() != 19 || std::sscanf(time.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &se) != 6)
        return std::nullopt;
    // Days from 1970-03-01 by the civil calendar.
    const int years = mo <= 2 ? y - 1 : y;
    const std::int64_t days
        = 365LL * years + years / 4 - years / 100 + years / 400 + (153 * ((mo + 9) % 12) + 2) / 5 + d - 1;
    return ((days * 24 + h) * 60 + mi) * 60 + se;
}

// Whether `later` is the search of a command-line run right after `earlier`: the next search starts
// as the one before ends, where a run of its own starts the program first.
bool SameRun(const HistoryRow& earlier, const HistoryRow& later)
{
    const std::optional<std::int64_t> end = Seconds(earlier.ended), start = Seconds(later.started);
    return end && start && *start >= *end && *start - *end <= 1;
}

} // namespace

std::string LastScheduledRunText(const ExportPlaces& places)
{
    std::vector<HistoryRow> last;
    for (const std::filesystem::path& file : HistoryFiles(places)) {
        std::vector<HistoryRow> rows = ReadHistoryTail(file);
        if (!rows.empty() && (last.empty() || rows.back().ended > last.back().ended))
            last = std::move(rows);
    }
    if (last.empty() || !last.back().commandLine)
        return {};
    // The last command-line run: its searches' lines, each starting as the one before it ended
    // (a window's line written meanwhile is passed over).
    std::vector<const HistoryRow*> run {&last.back()};
    for (std::size_t i = last.size() - 1; i-- > 0;) {
        if (!last[i].commandLine)
            continue;
        if (!SameRun(last[i], *run.back()))
            break;
        run.push_back(&last[i]);
    }
    std::reverse(run.begin(), run.end());
    const HistoryRow* worst = run.front();
    for (const HistoryRow* row : run)
        if (row->exitStatus.value_or(0) > worst->exitStatus.value_or(0))
            worst = row;
    if (worst->exitStatus.value_or(0) == 0)
        return {};
    std::string result = worst->result;
    if (run.size() > 1) { // which search it was
        std::string label = worst->city;
        if (!worst->keyword.empty())
            label += (label.empty() ? "" : " ") + worst->keyword;
        if (worst->kind == "兼职")
            label += " 兼职";
        result = label + "：" + result;
    }
    return GbkFromUtf8("   上次计划任务未完成：" + result + "（" + worst->ended + "）");
}

} // namespace quillmarsh
