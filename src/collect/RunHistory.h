#pragma once

#include "collect/ResumeKind.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

class CollectionState;
class Controls;
struct ExportOutcome;
struct ExportPlaces;
struct RunRecord;

// The run history: one line for every run, from the window or the command line, in "运行记录.csv"
// where the downloads go (beside "已下载简历"). UTF-8 with a byte-order mark, so Excel and WPS open
// it as it is; the header line once, at the top; CR LF. It holds what a run asked and got, never a
// password, a cookie or a notification address.
inline constexpr std::string_view kHistoryFileName = "运行记录.csv"; // UTF-8

// The history file beside the download folders in `baseDir` (ChooseExportBase).
std::filesystem::path HistoryFile(const std::filesystem::path& baseDir);
// Where the history may be, in the order it is written to: beside the program (unless nothing may
// go there), then in the program's folder in Documents (when there is one).
std::vector<std::filesystem::path> HistoryFiles(const ExportPlaces& places);

// One line of the history. Texts are program text (GBK); a count that the run cannot tell (the
// download's, for a run without one) is left empty.
struct HistoryEntry {
    std::chrono::system_clock::time_point started {};
    std::chrono::system_clock::time_point ended {};
    bool commandLine = false; // 方式: 命令行, else 窗口
    ResumeKind kind = ResumeKind::FullTime;
    bool noSearch = false; // a command line that could not run its searches: no 类别
    std::string city;      // the city's name (UTF-8, as kCities holds it); empty when the run had none
    std::string keyword;   // program text
    std::optional<std::int64_t> pages;
    std::optional<std::int64_t> fetched;
    std::optional<std::int64_t> missing;
    std::optional<int> listed;
    std::optional<int> fresh;
    std::optional<int> already;
    std::optional<int> repeats;
    std::optional<int> downloaded;
    std::optional<int> failed;
    std::string result;            // program text: the run's last status text; its leading blanks are cut
    std::optional<int> exitStatus; // the command line's only
};

// The entry of a collection run that ended with `record` (its counts, its city, its end text).
HistoryEntry HistoryOfRun(ResumeKind kind, const RunRecord& record);
// Adds what a download that went as `outcome` wrote; `doneText` (program text, its completion
// text) becomes the result when the entry has none, or when the download could not save every file.
void AddDownload(HistoryEntry& entry, const ExportOutcome& outcome, std::string_view doneText = {});

// The header line and a line of the history, UTF-8, each ending in CR LF; the file begins with the
// byte-order mark and the header. A cell holding a comma, a quote or a line break is quoted; text
// that a spreadsheet would take for a formula (=, +, -, @ first) gets a ' in front.
std::string HistoryHead();
std::string HistoryLine(const HistoryEntry& entry);

// "2026-12-13 06:00:01", the machine's local time.
std::string HistoryTime(std::chrono::system_clock::time_point when);

enum class HistoryWrite {
    Written,
    Held,   // another program held the file at every try (Excel has it open)
    Failed, // it cannot be created or written (a folder that takes no files, a full disk)
};

// How often a line is tried while another program holds the file, and the wait in between.
struct HistoryRetry {
    int tries = 10;
    std::chrono::milliseconds wait {500};
};

// Appends the entry's line to `file` under a lock, so lines of two programs never mix, with the
// header first when the file is new or empty; a line is written whole or not at all. While
// another program holds the file it is tried again as `retry` says. A file a person has edited
// keeps its shape: the line starts on a line of its own, its cells go in the header's order
// (found by name; the header is never rewritten), and a file saved back as GBK gets it in GBK.
HistoryWrite WriteHistory(const std::filesystem::path& file, const HistoryEntry& entry, HistoryRetry retry = {});

// Appends the entry's line to the history where the downloads go: the first of HistoryFiles that
// takes it (the folder in Documents is made when missing). `file` is told the last one tried. No
// download folder is made for it.
HistoryWrite WriteHistory(
    const ExportPlaces& places, const HistoryEntry& entry, std::filesystem::path& file, HistoryRetry retry = {});

// Program text: why the line could not be written, naming the file. Empty for Written.
std::string HistoryFailedText(HistoryWrite outcome, const std::filesystem::path& file);

// The status bar's pane that says a history line could not be written: the one that greets the
// user, so the run's and the download's own texts stay.
inline constexpr int kHistoryPane = 4;

// The window's history: every collection run of either tab adds its line as it ends (on its own
// thread), into the history where its tab's downloads go; a line that cannot be written is said on
// the status bar. `controls` must outlive every run.
void KeepWindowHistory(Controls& controls, CollectionState& state, ExportPlaces places);
// At a press of the kind's download button (window's thread): what the download is to be told when
// its files are written, which adds its line: the keyword read now, the city of the tab's last run.
std::function<void(const ExportOutcome&)> WindowDownloadLine(
    ResumeKind kind, Controls& controls, CollectionState& state, const ExportPlaces& places);

// What the collection pane says when the window opens and the last line of the history (beside
// the program, or in Documents: the later one) is a command-line run whose searches did not all
// end with 0: "   上次计划任务未完成：<结果>（<结束时间>）" of its worst search, the search named
// before its result when the run had several; program text. Empty otherwise. Reads only the
// history's tail.
std::string LastScheduledRunText(const ExportPlaces& places);

// A line of the history read back, texts UTF-8 as written.
struct HistoryRow {
    std::string ended;
    bool commandLine = false;
    std::string kind;
    std::string city;
    std::string keyword;
    std::string result;
    std::optional<int> exitStatus;
    std::string started;
};

// The lines of a history file's bytes, in order, found by the header's column names (a person may
// have reordered the columns in a spreadsheet); a row of another number of cells is read by
// position. UTF-8, with or without its byte-order mark, or GBK (a spreadsheet's save). A last line
// without its line break is being written and is left out; a quote left open spoils only its own
// line.
std::vector<HistoryRow> ReadHistory(std::string_view bytes);
// The same from the file; nothing when it cannot be read or does not exist.
std::vector<HistoryRow> ReadHistoryFile(const std::filesystem::path& file);
// The lines of the file's last `tailBytes` (the first one that starts in them on), read with its
// header: what the last runs wrote, in time and memory that do not grow with the file.
std::vector<HistoryRow> ReadHistoryTail(const std::filesystem::path& file, std::size_t tailBytes = 256 * 1024);

} // namespace quillmarsh
