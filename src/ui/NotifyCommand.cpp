#include "ui/NotifyCommand.h"

#include "collect/RunHistory.h"
#include "collect/SearchInputs.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"
#include "ui/CommandLine.h"
#include "ui/Console.h"
#include "ui/Text.h"

#include <QCommandLineParser>

#include <fstream>
#include <iterator>

namespace quillmarsh {

namespace {

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void SayError(const QString& text) { WriteConsoleLine(ConsoleStream::Errors, QStringLiteral("quillmarsh: ") + text); }

} // namespace

QString ReadNotifyOptions(
    const QCommandLineParser& parser, const std::filesystem::path& workingDir, NotifyRequest& notify)
{
    const QString file = QString::fromLatin1(kNotifyOption), on = QString::fromLatin1(kNotifyOnOption);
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
    if (!path.is_absolute())
        path = workingDir / path;
    const QString shown = QString::fromStdU16String(Utf16FromPath(path));
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return QStringLiteral("--notify：“%1”是文件夹，不是文件").arg(shown);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad())
        return QStringLiteral("--notify：无法读取文件“%1”").arg(shown);
    NotifyTargets read = ReadNotifyTargets(bytes);
    if (!read.error.empty())
        return QStringLiteral("--notify：文件“%1”").arg(shown) + Utf8(read.error);
    notify.targets = std::move(read.targets);
    if (parser.isSet(QStringLiteral("searches")))
        notify.title = QString::fromStdU16String(
            Utf16FromPath(PathFromUtf16(parser.value(QStringLiteral("searches")).toStdU16String()).stem()));
    return {};
}

RunReport::RunReport(ExportPlaces places, NotifyRequest notify, ProxySetting proxy)
    : places_(std::move(places)), notify_(std::move(notify)), proxy_(std::move(proxy))
{
}

void RunReport::Begin()
{
    started_ = std::chrono::system_clock::now();
    if (notify_.targets.empty() || notify_.on != NotifyOn::Failure)
        return;
    for (const std::filesystem::path& file : HistoryFiles(places_))
        for (const HistoryRow& row : ReadHistoryFile(file))
            if (row.commandLine && row.exitStatus)
                lastStatus_[{row.kind, row.city, row.keyword}] = *row.exitStatus;
}

void RunReport::SearchEnded(const Search& search, int status, const QString& lastText)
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
        AddDownload(entry, *download_);
        entry.ended = std::chrono::system_clock::now();
    }
    entry.commandLine = true;
    entry.exitStatus = status;
    std::filesystem::path file;
    if (const HistoryWrite written = WriteHistory(places_, entry, file); written != HistoryWrite::Written)
        SayError(ToQString(HistoryFailedText(written, file)).trimmed());

    SearchResult result;
    result.city = city;
    result.keyword = Utf8FromGbk(entry.keyword);
    result.partTime = search.kind == ResumeKind::PartTime;
    result.pages = entry.pages.value_or(search.pages);
    result.fetched = entry.fetched.value_or(0);
    result.failed = entry.missing.value_or(result.pages - result.fetched);
    result.listed = entry.listed.value_or(0);
    result.fresh = entry.fresh.value_or(0);
    result.saved = entry.downloaded.value_or(0);
    result.notSaved = entry.failed.value_or(0);
    result.result = Utf8FromGbk(entry.result);
    result.result.erase(0, result.result.find_first_not_of(' '));
    result.status = status;
    results_.push_back(std::move(result));
    run_.reset();
    download_.reset();
}

void RunReport::Finish(int status)
{
    if (notify_.targets.empty())
        return;
    bool recovered = false;
    if (status == 0) {
        for (const auto& [key, last] : lastStatus_)
            for (const SearchResult& s : results_)
                if (last != 0 && key == std::tuple(std::string(s.partTime ? "兼职" : "全职"), s.city, s.keyword))
                    recovered = true;
    }
    if (notify_.on == NotifyOn::Failure && status == 0 && !recovered)
        return;
    RunResult result {status, results_, {}};
    result.text = ResultText(notify_.title.toStdString(), status, results_, recovered);
    NotifyNetwork network;
    network.proxy = proxy_.proxy;
    network.proxyUser = proxy_.user;
    network.proxyPassword = proxy_.password;
    for (const NotifyTarget& target : notify_.targets) {
        const std::string error = SendNotification(target, result, network);
        if (!error.empty())
            SayError(QStringLiteral("结果未能发送到第%1行的%2：%3")
                         .arg(target.line)
                         .arg(Utf8(TargetName(target)), Utf8(error)));
    }
}

} // namespace quillmarsh
