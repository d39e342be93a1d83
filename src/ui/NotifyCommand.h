#pragma once

#include "collect/ExportPlace.h"
#include "collect/Notify.h"
#include "collect/NotifyTargets.h"
#include "collect/ResumeExport.h"
#include "collect/RunBoard.h"
#include "collect/RunHistory.h"
#include "collect/RunSettings.h"

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QCommandLineParser;
class QObject;

namespace quillmarsh {

struct Search;

// When a run's result is sent: every time, or only when the run did not end with 0 (and once,
// when it ends with 0 again after failures).
enum class NotifyOn { Always, Failure };

// Where the command line sends its result, from --notify FILE and --notify-on.
struct NotifyRequest {
    std::vector<NotifyTarget> targets; // credentials: never printed
    NotifyOn on = NotifyOn::Always;
    QString title = QStringLiteral("搜索"); // how the message names the searches: the searches file's name
    // What was searched, in what each target was last told (NotifyStateKey): the searches file's
    // whole path, or the kind, city and keyword given.
    std::string searched;
};

// The options' rows for the usage and the parser: names, value names and help texts (UTF-8).
inline constexpr const char* kNotifyOption = "notify";
inline constexpr const char* kNotifyOptionValue = "文件";
inline constexpr const char* kNotifyOptionHelp = "运行完把结果发到文件里的每个地址（企业微信、钉钉、飞书群机器人或其他"
                                                 "网址），每行一个：地址，签名的机器人再加密钥";
inline constexpr const char* kNotifyOnOption = "notify-on";
inline constexpr const char* kNotifyOnOptionValue = "failure|always";
inline constexpr const char* kNotifyOnOptionHelp
    = "failure：只在退出状态不是 0 时发送，恢复后发一次“恢复正常”；always（默认）：每次都发送";

// Reads --notify and --notify-on from the parsed arguments; the file is found from `workingDir`.
// An empty text when they are fine (or not given), else why not. The text names the file and the
// line, never what the line holds.
QString ReadNotifyOptions(
    const QCommandLineParser& parser, const std::filesystem::path& workingDir, NotifyRequest& notify);

// What a command-line run reports: one history line for each search, with its run and its
// download, and, after the last, the result sent to every target.
class RunReport {
public:
    RunReport(ExportPlaces places, NotifyRequest notify, ProxySetting proxy);

    // Before the first search: what each target was last told (kNotifyStateFileName), for
    // --notify-on failure.
    void Begin();
    // The current search's run and download ended as told.
    void Collected(const RunRecord& run) { run_ = run; }
    void Downloaded(const ExportOutcome& outcome) { download_ = outcome; }
    // The current search is over with `status`; `lastText` is its last status text (shown when no
    // run record tells how it ended), `downloadText` the download's (the result when the download
    // could not save every file). Writes its history line; says on standard error when it cannot.
    void SearchEnded(const Search& search, int status, const QString& lastText, const QString& downloadText = {});
    // A command line that could not run its searches (kExitBadArguments): its one history line,
    // with `reason` as the result, and no search.
    void NotRun(const QString& reason);
    // The run is over with `status`: sends the result as --notify asks, to every target at once,
    // each on a thread of its own, while the window's thread goes on (a request to stop is heard
    // meanwhile). A target that cannot be reached or refuses is named on standard error; the
    // status stays as it is. `done` is called on `context`'s thread once every target is done;
    // false, and `done` never called, when there is nothing to send.
    bool Finish(int status, QObject* context, std::function<void()> done);

private:
    void WriteLine(const HistoryEntry& entry);
    // Keeps that the target with `key` was told `status`.
    void KeepTold(const std::string& key, int status);

    ExportPlaces places_;
    NotifyRequest notify_;
    ProxySetting proxy_;
    std::chrono::system_clock::time_point started_ {};
    std::optional<RunRecord> run_;
    std::optional<ExportOutcome> download_;
    std::vector<SearchResult> results_;
    // What each target was last told, by its key (NotifyStateKey).
    std::map<std::string, int> told_;
    bool stateUnknown_ = false;         // a file of what was told could not be read
    std::filesystem::path historyFile_; // where the history was last written (or tried)
};

// The command line that could not run its searches, as --notify asks: its history line and the
// failure sent (RunReport::NotRun), in an event loop of its own that a request to stop ends. The
// status to end with: kExitBadArguments, or kExitStopped when it was stopped while sending. It is
// sent through `proxy` when one was given.
int ReportNotRun(
    const ExportPlaces& places, const NotifyRequest& notify, const QString& reason, const ProxySetting& proxy = {});

} // namespace quillmarsh
