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

std::string Cell(std::string_view text)
{
    std::string cell;
    if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos)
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

// The records of CSV text: cells split at commas, quoted cells may hold anything. Only records
// that end in a line break count.
std::vector<std::vector<std::string>> CsvRecords(std::string_view text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string cell;
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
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
            if (!cell.empty() && cell.back() == '\r' && !wasQuoted)
                cell.pop_back();
            record.push_back(std::move(cell));
            records.push_back(std::move(record));
            cell.clear();
            record.clear();
            wasQuoted = false;
        } else if (c != '\r' || !wasQuoted) {
            cell += c;
        }
    }
    return records;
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
    if (entry.result.empty())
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

std::string HistoryLine(const HistoryEntry& e)
{
    std::string result = e.result;
    result.erase(0, result.find_first_not_of(' '));
    const std::string_view caption = Traits(e.kind).tabCaption; // "全职简历": the kind is its first two
    const std::string cells[] = {HistoryTime(e.started), HistoryTime(e.ended), e.commandLine ? "命令行" : "窗口",
        std::string(caption.substr(0, caption.size() - std::string_view("简历").size())), Cell(e.city),
        Cell(Utf8FromGbk(e.keyword)), Cell(e.pages), Cell(e.fetched), Cell(e.missing), Cell(e.listed), Cell(e.fresh),
        Cell(e.already), Cell(e.repeats), Cell(e.downloaded), Cell(e.failed), Cell(Utf8FromGbk(result)),
        Cell(e.exitStatus)};
    std::string line;
    for (const std::string& cell : cells) {
        line += cell;
        line += ',';
    }
    line.back() = '\r';
    return line + '\n';
}

HistoryWrite WriteHistory(const std::filesystem::path& file, const HistoryEntry& entry, HistoryRetry retry)
{
    const std::string line = HistoryLine(entry);
    for (int attempt = 1;; ++attempt) {
        switch (AppendLocked(file, HistoryHead(), line)) {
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
    if (bytes.substr(0, kBom.size()) == kBom)
        bytes.remove_prefix(kBom.size());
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
    const std::size_t ended = column("结束时间"), way = column("方式"), kind = column("类别"), city = column("城市"),
                      keyword = column("关键词"), result = column("结果"), status = column("退出状态");
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& cells = records[r];
        auto cell = [&cells](std::size_t i) { return i < cells.size() ? Unguarded(cells[i]) : std::string(); };
        if (cells.size() != records.front().size())
            continue;
        HistoryRow row {cell(ended), cell(way) == "命令行", cell(kind), cell(city), cell(keyword), cell(result), {}};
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

std::string LastScheduledRunText(const ExportPlaces& places)
{
    std::optional<HistoryRow> last;
    for (const std::filesystem::path& file : HistoryFiles(places)) {
        std::vector<HistoryRow> rows = ReadHistoryFile(file);
        if (!rows.empty() && (!last || rows.back().ended > last->ended))
            last = std::move(rows.back());
    }
    if (!last || !last->commandLine || last->exitStatus.value_or(0) == 0)
        return {};
    return GbkFromUtf8("   上次计划任务未完成：" + last->result + "（" + last->ended + "）");
}

} // namespace quillmarsh
