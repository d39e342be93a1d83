#pragma once

#include "collect/RunBoard.h"
#include "collect/RunSettings.h"
#include "web/CookieJar.h"
#include "web/HttpRequest.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quillmarsh {

class CollectionState;

// Whether `url`'s host is the site's: `domain` itself or a city host of it (the port compared
// too). Only these are sent the run's cookies, and only what they set is kept.
bool IsSiteUrl(std::string_view url, std::string_view domain);

// Whether a page that listed no resume is the site asking for a verification instead of a
// listing: its final address (after redirects) has firewall, antibot or verifycode in its path,
// or its text says 请输入验证码, 访问验证 or 访问过于频繁. `page` is program text.
bool IsVerificationAnswer(std::string_view finalUrl, std::string_view page);

// The site's sentence for a search that found nothing, 没有找到与“.*?”相关的简历: a pattern of the
// listing patterns' kind, program text.
const std::string& NothingFoundWords();

// Whether a page says what `pattern` (a pattern of the listing patterns' kind, program text; a
// plain word matches itself; empty stands for NothingFoundWords) matches, in the text a browser
// shows as the page's message, as the site's pages past the last page of results say that nothing
// was found: in the text of its body's elements, not in a link, an attribute, the head, a script,
// a style, a comment, a <template> or <noscript>, nor inside an element the page hides (see
// ShownText). `page` is program text.
bool SaysNothingFound(std::string_view page, std::string_view pattern = NothingFoundWords());

// Whether a page that listed no resume is the site asking for a login: a whole segment of its
// final address's path is login, passport or signin (or one of them and an extension, such as
// login.html), or its <title> says 登录. Text elsewhere on a page proves nothing: listings say
// 登录后查看 over every contact. `page` is program text.
bool IsLoginAnswer(std::string_view finalUrl, std::string_view page);

// How one page's fetch ended. Asking on cannot help after any of the proxy's answers.
enum class PageOutcome {
    Listing,           // the final answer is a whole 2xx answer with something in it
    Failed,            // no whole 2xx answer, a second try included where one was due
    ProxyWantsLogin,   // the proxy wants a user name and password (407), and none was given
    ProxyRefusedLogin, // the proxy refused the user name and password given (407)
    ProxyUnreachable,  // the proxy could not be found or reached
    Stopped,           // the run was stopped before the answer was whole
};

struct PageAnswer {
    PageOutcome outcome = PageOutcome::Stopped;
    HttpResponse response; // the final answer, after redirects; empty when stopped
};

// The fetching of one run's pages, each in its turn. As a browser does, the session keeps the
// cookies the site sets (starting with the user's own) in curl's engine and follows redirects
// itself, up to 10 for a page; the cookies go to the site's hosts only, and what another host sets
// is not kept. Every request, a redirect and a second try included, goes at least the chosen pace
// after the one before it. An answer that says the site is busy (408, 429, 500, 502, 503, 504),
// a body cut off, an empty page and no answer at all are asked once more after the largest of a second, the
// pace and the answer's Retry-After; a Retry-After beyond a minute fails the page at once. A stop
// of the run ends a request on its way within about a second, and an answer that arrives after a
// stop is no answer.
class SiteSession {
public:
    // For a run of `kind` with `ticket`: reads the user's cookie and proxy from `state` now.
    SiteSession(CollectionState& state, ResumeKind kind, RunTicket ticket, std::string domain);

    // Fetches one page. `stopsRun` tells an answer the run ends at (a verification or a login
    // page), which is never asked again.
    PageAnswer Fetch(const std::string& url, const std::function<bool(const HttpResponse&)>& stopsRun);

    // Asks a page once more, at least a second and the pace after the request before it, with no
    // further try of its own: for a whole answer that the run could make nothing of, such as a
    // page saying the site is busy.
    PageAnswer AskAgain(const std::string& url);

    // Waits the pace after the request before it, for a request of the run's own that goes
    // elsewhere (the site rules), and counts that request as asked now. False when the run was
    // stopped meanwhile.
    bool TakeTurn();

    // Whether the run was stopped.
    bool Stopped() const;

    // The cookies the session holds now, as cookies.txt lines.
    std::vector<std::string> CookieLines() const { return jar_.Lines(); }

private:
    // What an answer means for the page, and whether it is a busy answer, to be asked once more.
    struct Verdict {
        PageOutcome outcome;
        bool busy;
    };
    struct Followed {
        HttpResponse response;
        bool lost = false;    // a redirect loop or a target that is no address
        bool stopped = false; // the run was stopped between two redirects
    };

    bool WaitTurn(std::chrono::milliseconds least = std::chrono::milliseconds(0));
    HttpResponse Ask(const std::string& url);
    Followed Follow(const std::string& url);
    Verdict Judge(const Followed& followed) const;
    PageAnswer Asked(const std::string& url, const std::function<bool(const HttpResponse&)>& stopsRun, int attempt,
        std::chrono::milliseconds wait);

    CollectionState& state_;
    RunBoard& board_;
    RunTicket ticket_;
    std::string domain_;
    ProxySetting proxy_;
    CookieJar jar_;
    bool asked_ = false;
    std::chrono::steady_clock::time_point lastAsked_;
};

} // namespace quillmarsh
