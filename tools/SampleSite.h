#pragma once

#include "Loopback.h"
#include "collect/ResumeKind.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The sample resume site: realistic search pages of both kinds for the four city hosts, served on
// loopback. Content follows from kind, city, page and keyword alone, so whoever knows those knows
// what a page held.
namespace quillmarsh::sample {

// One resume as the site shows it; UTF-8.
struct Resume {
    std::string name, sex, age, education, position, salary, area, intro, summary, updated, link;
    std::string talentType, period; // part-time only
};

// The last page that has resumes for a search; the pages after it are empty.
int LastPage(ResumeKind kind, const std::string& city, const std::string& keyword);
// Whether a page is sent in UTF-8 (with its meta charset) rather than GBK.
bool IsUtf8Page(ResumeKind kind, const std::string& city, int page);
// The resumes of one page, in page order (empty past the last page).
std::vector<Resume> PageResumes(
    ResumeKind kind, const std::string& city, int page, const std::string& keyword, const std::string& host);
// The resumes a page shows when the site drifts by `drift`: the last `drift` resumes of the page
// before (new ones came in meanwhile and pushed them on), then the page's own.
std::vector<Resume> ShownResumes(ResumeKind kind, const std::string& city, int page, const std::string& keyword,
    const std::string& host, int drift = 0);
// The whole page as sent: an HTML document in GBK or UTF-8 with CR LF line ends. A page without
// resumes says so, as the site does past the last page of results: 抱歉,没有找到与“<keyword>”相关的简历.
// With `changed`, the resumes are in the markup of a redesigned site, which neither listing pattern
// fits. With `relativeLinks`, each resume's link is given relative to the host
// (href='/resume/2-7.html'), numbered alike in every city.
std::string PageBytes(ResumeKind kind, const std::string& city, int page, const std::string& keyword,
    const std::string& host, int drift = 0, bool changed = false, bool relativeLinks = false);

// The cells a page's resumes fill, as the window lists them: columns 2 onwards, program text.
std::vector<std::vector<std::string>> ExpectedCells(ResumeKind kind, const std::vector<Resume>& resumes);

// A page for a site rules file's tests: the last page of results of a search without keyword in
// the first city whose last page is sent in GBK, in the site's markup or (`changed`) in the
// redesigned one, as UTF-8, with the resumes it shows; the first without its introduction (简介),
// which the site does not always show.
struct RulesTestPage {
    std::string page;
    std::vector<Resume> resumes;
};
RulesTestPage MakeRulesTestPage(ResumeKind kind, bool changed);

// A page for a site rules file's tests that lists no resume: the page past the last of a search
// without keyword in the first city that sends it in GBK, saying nothing was found, as UTF-8.
std::string MakeRulesEmptyPage(ResumeKind kind, bool changed);

// A resume's fields by the titles of the kind's list columns they fill (UTF-8).
std::vector<std::pair<std::string, std::string>> FieldsByTitle(ResumeKind kind, const Resume& resume);

// The site rules the sample site serves at http://www.<domain>/quillmarsh/site-rules.json (and
// their minisign signature beside them, made with the repository's test key): revision 3, made for
// the redesigned markup (rules/sample-site/site-rules.json). With `tampered`, one byte of a test
// differs from the signed file.
inline constexpr char kRulesPath[] = "/quillmarsh/site-rules.json";
std::string ServedRules(bool tampered = false);
std::string ServedRulesSignature();

struct Request {
    std::string method;
    std::string host;    // the Host header
    std::string target;  // path and query as sent
    std::string cookie;  // the Cookie header's value, empty without one
    std::string headers; // every header line as received, each ended by CR LF
};

// A page answered with an error status.
struct StatusPage {
    int page = 0;
    int code = 503;
};

// How the site misbehaves, as the real one does at times. Page numbers count from 1; 0 is off.
struct Behaviour {
    // From this page on, every search is answered with a verification page instead of a listing:
    // by a redirect to /firewall/verifycode?url=<the asked address>, or under the asked address.
    int blockFrom = 0;
    bool blockByRedirect = true;
    // The connection asking for this page is closed without an answer: the first time only, or
    // every time.
    int dropPage = 0;
    bool dropAlways = false;
    // A cookie gate: a search without the gate's cookie is sent to the same address again with
    // that cookie set (gate=passed).
    bool cookieGate = false;
    // A login wall: a search without this cookie item ("name=value") is sent to /passport/login.
    std::string loginCookie {};
    // Pagination drift: the last `drift` resumes of a page are shown again at the top of the next.
    int drift = 0;
    // A busy or strict site: these pages are answered with the error status given (and the busy
    // page as body), the first `statusTimes` times each (0: every time), with a Retry-After of
    // `retryAfter` seconds when that is 0 or more.
    std::vector<StatusPage> statusPages {};
    int statusTimes = 1;
    int retryAfter = -1;
    // The answer for this page sends its whole Content-Length but only about 40% of the body, then
    // the connection is closed: the first time only, or every time.
    int cutPage = 0;
    bool cutAlways = false;
    // The answer for this page is its status line and part of a header, then the connection is
    // closed, with no empty line that ends the header block: the first time only, or every time.
    int headCutPage = 0;
    bool headCutAlways = false;
    // A random mix of faults: each search request meets one, with the chance `faultRate` (0 to 1),
    // as FaultFor decides from `faultSeed` and the request's sequence number. A page's own fault
    // above (drop, status, cut, head cut) comes first.
    std::uint64_t faultSeed = 0;
    double faultRate = 0;
    // From this page on, listings come in the markup of a redesigned site (PageBytes' `changed`):
    // whole pages with resumes that neither listing pattern fits.
    int changedFrom = 0;
    // This page says nothing was found the first time it is asked, as a page past the last does
    // (the site's hiccup); asked again, it shows its resumes.
    int nothingOncePage = 0;
    // Resume links given relative to the host, numbered alike in every city (PageBytes'
    // `relativeLinks`).
    bool relativeLinks = false;
    // Whether the site rules are served (ServedRules; else 404), and with a byte changed after
    // signing. The program quillmarsh-sample-site serves them unless told not to.
    bool servesRules = false;
    bool tamperedRules = false;
};

// What the mix of faults does to one search request.
enum class Fault {
    None,      // the usual whole answer
    Close,     // the connection is closed without an answer
    Reset,     // the connection is reset, without an answer
    Garbage,   // bytes that are no HTTP, then the connection is closed
    Cut,       // the whole Content-Length, about 40% of the body, then the connection is closed
    HeadCut,   // the status line and part of a header, then the connection is closed
    Status429, // 429 Too Many Requests with Retry-After: 1 and the busy page
    Status500, // 500 Internal Server Error with the busy page
    Status502, // 502 Bad Gateway with the busy page
    Status503, // 503 Service Unavailable with Retry-After: 1 and the busy page
    Slow,      // the usual whole answer after a pause of 1 to 2 seconds
};

// The faults the mix gives, each as likely as the others.
std::span<const Fault> MixedFaults();

// The fault the mix gives the search request numbered `sequence` (from 0, counted since the
// behaviour was set): the same for the same seed, rate and number, on every platform.
Fault FaultFor(std::uint64_t seed, double rate, std::uint64_t sequence);
// Its name, for logs and test messages ("close", "reset", "head-cut", "429", ...; "none").
const char* FaultName(Fault fault);

// The cookie the gate sets and wants back.
inline constexpr char kGateCookie[] = "gate=passed";

// The page a search behind the login wall is sent to (GBK).
std::string LoginPage();

// The verification page the site shows a client it thinks is a robot (GBK).
std::string VerificationPage();

// The page that goes with an error status: the server is busy (GBK).
std::string BusyPage();

// What an answer cut off in its header sends before the connection is closed: the status line and
// part of the next header line.
std::string HeadCutBytes();

// A loopback HTTP server of the sample pages. Answers one connection at a time.
class Server {
public:
    // `port` 0 picks a free port.
    explicit Server(std::uint16_t port = 0);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Start();
    void Stop();
    std::uint16_t Port() const { return port_; }
    std::string Domain() const { return "localhost:" + std::to_string(port_); }

    // Every request received so far, in order.
    std::vector<Request> Requests() const;
    // The fault the mix gave each search request since the behaviour was set, in order (None for
    // a whole answer, and for a request a page's own fault answered).
    std::vector<Fault> Faults() const;
    // Lets a test answer some requests itself: the body to send (GBK), or nothing for the usual page.
    // A text that begins with "HTTP/1.1 " is sent as the whole response, as it stands.
    void SetOverride(std::function<std::optional<std::string>(const Request&)> override);
    void SetBehaviour(const Behaviour& behaviour);

private:
    void Serve();
    void Handle(Socket client);

    std::uint16_t port_;
    Socket listener_ = kNoSocket;
    std::thread thread_;
    std::atomic<bool> running_ {false};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::function<std::optional<std::string>(const Request&)> override_;
    Behaviour behaviour_;
    std::vector<int> dropped_;         // pages whose connection was closed once
    std::vector<int> nothingOnce_;     // pages that said nothing was found once
    std::map<int, int> statusAnswers_; // page -> times answered with its error status
    std::vector<int> cut_;             // pages whose answer was cut off once
    std::vector<int> headCut_;         // pages whose answer was cut off in its header once
    std::vector<Fault> faults_;        // one for each search request
    std::condition_variable stopping_; // wakes a slow answer when the server stops
};

// Where the line of the header `name` (with its colon, any case) starts in a block of header
// lines each ended by CR LF; npos when there is none.
std::size_t FindHeader(const std::string& headers, std::string_view name);

// Splits a search target into kind, page and keyword (UTF-8); false for other targets.
bool ParseSearchTarget(const std::string& target, ResumeKind& kind, int& page, std::string& keyword);

} // namespace quillmarsh::sample
