#include "collect/CollectResumes.h"

#include "collect/Controls.h"
#include "collect/ListingParser.h"
#include "collect/RequestPace.h"
#include "collect/RunBoard.h"
#include "collect/RunSettings.h"
#include "support/Worker.h"
#include "text/TextEncoding.h"
#include "web/HeaderText.h"
#include "web/HttpRequest.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <optional>

namespace quillmarsh {

std::string SearchUrl(
    ResumeKind kind, std::string_view cityCode, std::string_view domain, std::int64_t page, std::string_view keyword)
{
    const KindTraits& t = Traits(kind);
    std::string url = "http://";
    url.append(cityCode);
    url += '.';
    url.append(domain);
    url.append(t.pathBeforePage);
    url += std::to_string(page);
    url.append(t.textBeforeKeyword);
    url += UrlEncode(keyword);
    return url;
}

std::string CollectionStartText() { return GbkFromUtf8("   正在采集简历..."); }

std::string CollectionDoneText(int rows, int failedPages, int skipped)
{
    std::string text = GbkFromUtf8("   采集简历完成共采集") + std::to_string(rows) + GbkFromUtf8("份简历！");
    if (failedPages > 0)
        text += "(" + std::to_string(failedPages) + GbkFromUtf8("页未能取回)");
    if (skipped > 0)
        text += GbkFromUtf8("(跳过重复") + std::to_string(skipped) + GbkFromUtf8("份)");
    return text;
}

std::string CollectionStoppedText(int rows)
{
    return GbkFromUtf8("   采集已停止,共采集") + std::to_string(rows) + GbkFromUtf8("份简历！");
}

namespace {

// The text of a run the site stopped at `page` by asking for `what` (UTF-8).
std::string InterruptedText(std::string_view what, std::int64_t page, int rows)
{
    return GbkFromUtf8("   采集中断,网站要求") + GbkFromUtf8(what) + GbkFromUtf8("(第") + std::to_string(page)
        + GbkFromUtf8("页),共采集") + std::to_string(rows) + GbkFromUtf8("份简历！");
}

} // namespace

std::string CollectionBlockedText(std::int64_t page, int rows) { return InterruptedText("验证", page, rows); }

std::string CollectionLoginText(std::int64_t page, int rows) { return InterruptedText("登录", page, rows); }

namespace {

// The scheme, "://" and the authority of an absolute address (empty when it has no scheme), and
// the rest after them.
std::pair<std::string_view, std::string_view> SplitOrigin(std::string_view url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || url.substr(0, scheme).find_first_of("/?#") != std::string_view::npos)
        return {{}, url};
    const std::size_t end = url.find_first_of("/?#", scheme + 3);
    return {url.substr(0, end), end == std::string_view::npos ? std::string_view() : url.substr(end)};
}

// Whether the address's path (the query may hold the asked address or the keyword, which prove
// nothing) holds one of `words`, in any case; or the page's text holds one of `texts`.
bool PathOrTextHolds(std::string_view finalUrl, std::initializer_list<std::string_view> words, std::string_view page,
    const std::vector<std::string>& texts)
{
    std::string_view path = SplitOrigin(finalUrl).second;
    path = path.substr(0, path.find_first_of("?#"));
    for (std::string_view word : words) {
        auto at = std::search(
            path.begin(), path.end(), word.begin(), word.end(), [](char a, char b) { return header::Lower(a) == b; });
        if (at != path.end())
            return true;
    }
    for (const std::string& text : texts)
        if (FindGbk(page, text) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

bool IsVerificationAnswer(std::string_view finalUrl, std::string_view page)
{
    static const std::vector<std::string> kTexts
        = {GbkFromUtf8("请输入验证码"), GbkFromUtf8("访问验证"), GbkFromUtf8("访问过于频繁")};
    return PathOrTextHolds(finalUrl, {"firewall", "antibot", "verifycode"}, page, kTexts);
}

bool IsLoginAnswer(std::string_view finalUrl, std::string_view page)
{
    static const std::vector<std::string> kTexts = {GbkFromUtf8("请先登录"), GbkFromUtf8("登录后查看")};
    return PathOrTextHolds(finalUrl, {"login", "passport", "signin"}, page, kTexts);
}

bool IsSiteUrl(std::string_view url, std::string_view domain)
{
    std::string_view origin = SplitOrigin(url).first;
    if (origin.empty())
        return false;
    std::string_view authority = origin.substr(origin.find("://") + 3);
    authority.remove_prefix(authority.find('@') == std::string_view::npos ? 0 : authority.find('@') + 1);
    return header::IsDomainOrUnder(authority, domain);
}

std::string ResolveRedirect(std::string_view base, std::string_view location)
{
    location = header::Trim(location);
    if (!SplitOrigin(location).first.empty())
        return std::string(location);
    const auto [origin, rest] = SplitOrigin(base);
    if (location.substr(0, 2) == "//")
        return std::string(origin.substr(0, origin.find("://") + 1)).append(location);
    if (location.empty() || location.front() == '#')
        return std::string(base.substr(0, base.find('#')));
    std::string resolved(origin);
    if (location.front() == '/')
        return resolved.append(location);
    const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    if (location.front() == '?')
        return resolved.append(path.empty() ? "/" : path).append(location);
    const std::size_t slash = path.rfind('/');
    return resolved.append(slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash + 1))
        .append(location);
}

namespace {

// The request got no answer at all: the connection failed or closed before a response came.
bool NoAnswer(const HttpResponse& r)
{
    const int number = ErrorNumber(r);
    return number == 711 || number == 712;
}

// The page could not be fetched: the request ended before a response (a broken-off body, 713,
// keeps what arrived, and 707 to 709 only note a setting the request went on without).
bool PageFailed(const HttpResponse& r)
{
    const int number = ErrorNumber(r);
    return number != 0 && number != 713 && (number < 707 || number > 709);
}

// An answer that sends the client elsewhere.
bool IsRedirect(const HttpResponse& r)
{
    static constexpr std::string_view kCodes[] = {"301", "302", "303", "307", "308"};
    return !r.location.empty()
        && std::find(std::begin(kCodes), std::end(kCodes), std::string_view(r.status).substr(0, 3)) != std::end(kCodes);
}

// Redirects followed for one page before it counts as failed.
constexpr int kMostRedirects = 10;

// Spaces the requests of one run: each goes at least the chosen pace after the start of the one
// before it, a retry included, and a wait ends at once when the run is stopped.
class Pacer {
public:
    Pacer(RunBoard& board, std::uint64_t startedWith) : board_(board), startedWith_(startedWith) { }

    // Waits until the next request may go, and at least `least` from now. False when the run has
    // been stopped, before or during the wait: then no request may go.
    bool WaitTurn(std::chrono::milliseconds least = std::chrono::milliseconds(0))
    {
        if (board_.Stopped(startedWith_))
            return false;
        auto pause = least;
        if (asked_) {
            const auto elapsed = std::chrono::steady_clock::now() - lastAsked_;
            pause = std::max(pause, NextPause() - std::chrono::duration_cast<std::chrono::milliseconds>(elapsed));
        }
        if (pause > std::chrono::milliseconds(0) && board_.Wait(pause, startedWith_))
            return false;
        return !board_.Stopped(startedWith_);
    }

    // A request goes now.
    void Asked()
    {
        asked_ = true;
        lastAsked_ = std::chrono::steady_clock::now();
    }

private:
    RunBoard& board_;
    std::uint64_t startedWith_;
    bool asked_ = false;
    std::chrono::steady_clock::time_point lastAsked_;
};

// What one run sends besides the address: the cookie text it holds from its first request to
// its last, and the proxy.
struct Session {
    std::string_view domain;
    std::string cookies;
    ProxySetting proxy;
};

// One request without following redirects. The run's cookies go only to the site's hosts, and
// only what those hosts set is kept.
HttpResponse Ask(const std::string& url, Session& session)
{
    HttpRequestOptions request;
    request.url = url;
    request.noRedirect = true;
    request.proxy = session.proxy.proxy;
    request.proxyUser = session.proxy.user;
    request.proxyPassword = session.proxy.password;
    const bool site = IsSiteUrl(url, session.domain);
    if (site)
        request.cookies = session.cookies;
    HttpResponse response = HttpRequest(request);
    if (site)
        session.cookies = response.cookies;
    return response;
}

struct PageAnswer {
    HttpResponse response;
    bool failed = false;
};

// One page with the redirects it leads to, each request in its turn. Empty when the run was
// stopped before a request could go.
std::optional<PageAnswer> FollowPage(const std::string& url, Session& session, Pacer& pacer)
{
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
        pacer.Asked();
        HttpResponse response = Ask(current, session);
        if (!IsRedirect(response))
            return PageAnswer {response, PageFailed(response)};
        if (redirects == kMostRedirects)
            return PageAnswer {response, true}; // a loop: asking again cannot help
        current = ResolveRedirect(current, response.location);
        if (!pacer.WaitTurn())
            return std::nullopt;
    }
}

// One page, asked once more after at least a second when no answer came at all (the connection
// failed or closed before a response); a broken-off body (713) keeps what arrived and is not
// asked again, so no row is listed twice. The page's turn has come; empty when the run was stopped
// before a request could go.
std::optional<PageAnswer> FetchPage(const std::string& url, Session& session, Pacer& pacer)
{
    std::optional<PageAnswer> answer = FollowPage(url, session, pacer);
    if (!answer || !NoAnswer(answer->response))
        return answer;
    if (!pacer.WaitTurn(std::chrono::seconds(1)))
        return std::nullopt;
    return FollowPage(url, session, pacer);
}

// The columns a repeat is told by: the link, else every column a capture group fills.
std::vector<int> KeyColumns(ResumeKind kind)
{
    const KindTraits& t = Traits(kind);
    for (std::size_t c = 0; c < t.columns.size(); ++c)
        if (t.columns[c].title == "链接" && t.columns[c].group > 0)
            return {static_cast<int>(c)};
    std::vector<int> columns;
    for (std::size_t c = 0; c < t.columns.size(); ++c)
        if (t.columns[c].group > 0)
            columns.push_back(static_cast<int>(c));
    return columns;
}

// The keys of the resumes the kind's list holds.
std::unordered_set<std::string> ListedKeys(ResumeKind kind, Controls& controls)
{
    const KindTraits& t = Traits(kind);
    const std::vector<int> columns = KeyColumns(kind);
    std::unordered_set<std::string> keys;
    std::vector<std::string> cells(t.columns.size());
    const int rows = controls.RowCount(t.list);
    for (int row = 0; row < rows; ++row) {
        for (int c : columns)
            cells[static_cast<std::size_t>(c)] = controls.GetCellText(t.list, row, c);
        keys.insert(RepeatKey(kind, cells));
    }
    return keys;
}

// What a run asks: the city, the keyword (read from the tab for every page when not given) and
// the pages; with repeats left out, the keys of the listed resumes when already known.
struct RunPlan {
    std::string city;
    std::optional<std::string> keyword;
    PageSpan pages;
    std::optional<std::unordered_set<std::string>> seen;
};

void Collect(ResumeKind kind, Controls& controls, std::string_view domain, std::uint64_t startedWith, RunPlan plan)
{
    const KindTraits& t = Traits(kind);
    RunBoard& board = RunBoard::Of(kind);
    Session session {domain, UserCookies(), CurrentProxy()};
    std::optional<std::unordered_set<std::string>>& seen = plan.seen;
    if (!SkipRepeats())
        seen.reset();
    else if (!seen)
        seen = ListedKeys(kind, controls);
    int skipped = 0;
    RunRecord record {plan.city, plan.keyword.value_or(std::string()), {}};
    Pacer pacer(board, startedWith);
    auto status
        = [&](const std::string& text) { controls.SetPaneText(control::kStatusBar, control::kCollectionPane, text); };

    // Asks one page and lists its resumes; false when the run ends there, the page still to get.
    auto askPage = [&](std::int64_t page) {
        if (!plan.keyword)
            record.keyword = controls.Text(t.keywordBox);
        std::optional<PageAnswer> answer;
        if (pacer.WaitTurn())
            answer = FetchPage(SearchUrl(kind, plan.city, domain, page, record.keyword), session, pacer);
        if (!answer) {
            if (t.showsStatus)
                status(CollectionStoppedText(controls.RowCount(t.list)));
            return false;
        }
        const HttpResponse& response = answer->response;
        const std::vector<ResumeRecord> records = ParseListingPage(kind, response.text);
        if (records.empty()) {
            // Asking on would only make the block last longer; the rows listed so far stay. The
            // part-time tab shows these texts too: a silent stop would read as an empty result.
            if (IsVerificationAnswer(response.finalUrl, response.text)) {
                status(CollectionBlockedText(page, controls.RowCount(t.list)));
                return false;
            }
            if (IsLoginAnswer(response.finalUrl, response.text)) {
                status(CollectionLoginText(page, controls.RowCount(t.list)));
                return false;
            }
        }
        if (answer->failed)
            record.missing.listed.push_back(page);
        skipped += ListResumes(kind, records, controls, seen ? &*seen : nullptr);
        return true;
    };

    // The run ended early: the pages from `listed` on, then `from` to the last, are still to get.
    const PageSpan& pages = plan.pages;
    auto endEarly = [&](std::vector<std::int64_t>::const_iterator listed, std::int64_t from) {
        record.missing.listed.insert(record.missing.listed.end(), listed, pages.listed.end());
        record.missing.from = from;
        record.missing.to = pages.to;
        board.SetLastRun(std::move(record));
    };
    for (auto page = pages.listed.begin(); page != pages.listed.end(); ++page)
        if (!askPage(*page))
            return endEarly(page, pages.from);
    for (std::int64_t page = pages.from; page <= pages.to; ++page)
        if (!askPage(page))
            return endEarly(pages.listed.end(), page);
    const int failedPages = static_cast<int>(record.missing.listed.size());
    board.SetLastRun(std::move(record));
    if (t.showsStatus)
        status(CollectionDoneText(controls.RowCount(t.list), failedPages, skipped));
}

// Starts `run` on a worker as one of the tab's runs.
bool StartRun(ResumeKind kind, std::function<void(std::uint64_t startedWith)> run)
{
    RunBoard& board = RunBoard::Of(kind);
    const std::uint64_t startedWith = board.Begin(); // the tab's stop item is enabled from now on
    const bool started = StartWorker([run = std::move(run), startedWith, &board] {
        struct Ended {
            RunBoard& board;
            ~Ended() { board.End(); }
        } ended {board};
        run(startedWith);
    });
    if (!started)
        board.End();
    return started;
}

} // namespace

std::string RepeatKey(ResumeKind kind, const std::vector<std::string>& cells)
{
    std::string key;
    for (int c : KeyColumns(kind)) {
        key += cells[static_cast<std::size_t>(c)];
        key += '\x1f';
    }
    return key;
}

int ListResumes(ResumeKind kind, const std::vector<ResumeRecord>& records, Controls& controls,
    std::unordered_set<std::string>* seen)
{
    const KindTraits& t = Traits(kind);
    int skipped = 0;
    for (const ResumeRecord& record : records) {
        if (seen && !seen->insert(RepeatKey(kind, record.cells)).second) {
            ++skipped;
            continue;
        }
        // Numbered by the list's row count, read after appending: two runs of one tab at once
        // each number their rows from what the list holds then, as the window always did.
        const int row = controls.AppendRow(t.list);
        controls.SetCellText(t.list, row, 1, std::to_string(controls.RowCount(t.list)));
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c].group > 0)
                controls.SetCellText(t.list, row, static_cast<int>(c), record.cells[c]);
    }
    return skipped;
}

void CollectResumes(ResumeKind kind, Controls& controls, std::string_view domain)
{
    CollectResumes(kind, controls, domain, RunBoard::Of(kind).StopCount());
}

void CollectResumes(ResumeKind kind, Controls& controls, std::string_view domain, std::uint64_t startedWith)
{
    const KindTraits& t = Traits(kind);
    // The selection is read once for each city, as the window's own run did: a change of city
    // while the run starts can only ever give one of the cities' codes or none.
    std::string_view city;
    for (int index = 0; index < static_cast<int>(std::size(kCities)); ++index)
        if (controls.SelectedIndex(t.cityBox) == index)
            city = CityCode(index);
    RunPlan plan {std::string(city), std::nullopt, {}, std::nullopt};
    plan.pages.to = ParsePageCount(controls.Text(t.pageCountBox));
    Collect(kind, controls, domain, startedWith, std::move(plan));
}

bool ContinueCollection(ResumeKind kind, Controls& controls, std::string domain)
{
    RunBoard& board = RunBoard::Of(kind);
    if (!board.CanContinue())
        return false;
    RunRecord last = board.LastRun();
    RunPlan plan {std::move(last.city), std::move(last.keyword), std::move(last.missing), std::nullopt};
    // Read here, on the window's thread, where reading a cell costs no round trip from a worker.
    if (SkipRepeats())
        plan.seen = ListedKeys(kind, controls);
    if (!StartRun(kind,
            [kind, &controls, domain = std::move(domain), plan = std::move(plan)](
                std::uint64_t startedWith) mutable { Collect(kind, controls, domain, startedWith, std::move(plan)); }))
        return false;
    if (Traits(kind).showsStatus)
        controls.SetPaneText(control::kStatusBar, control::kCollectionPane, CollectionStartText());
    return true;
}

void StartCollection(ResumeKind kind, Controls& controls, std::string domain)
{
    const KindTraits& t = Traits(kind);
    // The worker starts before the list is cleared; its first control operation waits until this
    // routine has returned, so the run still finds the list empty and the start text shown.
    StartRun(kind, [kind, &controls, domain = std::move(domain)](std::uint64_t startedWith) {
        CollectResumes(kind, controls, domain, startedWith);
    });
    controls.DeleteAllRows(t.list);
    if (t.showsStatus)
        controls.SetPaneText(control::kStatusBar, control::kCollectionPane, CollectionStartText());
}

} // namespace quillmarsh
