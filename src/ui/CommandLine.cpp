#include "ui/CommandLine.h"

#include "collect/CollectionState.h"
#include "collect/ExportJobs.h"
#include "collect/ListRows.h"
#include "collect/Notify.h"
#include "collect/RequestPace.h"
#include "collect/ResumeExport.h"
#include "collect/ResumeTable.h"
#include "collect/SearchInputs.h"
#include "support/Worker.h"
#include "text/NativePath.h"
#include "ui/CityComboBox.h"
#include "ui/Console.h"
#include "ui/MainWindow.h"
#include "ui/SearchesFile.h"
#include "ui/StartArguments.h"
#include "ui/StatusBar.h"
#include "ui/Text.h"
#include "web/HttpRequest.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string_view>
#include <system_error>

namespace quillmarsh {

namespace {

// The command line's options, in the order the usage lists them. Names and value names are what
// the parser reads; texts are UTF-8.
struct OptionRow {
    const char* names; // comma-separated, the first the long one
    const char* value; // the value's name in the usage; empty for a switch
    const char* help;
};
constexpr OptionRow kOptionRows[] = {
    {"city", "城市", "长沙、武汉、北京或上海"},
    {"keyword", "关键词", "职位关键词；空的关键词写作 --keyword \"\""},
    {"pages", "页数", "采集的页数，从 1 起的整数"},
    {"part-time", "", "采集兼职简历（兼职简历标签页），下载到“已下载兼职简历”"},
    {"searches", "文件",
        "每行一个搜索：城市 关键词 页数，第四个词“兼职”表示兼职简历；空行跳过，# 起（在行首或空格后）到行尾是注释"},
    {"only-new", "", "只列出新简历：跳过下载文件夹里已有的简历"},
    {"skip-repeats", "", "跳过重复简历"},
    {"pace", "秒", "请求间隔：1、3 或 5 秒（默认不等待）"},
    {"cookie-file", "文件", "Cookie：cookies.txt 文件，或写着浏览器 Cookie 请求头的值的文件"},
    {"proxy", "主机:端口", "经这个 http:// 代理服务器发出请求"},
    {"proxy-user", "用户名", "代理服务器的用户名；密码只从环境变量 QUILLMARSH_PROXY_PASSWORD 读取"},
    {"table", "文件.xlsx", "另存一份所列简历的 Excel 表格（多个搜索时，文件名后加上各个搜索）"},
    {kNotifyOption, kNotifyOptionValue, kNotifyOptionHelp},
    {kNotifyOnOption, kNotifyOnOptionValue, kNotifyOnOptionHelp},
    {"update-rules", "", "更新网站的解析规则：下载、验证签名并自检后使用（单独使用）"},
    {"version", "", "显示程序的版本和所用解析规则的版本与来源"},
    {"help,h", "", "显示这个说明"},
};

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString LongName(const OptionRow& row) { return Utf8(row.names).section(u',', 0, 0); }

QString Dashed(const QString& name) { return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name; }

bool HasControlCharacters(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

QString PathText(const std::filesystem::path& path) { return QString::fromStdU16String(Utf16FromPath(path)); }

std::filesystem::path PathOf(const QString& argument, const std::filesystem::path& workingDir)
{
    std::filesystem::path path = PathFromUtf16(argument.toStdU16String());
    return path.is_absolute() ? path : workingDir / path;
}

// The bytes of a file the arguments name, or why it cannot be read.
std::optional<std::string> ReadBytes(const std::filesystem::path& path, QString& error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = QStringLiteral("“%1”是文件夹，不是文件").arg(PathText(path));
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || (!in.good() && !in.eof())) {
        error = QStringLiteral("无法读取文件“%1”").arg(PathText(path));
        return std::nullopt;
    }
    return bytes;
}

// With several searches, each one's table: the given name followed by the search's city, keyword
// and tab, made safe and unique, in the given folder.
std::filesystem::path TableOfSearch(const std::filesystem::path& table, const Search& search, QSet<QString>& used)
{
    QString part = Utf8(kCities[static_cast<std::size_t>(search.city)].name);
    if (!search.keyword.isEmpty())
        part += u'-' + search.keyword;
    if (search.kind == ResumeKind::PartTime)
        part += u'-' + PartTimeWord();
    const QString stem = PathText(table.stem()) + u'-' + Utf8(SafeNameComponent(FromQString(part)));
    const QString extension = PathText(table.extension());
    QString name = stem + extension;
    for (int k = 2; used.contains(name.toCaseFolded()); ++k)
        name = stem + QStringLiteral(" (%1)").arg(k) + extension;
    used.insert(name.toCaseFolded());
    return table.parent_path() / PathFromUtf16(name.toStdU16String());
}

// The cookie file: a cookies.txt export (rows of tab-separated fields), or the value of a Cookie
// header on one line, each read as the cookie dialog reads it.
UserInput ReadCookieFile(const std::string& bytes, const std::string& siteDomain)
{
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return {{}, "文件是空的。", {}};
    if (text.find('\t') == std::string_view::npos && text.find('\n') == std::string_view::npos)
        return ReadCookieHeader(text);
    return ReadCookiesFile(bytes, siteDomain, QDateTime::currentSecsSinceEpoch());
}

QString Reason(std::string_view utf8) { return Utf8(utf8).trimmed(); }

} // namespace

bool IsCommandLine(int argc, char** argv)
{
    return HasProgramOption(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

QString CommandLineUsage()
{
    QString usage = QStringLiteral("用法：quillmarsh --city 城市 --keyword 关键词 --pages 页数 [选项]\n"
                                   "      quillmarsh --searches 文件 [选项]\n"
                                   "采集完就下载，与窗口里先按“开始采集”、再按“一键下载”相同；不带参数时打开窗口。\n\n"
                                   "选项：\n");
    QStringList heads;
    for (const OptionRow& row : kOptionRows) {
        QStringList names = Utf8(row.names).split(u',');
        std::reverse(names.begin(), names.end()); // the short name first, as usages show it
        QStringList dashed;
        for (const QString& name : names)
            dashed.append(Dashed(name));
        QString head = dashed.join(QStringLiteral(", "));
        if (*row.value)
            head += u' ' + Utf8(row.value);
        heads.append(head);
    }
    // Columns as a console draws them: a Chinese character takes two.
    auto columns = [](const QString& text) {
        return static_cast<int>(std::accumulate(text.begin(), text.end(), qsizetype {0},
            [](qsizetype n, QChar c) { return n + (c.unicode() >= 0x2E80 ? 2 : 1); }));
    };
    int width = 0;
    for (const QString& head : heads)
        width = std::max(width, columns(head));
    for (std::size_t i = 0; i < std::size(kOptionRows); ++i) {
        const QString& head = heads[static_cast<qsizetype>(i)];
        usage += QStringLiteral("  ") + head + QString(width + 2 - columns(head), u' ') + Utf8(kOptionRows[i].help)
            + u'\n';
    }
    usage += QStringLiteral("\n退出状态：\n"
                            "  0    每一页都取回了，每个文件都保存了\n"
                            "  1    有页面未能取回，或有文件未能保存（再运行一次可以补上；加 --only-new 时只补缺的）\n"
                            "  2    "
                            "采集中断：网站要求验证或登录、代理服务器要求或拒绝用户名和密码、无法连接代理服务器、连续3"
                            "页未能取回、网页格式可能已改变\n"
                            "  64   参数有误：什么也没有采集，也没有建文件夹\n"
                            "  130  被停止（Ctrl+C、计划任务被结束、关闭控制台或系统关机）\n"
                            "多个搜索时取其中最大的状态。");
    return usage;
}

CommandLineReading ReadCommandLine(const QStringList& arguments, const std::filesystem::path& workingDir,
    const std::string& siteDomain, const QString& proxyPassword)
{
    CommandLineReading reading;
    QCommandLineParser parser;
    // A run that cannot start still has its --notify read, from what could be parsed: it is told to
    // the targets like any failure (a file of targets that cannot be read leaves none), through
    // the proxy it names when that one can be taken.
    bool parsed = false;
    auto bad = [&](const QString& why) {
        reading.outcome = CommandLineReading::Outcome::Bad;
        reading.error = why;
        CommandLineRequest& request = reading.request;
        if (parsed && !ReadNotifyOptions(parser, workingDir, request.notify).isEmpty())
            request.notify.targets.clear();
        if (parsed && request.proxy.proxy.empty() && parser.isSet(QStringLiteral("proxy"))) {
            const bool user = parser.isSet(QStringLiteral("proxy-user"));
            ProxySetting proxy;
            if (ReadProxyInput(parser.value(QStringLiteral("proxy")).toStdString(),
                    parser.value(QStringLiteral("proxy-user")).toStdString(),
                    user ? proxyPassword.toStdString() : std::string(), proxy)
                    .empty()
                && (!user || !proxyPassword.isEmpty()))
                request.proxy = proxy;
        }
        return reading;
    };

    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions); // -city reads as --city
    for (const OptionRow& row : kOptionRows)
        parser.addOption(QCommandLineOption(Utf8(row.names).split(u','), Utf8(row.help), Utf8(row.value)));
    if (!parser.parse(arguments)) {
        // What the parser took before and after the argument it could not take.
        parsed = !parser.isSet(QStringLiteral("update-rules")) && !parser.isSet(QStringLiteral("version"));
        if (!parser.unknownOptionNames().isEmpty())
            return bad(QStringLiteral("未知的选项：%1").arg(Dashed(parser.unknownOptionNames().front())));
        // An option whose value is missing (only the last argument can be one: an option takes the
        // argument after it, whatever it is), or a switch given a value ("--only-new=1").
        auto rowOf = [](const QString& argument) -> const OptionRow* {
            if (!argument.startsWith(u'-'))
                return nullptr;
            QString name = argument.section(u'=', 0, 0);
            name.remove(0, name.startsWith(QStringLiteral("--")) ? 2 : 1);
            const auto* row = std::find_if(std::begin(kOptionRows), std::end(kOptionRows),
                [&name](const OptionRow& r) { return Utf8(r.names).split(u',').contains(name); });
            return row == std::end(kOptionRows) ? nullptr : row;
        };
        const OptionRow* last = rowOf(arguments.back());
        if (last && *last->value && !arguments.back().contains(u'='))
            return bad(QStringLiteral("%1 后面缺少%2").arg(Dashed(LongName(*last)), Utf8(last->value)));
        for (const QString& argument : arguments.mid(1))
            if (const OptionRow* row = rowOf(argument); row && !*row->value && argument.contains(u'='))
                return bad(QStringLiteral("%1 不带值").arg(Dashed(LongName(*row))));
        return bad(parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        reading.outcome = CommandLineReading::Outcome::Help;
        return reading;
    }
    parsed = !parser.isSet(QStringLiteral("update-rules")) && !parser.isSet(QStringLiteral("version"));
    if (!parser.positionalArguments().isEmpty())
        return bad(QStringLiteral("多余的参数：“%1”（选项以 -- 开头）").arg(parser.positionalArguments().front()));
    // The proxy a run or an update of the rules goes through.
    auto readProxy = [&]() -> std::optional<CommandLineReading> {
        CommandLineRequest& request = reading.request;
        const bool proxyUser = parser.isSet(QStringLiteral("proxy-user"));
        if (proxyUser && !parser.isSet(QStringLiteral("proxy")))
            return bad(QStringLiteral("--proxy-user 要与 --proxy 一起用"));
        if (parser.isSet(QStringLiteral("proxy"))) {
            const QString user = parser.value(QStringLiteral("proxy-user"));
            if (proxyUser && proxyPassword.isEmpty())
                return bad(QStringLiteral("--proxy-user 的密码要放在环境变量 QUILLMARSH_PROXY_PASSWORD 里"));
            const std::string error = ReadProxyInput(parser.value(QStringLiteral("proxy")).toStdString(),
                user.toStdString(), proxyUser ? proxyPassword.toStdString() : std::string(), request.proxy);
            if (!error.empty())
                return bad(QStringLiteral("--proxy：") + Reason(error));
            if (request.proxy.proxy.empty())
                return bad(QStringLiteral("--proxy 后面要写代理服务器的 主机:端口"));
        }
        return std::nullopt;
    };
    for (const char* alone : {"update-rules", "version"}) {
        if (!parser.isSet(Utf8(alone)))
            continue;
        // An update of the rules goes through the proxy a run would take.
        const bool update = *alone == 'u';
        for (const QString& name : parser.optionNames())
            if (name != Utf8(alone)
                && !(update && (name == QStringLiteral("proxy") || name == QStringLiteral("proxy-user"))))
                return bad(update ? QStringLiteral("--update-rules 只能单独使用，或与 --proxy、--proxy-user 一起用")
                                  : QStringLiteral("--%1 只能单独使用").arg(Utf8(alone)));
        if (update)
            if (std::optional<CommandLineReading> refused = readProxy())
                return *refused;
        reading.outcome = update ? CommandLineReading::Outcome::UpdateRules : CommandLineReading::Outcome::Version;
        return reading;
    }
    for (const OptionRow& row : kOptionRows)
        if (*row.value && parser.values(LongName(row)).size() > 1)
            return bad(QStringLiteral("%1 只能给一次").arg(Dashed(LongName(row))));

    CommandLineRequest& request = reading.request;
    const bool several = parser.isSet(QStringLiteral("searches"));
    if (several) {
        for (const char* single : {"city", "keyword", "pages", "part-time"})
            if (parser.isSet(Utf8(single)))
                return bad(QStringLiteral("--searches 不能与 --%1 同用：搜索都写在文件里").arg(Utf8(single)));
        QString error;
        const std::optional<std::string> bytes
            = ReadBytes(PathOf(parser.value(QStringLiteral("searches")), workingDir), error);
        if (!bytes)
            return bad(QStringLiteral("搜索文件：") + error);
        SearchesFile file = ReadSearches(*bytes);
        if (!file.error.isEmpty())
            return bad(QStringLiteral("搜索文件“%1”").arg(parser.value(QStringLiteral("searches"))) + file.error);
        request.searches = std::move(file.searches);
    } else {
        if (!parser.isSet(QStringLiteral("city")))
            return bad(QStringLiteral("缺少 --city 城市（或者 --searches 文件）"));
        if (!parser.isSet(QStringLiteral("keyword")))
            return bad(QStringLiteral("缺少 --keyword 关键词（空的关键词写作 --keyword \"\"）"));
        if (!parser.isSet(QStringLiteral("pages")))
            return bad(QStringLiteral("缺少 --pages 页数"));
        Search search;
        const std::optional<int> city = CityIndex(parser.value(QStringLiteral("city")).trimmed());
        if (!city)
            return bad(UnknownCity(parser.value(QStringLiteral("city"))));
        const std::optional<int> pages = ReadPages(parser.value(QStringLiteral("pages")));
        if (!pages)
            return bad(BadPages(parser.value(QStringLiteral("pages"))));
        search.city = *city;
        search.pages = *pages;
        search.keyword = parser.value(QStringLiteral("keyword"));
        search.kind = parser.isSet(QStringLiteral("part-time")) ? ResumeKind::PartTime : ResumeKind::FullTime;
        request.searches.push_back(search);
    }
    for (const Search& search : request.searches)
        if (HasControlCharacters(search.keyword))
            return bad(QStringLiteral("关键词里不能有控制字符（换行、制表符等）"));
    for (const Search& search : request.searches)
        if (const QString uncarried = KeywordNotCarriedText(search.keyword); !uncarried.isEmpty())
            return bad(uncarried);

    request.onlyNew = parser.isSet(QStringLiteral("only-new"));
    request.skipRepeats = parser.isSet(QStringLiteral("skip-repeats"));
    if (parser.isSet(QStringLiteral("pace"))) {
        const QString pace = parser.value(QStringLiteral("pace")).trimmed();
        const auto* choice = std::find_if(std::begin(kPaceChoices), std::end(kPaceChoices),
            [&pace](int seconds) { return pace == QString::number(seconds); });
        if (choice == std::end(kPaceChoices))
            return bad(QStringLiteral("--pace 只能是 1、3 或 5（秒），不是“%1”").arg(pace));
        request.pace = *choice;
    }
    if (parser.isSet(QStringLiteral("cookie-file"))) {
        QString error;
        const std::optional<std::string> bytes
            = ReadBytes(PathOf(parser.value(QStringLiteral("cookie-file")), workingDir), error);
        if (!bytes)
            return bad(QStringLiteral("--cookie-file：") + error);
        const UserInput cookies = ReadCookieFile(*bytes, siteDomain);
        if (!cookies.error.empty())
            return bad(QStringLiteral("--cookie-file：") + Reason(cookies.error + cookies.note));
        request.cookies = cookies.value;
        request.cookieRows = cookies.rows;
        if (!cookies.note.empty())
            request.notes.append(QStringLiteral("--cookie-file：") + Reason(cookies.note));
    }
    if (std::optional<CommandLineReading> refused = readProxy())
        return *refused;
    if (parser.isSet(QStringLiteral("table"))) {
        const QString given = parser.value(QStringLiteral("table"));
        std::filesystem::path table = PathOf(given, workingDir);
        if (given.isEmpty() || !table.has_filename())
            return bad(QStringLiteral("--table 后面要写表格的文件名，例如 今天.xlsx"));
        if (!table.has_extension())
            table += ".xlsx";
        std::error_code ec;
        if (std::filesystem::is_directory(table, ec))
            return bad(QStringLiteral("--table：“%1”是文件夹，不是文件").arg(PathText(table)));
        if (!std::filesystem::is_directory(table.parent_path(), ec))
            return bad(QStringLiteral("--table：文件夹“%1”不存在").arg(PathText(table.parent_path())));
        QSet<QString> used;
        for (Search& search : request.searches)
            search.table = request.searches.size() == 1 ? table : TableOfSearch(table, search, used);
    }
    parsed = false;
    if (const QString error = ReadNotifyOptions(parser, workingDir, request.notify); !error.isEmpty()) {
        request.notify.targets.clear();
        return bad(error);
    }
    reading.outcome = CommandLineReading::Outcome::Run;
    return reading;
}

CommandLineRun::CommandLineRun(
    MainWindow& window, Controls& controls, CollectionState& state, ExportPlaces places, CommandLineRequest request)
    : QObject(&window),
      window_(window),
      controls_(controls),
      state_(state),
      places_(std::move(places)),
      request_(std::move(request)),
      report_(places_, request_.notify, request_.proxy)
{
    poll_.setInterval(20);
    connect(&poll_, &QTimer::timeout, this, &CommandLineRun::Poll);
    connect(window_.findChild<StatusBar*>(Name(control::kStatusBar)), &StatusBar::paneTextSet, this,
        &CommandLineRun::OnPaneText);
}

DownloadListener CommandLineRun::Downloaded()
{
    return [this](ResumeKind, const ExportOutcome& outcome) {
        // Told on the writer's thread; taken up on the window's, where the run lives.
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                downloaded_ = true;
                report_.Downloaded(outcome);
                if (outcome.failed > 0)
                    Note(kExitSomeMissing);
            },
            Qt::QueuedConnection);
    };
}

void CommandLineRun::Start()
{
    for (const QString& note : request_.notes)
        WriteConsoleLine(ConsoleStream::Errors, QStringLiteral("quillmarsh: ") + note);
    state_.SetOnlyNew(request_.onlyNew);
    state_.SetSkipRepeats(request_.skipRepeats);
    state_.SetPace(request_.pace);
    state_.SetUserCookies(request_.cookies, request_.cookieRows);
    state_.SetProxy(request_.proxy);
    // Each page a run could not get, and why, so that a log tells a site that is down from one
    // that refuses.
    state_.SetPageFailed([this](ResumeKind, std::int64_t page, const HttpResponse& response) {
        QString why = response.error.empty() ? QStringLiteral("HTTP ") + ToQString(response.status)
                                             : ToQString(response.error) + Utf8(NetworkReason(response.detail));
        QMetaObject::invokeMethod(
            this,
            [this, page, why] {
                QString line = QStringLiteral("第%1页未能取回：").arg(page) + why.trimmed();
                if (request_.searches.size() > 1 && current_ < request_.searches.size())
                    line = u'[' + request_.searches[current_].Label() + QStringLiteral("] ") + line;
                WriteConsoleLine(ConsoleStream::Errors, QStringLiteral("quillmarsh: ") + line);
            },
            Qt::QueuedConnection);
    });
    WatchStopRequests(this, [this](const QString& what) { Stop(what); });
    poll_.start();
    report_.Begin();
    BeginSearch();
}

void CommandLineRun::Note(int status)
{
    status_ = std::max(status_, status);
    searchStatus_ = std::max(searchStatus_, status);
}

void CommandLineRun::OnPaneText(int pane, const QString& text)
{
    if (pane < 0 || pane >= static_cast<int>(std::size(shown_)) || text == shown_[pane])
        return;
    shown_[pane] = text;
    if (!text.isEmpty())
        Print(text);
}

void CommandLineRun::Print(const QString& text)
{
    QString line = text.startsWith(QStringLiteral("   ")) ? text.mid(3) : text;
    if (request_.searches.size() > 1 && current_ < request_.searches.size())
        line = u'[' + request_.searches[current_].Label() + QStringLiteral("] ") + line;
    WriteConsoleLine(ConsoleStream::Output, line);
}

void CommandLineRun::BeginSearch()
{
    const Search& search = request_.searches[current_];
    const KindTraits& t = Traits(search.kind);
    for (QString& text : shown_)
        text.clear();
    downloaded_ = false;
    tableDone_ = false;
    downloadText_.clear();
    searchStatus_ = kExitWhole;
    searchStarted_ = std::chrono::system_clock::now();
    step_ = Step::Collecting;
    // The tab and its controls, as a user sets them, then its start button.
    window_.findChild<QTabWidget*>(Name(control::kTabs))->setCurrentIndex(static_cast<int>(KindIndex(search.kind)));
    window_.findChild<CityComboBox*>(Name(t.cityBox))->Select(search.city);
    window_.findChild<QLineEdit*>(Name(t.keywordBox))->setText(search.keyword);
    window_.findChild<QLineEdit*>(Name(t.pageCountBox))->setText(QString::number(search.pages));
    window_.findChild<QPushButton*>(Name(t.startButton))->click();
    // The run is on the tab's board from the press on, until its worker ends; a press that could
    // not start one leaves it empty.
    if (!state_.Board(search.kind).Going()) {
        WriteConsoleLine(ConsoleStream::Errors, QStringLiteral("quillmarsh: 无法启动采集线程"));
        // What the history records as the search's result: the start text the window still shows
        // would read as a run under way.
        shown_[control::kCollectionPane] = QStringLiteral("无法启动采集线程");
        Note(kExitSomeMissing);
        EndSearch();
    }
}

void CommandLineRun::BeginDownload()
{
    const Search& search = request_.searches[current_];
    step_ = Step::Downloading;
    window_.findChild<QPushButton*>(Name(Traits(search.kind).downloadButton))->click();
}

void CommandLineRun::EndSearch()
{
    report_.SearchEnded(request_.searches[current_], searchStatus_, shown_[control::kCollectionPane], downloadText_);
    if (++current_ < request_.searches.size())
        BeginSearch();
    else
        Finish(status_);
}

void CommandLineRun::Poll()
{
    if (finished_)
        return;
    if (stopping_) {
        // The file being written is finished; a request in flight is not waited for long.
        const bool going = std::any_of(
            std::begin(kKinds), std::end(kKinds), [this](ResumeKind kind) { return state_.Board(kind).Going(); });
        if (OrderedJobsDone() && (!going || hurry_ || stopClock_.hasExpired(2000)))
            Finish(kExitStopped);
        return;
    }
    const Search& search = request_.searches[current_];
    switch (step_) {
    case Step::Collecting: {
        const RunBoard& board = state_.Board(search.kind);
        if (board.Going())
            return;
        const RunRecord run = board.LastRun();
        report_.Collected(run);
        // The part-time tab shows no text of a run that got its pages or was stopped: the log
        // still tells how it went.
        if (const QString ended = ToQString(run.endText); !ended.isEmpty() && ended != shown_[control::kCollectionPane])
            Print(ended);
        switch (run.end) {
        case RunEnd::Whole:
            break;
        case RunEnd::PagesMissing:
            Note(kExitSomeMissing);
            break;
        case RunEnd::EndedEarly:
            Note(kExitEndedEarly);
            break;
        case RunEnd::Stopped:
            Note(kExitStopped);
            break;
        }
        if (run.pagesUnfit) // every row was listed, but the pages no longer fit the rules
            Note(kExitEndedEarly);
        BeginDownload();
        return;
    }
    case Step::Downloading:
        // The download's outcome comes first, then its completion text; the writer is idle once
        // both are done.
        if (!downloaded_ || !OrderedJobsDone())
            return;
        downloadText_ = shown_[control::kDownloadPane];
        if (search.table.empty())
            return EndSearch();
        step_ = Step::WritingTable;
        StartTableExport(search.kind, controls_, search.table, ReadListRows(search.kind, controls_, kSerialColumn),
            places_, [this](bool written) {
                QMetaObject::invokeMethod(
                    this,
                    [this, written] {
                        tableDone_ = true;
                        if (!written)
                            Note(kExitSomeMissing);
                    },
                    Qt::QueuedConnection);
            });
        return;
    case Step::WritingTable:
        if (tableDone_ && OrderedJobsDone())
            EndSearch();
        return;
    }
}

void CommandLineRun::Stop(const QString& what)
{
    if (sending_) {
        // The result is on its way: it is given up, and the program ends at once.
        sending_ = false;
        WriteConsoleLine(ConsoleStream::Errors, QStringLiteral("quillmarsh: 采集已停止：") + what);
        QCoreApplication::exit(kExitStopped);
        return;
    }
    if (finished_)
        return;
    if (stopping_) {
        hurry_ = true;
        return Poll();
    }
    stopping_ = true;
    WriteConsoleLine(ConsoleStream::Errors, QStringLiteral("quillmarsh: 采集已停止：") + what);
    for (ResumeKind kind : kKinds)
        state_.Board(kind).StopAll();
    CancelFileJobs();
    stopClock_.start();
    Poll();
}

void CommandLineRun::Finish(int status)
{
    finished_ = true;
    poll_.stop();
    if (status == kExitStopped) {
        // The search cut short still gets its line; a stopped run sends nothing, it ends at once.
        Note(kExitStopped);
        if (current_ < request_.searches.size()) {
            // A run that ended on the stop keeps its counts on its line.
            const Search& search = request_.searches[current_];
            const RunBoard& board = state_.Board(search.kind);
            if (step_ == Step::Collecting && !board.Going() && board.LastRun().started >= searchStarted_)
                report_.Collected(board.LastRun());
            report_.SearchEnded(search, searchStatus_, shown_[control::kCollectionPane]);
        }
    } else if (report_.Finish(status, this, [this, status] {
                   if (sending_) {
                       sending_ = false;
                       QCoreApplication::exit(status);
                   }
               })) {
        sending_ = true; // the program ends once every target is done, or at a request to stop
        return;
    }
    // Through the event loop: a run that ends before the loop runs (its first search's worker
    // could not start) would otherwise ask a loop that is not yet there to end, and the program
    // would then wait for ever.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

} // namespace quillmarsh
