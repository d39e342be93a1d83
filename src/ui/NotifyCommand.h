#pragma once

#include "collect/ExportPlace.h"
#include "collect/Notify.h"
#include "collect/NotifyTargets.h"
#include "collect/ResumeExport.h"
#include "collect/RunBoard.h"
#include "collect/RunSettings.h"

#include <QString>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class QCommandLineParser;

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

    // Before the first search: the last status of each search as the history tells it, for
    // --notify-on failure.
    void Begin();
    // The current search's run and download ended as told.
    void Collected(const RunRecord& run) { run_ = run; }
    void Downloaded(const ExportOutcome& outcome) { download_ = outcome; }
    // The current search is over with `status`; `lastText` is its last status text (shown when no
    // run record tells how it ended). Writes its history line; says on standard error when it
    // cannot.
    void SearchEnded(const Search& search, int status, const QString& lastText);
    // The run is over with `status`: sends the result as --notify asks. A target that cannot be
    // reached or refuses is named on standard error; the status stays as it is.
    void Finish(int status);

private:
    ExportPlaces places_;
    NotifyRequest notify_;
    ProxySetting proxy_;
    std::chrono::system_clock::time_point started_ {};
    std::optional<RunRecord> run_;
    std::optional<ExportOutcome> download_;
    std::vector<SearchResult> results_;
    // Of each search (kind, city, keyword; UTF-8), the status its last line in the history holds.
    std::map<std::tuple<std::string, std::string, std::string>, int> lastStatus_;
};

} // namespace quillmarsh
