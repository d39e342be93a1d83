/*
 * Reads the notify options, then records and reports a command-line run. Each search or failed
 * start becomes a history line and a SearchResult, and at the end the results go to the notify
 * targets. RunReport::Begin must come first: it loads the status each target was last told from
 * the state files beside the history, and Finish uses that to choose who hears of this run. Finish
 * sends each message on a worker and collects the answers on the context object's thread. It
 * stores newly told statuses through KeepTold and calls done once, after the last answer.
 * ReportNotRun drives one report for a run that never searched.
 */
#include "ui/NotifyCommand.h"

#include "base/SystemFiles.h"
#include "collect/RunHistory.h"
#include "collect/SearchInputs.h"
#include "support/Worker.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"
#include "ui/CommandLine.h"
#include "ui/Console.h"
#include "ui/SearchesFile.h"
#include "ui/Text.h"

#include <QCommandLineParser>
#include <QEventLoop>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace quillmarsh {

namespace {

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void SayError(const QString& text) { WriteConsoleLine(ConsoleStream::Errors, QStringLiteral("quillmarsh: ") + text); }

// Where what each target was last told is kept: beside the history, in the order it is written to.
std::vector<std::filesystem::path> NotifyStateFiles(const ExportPlaces& places)
{
    std::vector<std::filesystem::path> files = HistoryFiles(places);
    for (std::filesystem::path& file : files)
        file.replace_filename(PathFromUtf8(kNotifyStateFileName));
    return files;
}

QString Shown(const std::filesystem::path& file) { return QString::fromStdU16String(Utf16FromPath(file)); }

// The state file's bytes: empty when there is none; nothing when it is there and cannot be read.
std::optional<std::string> ReadState(const std::filesystem::path& file)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    // Checked before the error code, since status reports a missing file through it too; only then
    // does an error, or anything but a regular file, count as unreadable.
    if (status.type() == std::filesystem::file_type::not_found)
        return std::string();
    if (ec || status.type() != std::filesystem::file_type::regular)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    // The last, short read fails but still leaves its count: a 5000-byte file is read as 4096 and
    // then 904 bytes.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Appends `line` to the state file, tried again while another program holds it, as the history is.
AppendOutcome AppendState(const std::filesystem::path& file, const std::string& line)
{
    const HistoryRetry retry;
    // Only a held file is tried again, at most retry.tries times in all with retry.wait between;
    // an appended or failed outcome returns at once.
    for (int attempt = 1;; ++attempt) {
        const AppendOutcome outcome = AppendLocked(file, kNotifyStateHead, line);
        if (outcome != AppendOutcome::Held || attempt >= retry.tries)
            return outcome;
        std::this_thread::sleep_for(retry.wait);
    }
}

} // namespace

QString ReadNotifyOptions(
    const QCommandLineParser& parser, const std::filesystem::path& workingDir, NotifyRequest& notify)
{
    const QString file = QString::fromLatin1(kNotifyOption), on = QString::fromLatin1(kNotifyOnOption);
    // --notify-on needs --notify. Its value is trimmed: failure selects NotifyOn::Failure, always
    // leaves notify.on as it was, and anything else is an error.
    if (parser.isSet(on)) {
        if (!parser.isSet(file))
            return QStringLiteral("--notify-on 要与 --notify 一起用");
        const QString value = parser.value(on).trimmed();
        if (value == QLatin1String("failure"))
            notify.on = NotifyOn::Failure;
        else if (value != QLatin1String("always"))
            return QStringLiteral("--notify-on 只能是 failure 或 always，不是“%1”").arg(value);
    }
    if (!parser.isSet(file))
        return {};
    std::filesystem::path path = PathFromUtf16(parser.value(file).toStdU16String());
    // A relative path is taken from workingDir, not from the process's current folder.
    if (!path.is_absolute())
        path = workingDir / path;
    const QString shown = QString::fromStdU16String(Utf16FromPath(path));
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return QStringLiteral("--notify：“%1”是文件夹，不是文件").arg(shown);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as no bytes, so the open state is checked after the read.
    if (!in.is_open() || in.bad())
        return QStringLiteral("--notify：无法读取文件“%1”").arg(shown);
    NotifyTargets read = ReadNotifyTargets(bytes);
    if (!read.error.empty())
        return QStringLiteral("--notify：文件“%1”").arg(shown) + Utf8(read.error);
    notify.targets = std::move(read.targets);
    // The searched text keys the saved state. With a searches file it is that file's absolute,
    // normalised path, and the title is its stem. Otherwise it is the kind, the city's code (or
    // the city as typed when CityIndex knows none) and the keyword, one per line.
    if (parser.isSet(QStringLiteral("searches"))) {
        std::filesystem::path searches = PathFromUtf16(parser.value(QStringLiteral("searches")).toStdU16String());
        notify.title = QString::fromStdU16String(Utf16FromPath(searches.stem()));
        if (!searches.is_absolute())
            searches = workingDir / searches;
        notify.searched = Utf8FromPath(searches.lexically_normal());
    } else {
        // Two schedules of other searches that send to one robot each keep their own state.
        const QString city = parser.value(QStringLiteral("city")).trimmed();
        const std::optional<int> index = CityIndex(city);
        notify.searched = (parser.isSet(QStringLiteral("part-time")) ? "兼职\n" : "全职\n")
            + (index ? std::string(kCities[static_cast<std::size_t>(*index)].code) : city.toStdString()) + '\n'
            + parser.value(QStringLiteral("keyword")).toStdString();
    }
    return {};
}

RunReport::RunReport(ExportPlaces places, NotifyRequest notify, ProxySetting proxy)
    : places_(std::move(places)), notify_(std::move(notify)), proxy_(std::move(proxy))
{
}

void RunReport::Begin()
{
    // Taken even with no targets: it dates the history lines of searches that never started.
    started_ = std::chrono::system_clock::now();
    if (notify_.targets.empty())
        return;
    // The file written last holds over the other: the history, and what was told beside it, may
    // have moved to Documents and back.
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> read;
    for (const std::filesystem::path& file : NotifyStateFiles(places_)) {
        const std::optional<std::string> bytes = ReadState(file);
        if (!bytes) {
            // Not taken for "nothing told": a target not found in another is told what it is now.
            stateUnknown_ = true;
            SayError(QStringLiteral("通知状态未能读取：%1！").arg(Shown(file)));
            continue;
        }
        std::error_code ec;
        // A time that cannot be read is file_time_type::min, so that file sorts first and loses to
        // every other.
        read.emplace_back(std::filesystem::last_write_time(file, ec), *bytes);
    }
    // Stable, so files with equal times keep the NotifyStateFiles order; since files are read
    // oldest first, a later file's status for a key overwrites an earlier one's.
    std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [when, bytes] : read)
        for (const auto& [key, status] : ReadNotifyState(bytes))
            told_[key] = status;
}

void RunReport::SearchEnded(const Search& search, int status, const QString& lastText, const QString& downloadText)
{
    const std::string city(kCities[static_cast<std::size_t>(search.city)].name);
    HistoryEntry entry;
    if (run_) {
        entry = HistoryOfRun(search.kind, *run_);
    } else {
        // The run never got going (no worker, or stopped first): what was asked, and what was said.
        entry.started = started_;
        entry.ended = std::chrono::system_clock::now();
        entry.kind = search.kind;
        entry.city = city;
        entry.keyword = FromQString(search.keyword);
        entry.pages = search.pages;
        entry.result = FromQString(lastText);
    }
    if (download_) {
        AddDownload(entry, *download_, FromQString(downloadText));
        // With a download, the line ends now, after it.
        entry.ended = std::chrono::system_clock::now();
    }
    entry.commandLine = true;
    entry.exitStatus = status;
    WriteLine(entry);

    SearchResult result;
    result.city = city;
    result.keyword = Utf8FromGbk(entry.keyword);
    result.partTime = search.kind == ResumeKind::PartTime;
    // The entry's counts win over the search's; without a missing count, failed pages are those
    // not fetched, so 5 pages with 3 fetched give 2.
    result.pages = entry.pages.value_or(search.pages);
    result.fetched = entry.fetched.value_or(0);
    result.failed = entry.missing.value_or(result.pages - result.fetched);
    result.listed = entry.listed.value_or(0);
    result.fresh = entry.fresh.value_or(0);
    result.saved = entry.downloaded.value_or(0);
    result.notSaved = entry.failed.value_or(0);
    result.result = Utf8FromGbk(entry.result);
    // The result text loses its leading spaces, which the history line keeps.
    result.result.erase(0, result.result.find_first_not_of(' '));
    result.status = status;
    results_.push_back(std::move(result));
    // Cleared so the next search does not reuse this one's run or download.
    run_.reset();
    download_.reset();
}

void RunReport::NotRun(const QString& reason)
{
    HistoryEntry entry;
    entry.started = started_;
    entry.ended = std::chrono::system_clock::now();
    entry.commandLine = true;
    entry.noSearch = true;
    entry.result = FromQString(reason);
    entry.exitStatus = kExitBadArguments;
    WriteLine(entry);
    SearchResult result;
    // The result carries the reason as UTF-8, while the history line takes it through FromQString.
    result.result = reason.toStdString();
    result.status = kExitBadArguments;
    results_.push_back(std::move(result));
}

void RunReport::WriteLine(const HistoryEntry& entry)
{
    std::filesystem::path file;
    if (const HistoryWrite written = WriteHistory(places_, entry, file); written != HistoryWrite::Written)
        SayError(ToQString(HistoryFailedText(written, file)).trimmed());
    // Kept even when writing failed: KeepTold puts the state beside whichever file WriteHistory
    // named.
    historyFile_ = file;
}

bool RunReport::Finish(int status, QObject* context, std::function<void()> done)
{
    // Each target hears of its own failures, and once of the recovery after one it was told of.
    struct Message {
        NotifyTarget target;
        std::string key;
        bool recovered = false;
    };
    std::vector<Message> messages;
    for (const NotifyTarget& target : notify_.targets) {
        Message message {target, NotifyStateKey(target, notify_.searched), false};
        const auto told = told_.find(message.key);
        // Any failing status is sent. A target last told status 2 hears a run ending in 0 as a
        // recovery. One told 0 hears a 0 only under NotifyOn::Always. One never told, when a state
        // file was unreadable, hears any outcome.
        message.recovered = status == 0 && told != told_.end() && told->second != 0;
        if (notify_.on == NotifyOn::Always || status != 0 || message.recovered
            || (told == told_.end() && stateUnknown_))
            messages.push_back(std::move(message));
    }
    // With nothing to send, done is never called, and false tells the caller not to wait.
    if (messages.empty())
        return false;
    NotifyNetwork network;
    network.proxy = proxy_.proxy;
    network.proxyUser = proxy_.user;
    network.proxyPassword = proxy_.password;
    // What each target answered, said in the file's order once all are done.
    struct Answers {
        std::size_t left = 0;
        std::vector<std::string> errors;
    };
    // Shared by every sender: left counts the answers still to come, and errors keeps each answer
    // at its message's index, so reports come out in the file's order whatever order the answers
    // arrive in.
    auto answers = std::make_shared<Answers>(Answers {messages.size(), std::vector<std::string>(messages.size())});
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Message& message = messages[i];
        RunResult result {status, results_, {}};
        result.text = ResultText(notify_.title.toStdString(), status, results_, message.recovered);
        const auto told = told_.find(message.key);
        // Whether this answer must be stored: with no record, only a failure or an unknown state;
        // with one, only a different status, so told 0 and ending 0 writes nothing.
        const bool changes = told == told_.end() ? status != 0 || stateUnknown_ : told->second != status;
        // Told on the window's thread, where the run lives.
        auto answered = [this, context, done, answers, i, messages, status, changes](const std::string& error) {
            QMetaObject::invokeMethod(
                context,
                [this, done, answers, i, messages, status, changes, error] {
                    answers->errors[i] = error;
                    if (error.empty() && changes)
                        KeepTold(messages[i].key, status);
                    // Only the last answer reports the errors and calls done.
                    if (--answers->left > 0)
                        return;
                    for (std::size_t j = 0; j < messages.size(); ++j)
                        if (!answers->errors[j].empty())
                            SayError(QStringLiteral("结果未能发送到第%1行的%2：%3")
                                         .arg(messages[j].target.line)
                                         .arg(Utf8(TargetName(messages[j].target)), Utf8(answers->errors[j])));
                    done();
                },
                Qt::QueuedConnection);
        };
        auto send = [target = message.target, result = std::move(result), network, answered] {
            answered(SendNotification(target, result, network));
        };
        // Without a worker the send runs here, and its answer still arrives queued, through
        // context's event loop.
        if (!StartWorker(send))
            send();
    }
    return true;
}

void RunReport::KeepTold(const std::string& key, int status)
{
    told_[key] = status;
    // Beside the history this run wrote to; the next place when that one takes no file.
    std::vector<std::filesystem::path> files = NotifyStateFiles(places_);
    std::filesystem::path beside = historyFile_;
    beside.replace_filename(PathFromUtf8(kNotifyStateFileName));
    // Files before the one beside the history just written are skipped; if none is beside it, all
    // are tried in order.
    if (const auto at = std::find(files.begin(), files.end(), beside); at != files.end())
        files.erase(files.begin(), at);
    for (const std::filesystem::path& file : files) {
        std::error_code ignored;
        if (file.parent_path() != places_.programDir) // the program's own folder is never made
            std::filesystem::create_directories(file.parent_path(), ignored);
        // An appended or held outcome ends the attempt; a failure moves on to the next file and is
        // reported only for the last one.
        switch (AppendState(file, NotifyStateLine(key, status))) {
        case AppendOutcome::Appended:
            return;
        case AppendOutcome::Held:
            SayError(QStringLiteral("通知状态未能写入,文件正被其他程序使用：%1！").arg(Shown(file)));
            return;
        case AppendOutcome::Failed:
            if (file == files.back())
                SayError(QStringLiteral("通知状态未能写入：%1！").arg(Shown(file)));
            break;
        }
    }
}

int ReportNotRun(
    const ExportPlaces& places, const NotifyRequest& notify, const QString& reason, const ProxySetting& proxy)
{
    // Both stay until the process ends: a sender still on its way when a stop ends the loop tells
    // the report through the loop.
    auto* report = new RunReport(places, notify, proxy);
    auto* loop = new QEventLoop;
    report->Begin();
    report->NotRun(reason);
    // Stays bad-arguments unless a stop request ends the wait first, which makes it kExitStopped.
    int status = kExitBadArguments;
    WatchStopRequests(loop, [loop, &status](const QString& what) {
        if (status == kExitStopped)
            return;
        SayError(QStringLiteral("采集已停止：") + what);
        status = kExitStopped;
        loop->quit();
    });
    // The loop runs only when some target is being told, and quits after the last answer or the
    // first stop.
    if (report->Finish(kExitBadArguments, loop, [loop] { loop->quit(); }))
        loop->exec();
    return status;
}

} // namespace quillmarsh
