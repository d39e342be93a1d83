#include "collect/SiteSession.h"

#include "collect/CollectionState.h"
#include "collect/SearchInputs.h"
#include "collect/ShownText.h"
#include "support/RegexMatcher.h"
#include "text/TextEncoding.h"
#include "web/HeaderText.h"
#include "web/ResponseStage.h"
#include "web/WebAddress.h"

#include <algorithm>
#include <ctime>
#include <iterator>

namespace quillmarsh {

namespace {

// Redirects followed for one page before it counts as failed.
constexpr int kMostRedirects = 10;
// The longest wait an answer may ask for before its page is asked again; a longer one fails it.
constexpr std::chrono::seconds kLongestRetryWait {60};
// The least wait before a page is asked again.
constexpr std::chrono::seconds kLeastRetryWait {1};

// The status code of an answer: the first three digits of its status line; 0 without one.
int StatusCode(const HttpResponse& r)
{
    if (r.status.size() < 3 || r.status.find_first_not_of("0123456789") < 3)
        return 0;
    return std::stoi(r.status.substr(0, 3));
}

// An answer that sends the client elsewhere.
bool IsRedirect(const HttpResponse& r)
{
    static constexpr int kCodes[] = {301, 302, 303, 307, 308};
    return !r.location.empty() && std::find(std::begin(kCodes), std::end(kCodes), StatusCode(r)) != std::end(kCodes);
}

bool PathHoldsAnyOf(std::string_view finalUrl, std::initializer_list<std::string_view> words)
{
    const std::string path = AddressPath(finalUrl);
    return std::any_of(words.begin(), words.end(),
        [&path](std::string_view word) { return header::FindNoCase(path, word) != std::string_view::npos; });
}

// Whether a segment of the address's path is one of `words` or one of them and an extension.
bool PathSegmentIsAnyOf(std::string_view finalUrl, std::initializer_list<std::string_view> words)
{
    const std::string path = AddressPath(finalUrl);
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        for (std::string_view word : words)
            if (header::StartsWithNoCase(segment, word)
                && (segment.size() == word.size() || segment[word.size()] == '.'))
                return true;
    }
    return false;
}

// The text of the page's first <title> element; empty without one.
std::string_view TitleOf(std::string_view page)
{
    // '<' is never the second byte of a GBK character, so a match starts on a character.
    const std::size_t open = header::FindNoCase(page, "<title");
    if (open == std::string_view::npos)
        return {};
    const std::size_t start = page.find('>', open);
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = header::FindNoCase(page, "</title", start);
    return page.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
}

// cookies.txt rows, and again for each city host those whose domain is `host` itself.
std::vector<std::string> WithCityHosts(std::vector<std::string> rows, std::string_view host)
{
    const std::size_t given = rows.size();
    for (std::size_t i = 0; i < given; ++i) {
        const std::string row = rows[i];
        const std::size_t start = row.starts_with("#HttpOnly_") ? 10 : 0;
        const std::size_t tab = row.find('\t', start);
        std::string_view rowDomain = std::string_view(row).substr(start, tab - start);
        if (rowDomain.starts_with('.'))
            rowDomain.remove_prefix(1);
        if (rowDomain.size() != host.size() || !header::StartsWithNoCase(rowDomain, host))
            continue;
        for (const City& city : kCities) // the row's domain, one label down
            rows.push_back(
                row.substr(0, start) + "." + std::string(city.code) + "." + std::string(host) + row.substr(tab));
    }
    return rows;
}

} // namespace

bool IsSiteUrl(std::string_view url, std::string_view domain)
{
    const std::string authority = AddressAuthority(url);
    return !authority.empty() && header::IsDomainOrUnder(authority, domain);
}

bool IsVerificationAnswer(std::string_view finalUrl, std::string_view page)
{
    static const std::string kTexts[]
        = {GbkFromUtf8("请输入验证码"), GbkFromUtf8("访问验证"), GbkFromUtf8("访问过于频繁")};
    return PathHoldsAnyOf(finalUrl, {"firewall", "antibot", "verifycode"})
        || std::any_of(std::begin(kTexts), std::end(kTexts),
            [page](const std::string& text) { return FindGbk(page, text) != std::string_view::npos; });
}

const std::string& NothingFoundWords()
{
    static const std::string kNothingFound = GbkFromUtf8("没有找到与“.*?”相关的简历");
    return kNothingFound;
}

bool SaysNothingFound(std::string_view page, std::string_view pattern)
{
    // A browser shows a run of white space (line breaks included) as one space: so is the sentence
    // matched, whichever way the page's markup breaks its lines. These bytes never end a GBK pair.
    std::string shown;
    for (const char c : ShownText(page)) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (!space)
            shown += c;
        else if (shown.empty() || shown.back() != ' ')
            shown += ' ';
    }
    RegexMatcher matcher;
    return matcher.Create(pattern.empty() ? std::string_view(NothingFoundWords()) : pattern, shown)
        && matcher.MatchCount() > 0;
}

bool IsLoginAnswer(std::string_view finalUrl, std::string_view page)
{
    static const std::string kLogin = GbkFromUtf8("登录");
    return PathSegmentIsAnyOf(finalUrl, {"login", "passport", "signin"})
        || FindGbk(TitleOf(page), kLogin) != std::string_view::npos;
}

SiteSession::SiteSession(CollectionState& state, ResumeKind kind, RunTicket ticket, std::string domain)
    : state_(state), board_(state.Board(kind)), ticket_(ticket), domain_(std::move(domain)), proxy_(state.Proxy())
{
    const std::string cookies = state.UserCookies();
    std::vector<std::string> rows = state.UserCookieRows();
    const std::string host(header::HostOf(domain_));
    // curl files a cookie under the last two labels of its domain and looks a host's cookies up
    // there, so one for a single-label domain (the sample site's localhost) would never reach a
    // city host: each city host gets its own.
    const bool singleLabel = host.find('.') == std::string::npos;
    if (rows.empty()) {
        jar_.AddCookieText(cookies, host);
        if (singleLabel)
            for (const City& city : kCities)
                jar_.AddCookieText(cookies, std::string(city.code) + "." + host);
        return;
    }
    if (singleLabel)
        rows = WithCityHosts(std::move(rows), host);
    jar_.AddLines(rows);
}

bool SiteSession::Stopped() const { return board_.Stopped(ticket_.startedWith); }

bool SiteSession::WaitTurn(std::chrono::milliseconds least)
{
    if (Stopped())
        return false;
    auto pause = least;
    if (asked_) {
        const auto elapsed = std::chrono::steady_clock::now() - lastAsked_;
        pause = std::max(pause, state_.NextPause() - std::chrono::duration_cast<std::chrono::milliseconds>(elapsed));
    }
    if (pause > std::chrono::milliseconds(0) && board_.Wait(pause, ticket_.startedWith))
        return false;
    return !Stopped();
}

bool SiteSession::TakeTurn()
{
    if (!WaitTurn())
        return false;
    asked_ = true;
    lastAsked_ = std::chrono::steady_clock::now();
    return true;
}

HttpResponse SiteSession::Ask(const std::string& url)
{
    asked_ = true;
    lastAsked_ = std::chrono::steady_clock::now();
    HttpRequestOptions request;
    request.url = url;
    request.noRedirect = true;
    request.proxy = proxy_.proxy;
    request.proxyUser = proxy_.user;
    request.proxyPassword = proxy_.password;
    request.abandon = [this] { return Stopped(); };
    if (IsSiteUrl(url, domain_))
        request.cookieJar = &jar_;
    return HttpRequest(request);
}

SiteSession::Followed SiteSession::Follow(const std::string& url)
{
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
        Followed followed {Ask(current)};
        if (!IsRedirect(followed.response))
            return followed;
        current = ResolveAddress(current, followed.response.location);
        if (redirects == kMostRedirects || current.empty()) {
            followed.lost = true; // a loop, or nowhere to go: asking again cannot help
            return followed;
        }
        if (!WaitTurn())
            return {{}, false, true};
    }
}

SiteSession::Verdict SiteSession::Judge(const Followed& followed) const
{
    const HttpResponse& r = followed.response;
    if (followed.lost)
        return {PageOutcome::Failed, false};
    if (r.proxyUnreachable)
        return {PageOutcome::ProxyUnreachable, false};
    const int status = StatusCode(r);
    // A proxy that refuses a CONNECT tunnel ends the exchange with its own answer's headers. Without
    // a proxy, a 407 is only a server's strange answer.
    if (status == 407 && !proxy_.proxy.empty())
        return {proxy_.user.empty() ? PageOutcome::ProxyWantsLogin : PageOutcome::ProxyRefusedLogin, false};
    switch (ErrorNumber(r)) {
    case 0:
    case 707: // settings the request went on without
    case 708:
    case 709:
        break;
    case 711: // no answer at all
    case 712:
    case 713: // the answer broke off
        return {PageOutcome::Failed, true};
    default:
        return {PageOutcome::Failed, false};
    }
    if (status >= 200 && status <= 299) {
        // An answer with nothing in it is a server that could say no more, not a page of the site.
        const bool blank = r.text.find_first_not_of(" \t\r\n") == std::string::npos;
        return {blank ? PageOutcome::Failed : PageOutcome::Listing, blank};
    }
    static constexpr int kBusy[] = {408, 429, 500, 502, 503, 504};
    return {PageOutcome::Failed, std::find(std::begin(kBusy), std::end(kBusy), status) != std::end(kBusy)};
}

PageAnswer SiteSession::Fetch(const std::string& url, const std::function<bool(const HttpResponse&)>& stopsRun)
{
    return Asked(url, stopsRun, 0, std::chrono::milliseconds(0));
}

PageAnswer SiteSession::AskAgain(const std::string& url) { return Asked(url, {}, 1, kLeastRetryWait); }

// Asks `url` after `wait` as its try numbered `attempt` (from 0): a busy answer to the first is
// asked once more.
PageAnswer SiteSession::Asked(const std::string& url, const std::function<bool(const HttpResponse&)>& stopsRun,
    int attempt, std::chrono::milliseconds wait)
{
    for (;; ++attempt) {
        if (!WaitTurn(wait))
            return {};
        Followed followed = Follow(url);
        if (followed.stopped || Stopped()) // what came after the stop is for nobody
            return {};
        const Verdict verdict = Judge(followed);
        PageAnswer answer {verdict.outcome, std::move(followed.response)};
        if (!verdict.busy || attempt > 0 || stopsRun(answer.response))
            return answer;
        const std::optional<std::int64_t> asked
            = ReadRetryAfter(answer.response.rawHeaders, static_cast<std::int64_t>(std::time(nullptr)));
        if (asked && *asked > kLongestRetryWait.count())
            return answer;
        wait = std::max<std::chrono::milliseconds>(kLeastRetryWait, std::chrono::seconds(asked.value_or(0)));
    }
}

} // namespace quillmarsh
