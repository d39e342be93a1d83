#pragma once

#include "Loopback.h"
#include "collect/ResumeKind.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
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
// The whole page as sent: an HTML document in GBK or UTF-8 with CR LF line ends.
std::string PageBytes(ResumeKind kind, const std::string& city, int page, const std::string& keyword,
    const std::string& host, int drift = 0);

// The cells a page's resumes fill, as the window lists them: columns 2 onwards, program text.
std::vector<std::vector<std::string>> ExpectedCells(ResumeKind kind, const std::vector<Resume>& resumes);

struct Request {
    std::string method;
    std::string host;    // the Host header
    std::string target;  // path and query as sent
    std::string cookie;  // the Cookie header's value, empty without one
    std::string headers; // every header line as received, each ended by CR LF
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
};

// The cookie the gate sets and wants back.
inline constexpr char kGateCookie[] = "gate=passed";

// The page a search behind the login wall is sent to (GBK).
std::string LoginPage();

// The verification page the site shows a client it thinks is a robot (GBK).
std::string VerificationPage();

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
    std::vector<int> dropped_; // pages whose connection was closed once
};

// Where the line of the header `name` (with its colon, any case) starts in a block of header
// lines each ended by CR LF; npos when there is none.
std::size_t FindHeader(const std::string& headers, std::string_view name);

// Splits a search target into kind, page and keyword (UTF-8); false for other targets.
bool ParseSearchTarget(const std::string& target, ResumeKind& kind, int& page, std::string& keyword);

} // namespace quillmarsh::sample
