// Answers that are no listing: busy and error statuses, cut-off pages, a proxy that wants a
// password, failed pages in a row, the login check on pages with rows, the cookies a run keeps and
// which run continue belongs to; against the sample site and raw servers on loopback.
#include "collect/CollectResumes.h"
#include "collect/CollectionState.h"
#include "collect/RunSettings.h"
#include "collect/SiteSession.h"
#include "support/Gbk.h"
#include "support/MemoryControls.h"
#include "support/Pages.h"
#include "support/RawServer.h"
#include "support/SiteRun.h"
#include "support/Wait.h"
#include "web/ResponseStage.h"

#include "SampleSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace quillmarsh;
using testing_support::MemoryControls;
using testing_support::RawServer;
using testing_support::WaitUntil;

namespace {

// The numbers of the listed pages of a span.
std::vector<std::int64_t> Pages(const PageSpan& span)
{
    std::vector<std::int64_t> pages;
    for (const PageToAsk& page : span.listed)
        pages.push_back(page.page);
    return pages;
}

// A whole answer with `status` and a small page saying the site is busy.
std::string StatusAnswer(
    const std::string& status, const std::string& headers = {}, const std::string& text = "服务器繁忙")
{
    const std::string body
        = G("<html><head><title>") + G(text) + G("</title></head><body>") + G(text) + "</body></html>";
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Type: text/html\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Runs against the sample site, some of whose pages answer as a case scripts them.
class RunAnswers : public testing_support::SiteRunTest {
protected:
    void SetUp() override
    {
        SiteRunTest::SetUp();
        site.SetOverride([this](const sample::Request& r) -> std::optional<std::string> {
            ResumeKind kind;
            int page = 0;
            std::string keyword;
            if (!sample::ParseSearchTarget(r.target, kind, page, keyword))
                return std::nullopt;
            std::lock_guard lock(mutex);
            auto answer = answers.find(page);
            if (answer == answers.end() || (answer->second.times > 0 && answer->second.given == answer->second.times))
                return std::nullopt;
            ++answer->second.given;
            return answer->second.make(r, page);
        });
    }
    // Page `page` is answered by `make` the first `times` times it is asked (0: every time).
    void Answer(int page, std::function<std::string(const sample::Request&, int page)> make, int times)
    {
        std::lock_guard lock(mutex);
        answers[page] = {std::move(make), times, 0};
    }
    void Answer(int page, const std::string& response, int times)
    {
        Answer(
            page, [response](const sample::Request&, int) { return response; }, times);
    }
    // The page numbers of the search requests, in order.
    std::vector<int> AskedPages()
    {
        std::vector<int> pages;
        for (const auto& r : site.Requests()) {
            ResumeKind kind;
            int page = 0;
            std::string keyword;
            if (sample::ParseSearchTarget(r.target, kind, page, keyword))
                pages.push_back(page);
        }
        return pages;
    }
    PageSpan Missing() { return state.Board(ResumeKind::FullTime).LastRun().missing; }

    struct Scripted {
        std::function<std::string(const sample::Request&, int)> make;
        int times = 0;
        int given = 0;
    };
    std::mutex mutex;
    std::map<int, Scripted> answers;
};

// The page as the site sends it with its full length announced, but only the first 40 % of it.
std::string CutOff(const sample::Request& r, int page)
{
    const std::string whole
        = sample::PageBytes(ResumeKind::FullTime, "cs", page, "会计", r.host.substr(0, r.host.find(':')));
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(whole.size())
        + "\r\nConnection: close\r\n\r\n" + whole.substr(0, whole.size() * 4 / 10);
}

// The page's status line and the start of its headers, then the connection closes.
std::string HeadCut(const sample::Request&, int) { return "HTTP/1.1 200 OK\r\nContent-Type: text/ht"; }

// The page whole, with a zero byte in the middle of it.
std::string WithAZeroByte(const sample::Request& r, int page)
{
    std::string body = sample::PageBytes(ResumeKind::FullTime, "cs", page, "会计", r.host);
    body.insert(body.size() / 2, 1, '\0');
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(RunAnswers, OnlyAWholeListingIsAFetchedPage)
{
    // Three pages of 30; page 2 answers as the case says.
    struct Case {
        const char* name;
        std::function<std::string(const sample::Request&, int)> answer;
        int times;
        std::vector<int> asked;
        std::size_t rows;
        int failed;
    } cases[] = {
        {"busy once, then whole", [](auto&, int) { return StatusAnswer("503 Service Unavailable"); }, 1, {1, 2, 2, 3},
            90, 0},
        {"busy twice", [](auto&, int) { return StatusAnswer("503 Service Unavailable"); }, 2, {1, 2, 2, 3}, 60, 1},
        {"too many requests, a second asked",
            [](auto&, int) { return StatusAnswer("429 Too Many Requests", "Retry-After: 1\r\n"); }, 1, {1, 2, 2, 3}, 90,
            0},
        {"too many requests, two minutes asked",
            [](auto&, int) { return StatusAnswer("429 Too Many Requests", "Retry-After: 120\r\n"); }, 1, {1, 2, 3}, 60,
            1},
        {"a date passed as Retry-After",
            [](auto&, int) {
                return StatusAnswer("502 Bad Gateway", "Retry-After: Wed, 21 Oct 2015 07:28:00 GMT\r\n");
            },
            1, {1, 2, 2, 3}, 90, 0},
        {"not found is not asked again", [](auto&, int) { return StatusAnswer("404 Not Found"); }, 1, {1, 2, 3}, 60, 1},
        {"a server error every time", [](auto&, int) { return StatusAnswer("500 Internal Server Error"); }, 0,
            {1, 2, 2, 3}, 60, 1},
        {"cut off once", CutOff, 1, {1, 2, 2, 3}, 90, 0},
        {"cut off twice: none of its rows", CutOff, 2, {1, 2, 2, 3}, 60, 1},
        {"its header block cut off once", HeadCut, 1, {1, 2, 2, 3}, 90, 0},
        {"its header block cut off twice", HeadCut, 2, {1, 2, 2, 3}, 60, 1},
        {"a 407 from the site itself, with no proxy chosen",
            [](auto&, int) { return StatusAnswer("407 Proxy Authentication Required"); }, 1, {1, 2, 3}, 60, 1},
        {"a zero byte in the page cuts nothing off", WithAZeroByte, 1, {1, 2, 3}, 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.DeleteAllRows("超级列表框_全职");
        const std::size_t before = site.Requests().size();
        Answer(2, c.answer, c.times);
        Run(3);
        std::vector<int> asked = AskedPages();
        asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(controls.Pane(1), CollectionDoneText(static_cast<int>(c.rows), c.failed));
        EXPECT_EQ(Pages(Missing()), c.failed ? std::vector<std::int64_t> {2} : std::vector<std::int64_t> {});
    }
}

TEST_F(RunAnswers, TheSecondTryWaitsAsTheAnswerAsks)
{
    Answer(2, StatusAnswer("429 Too Many Requests", "Retry-After: 2\r\n"), 1);
    const auto start = std::chrono::steady_clock::now();
    Run(2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(Rows(), 60u);

    Answer(1, StatusAnswer("503 Service Unavailable"), 1); // no Retry-After: a second at least
    controls.DeleteAllRows("超级列表框_全职");
    const auto again = std::chrono::steady_clock::now();
    Run(1);
    EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::seconds(1));
    EXPECT_EQ(Rows(), 30u);
}

TEST_F(RunAnswers, AVerificationWithAnErrorStatusStopsTheRun)
{
    Answer(2, StatusAnswer("403 Forbidden", {}, "您的访问过于频繁"), 0);
    Run(3);
    EXPECT_EQ(AskedPages(), (std::vector<int> {1, 2}));
    EXPECT_EQ(controls.Pane(1), CollectionBlockedText(2, 30));
    Answer(2, StatusAnswer("429 Too Many Requests", {}, "请输入验证码"), 0);
    Run(3);
    EXPECT_EQ(AskedPages(), (std::vector<int> {1, 2, 1, 2})) << "a busy answer that is a verification: not asked again";
    EXPECT_EQ(controls.Pane(1), CollectionBlockedText(2, 60));
}

TEST_F(RunAnswers, ThreeFailedPagesInARowEndTheRunAndContinueGetsThemAndTheRest)
{
    for (int page : {2, 3, 4})
        Answer(page, StatusAnswer("404 Not Found"), 1);
    Run(5);
    EXPECT_EQ(AskedPages(), (std::vector<int> {1, 2, 3, 4}));
    EXPECT_EQ(controls.Pane(1), CollectionFailuresText(4, 30));
    EXPECT_EQ(CollectionFailuresText(4, 30), G("   采集中断,连续3页未能取回(第4页),共采集30份简历！"));
    const PageSpan missing = Missing();
    EXPECT_EQ(Pages(missing), (std::vector<std::int64_t> {2, 3, 4}));
    EXPECT_EQ(missing.from, 5);
    EXPECT_EQ(missing.to, 5);

    ASSERT_TRUE(ContinueCollection(ResumeKind::FullTime, controls, state, site.Domain()));
    ASSERT_TRUE(WaitUntil([&] { return !state.Board(ResumeKind::FullTime).Going(); }));
    EXPECT_EQ(AskedPages(), (std::vector<int> {1, 2, 3, 4, 2, 3, 4, 5}));
    EXPECT_EQ(Rows(), 150u);
    EXPECT_EQ(controls.Pane(1), CollectionDoneText(150));
    EXPECT_FALSE(state.Board(ResumeKind::FullTime).CanContinue());
}

// The first page that lists no resume and says nothing was found (asked once more, and saying it
// again) is the search's last: the run ends there as a whole run, with the failed pages before it left to continue and
// nothing after it, however many pages were asked for.
TEST_F(RunAnswers, FailedPagesApartGoOnAndThePageThatSaysNothingWasFoundIsTheLast)
{
    const int last = sample::LastPage(ResumeKind::FullTime, "cs", "会计");
    for (int pages : {last + 4, 100000}) {
        SCOPED_TRACE(pages);
        controls.DeleteAllRows("超级列表框_全职");
        const std::size_t before = site.Requests().size();
        Answer(2, StatusAnswer("404 Not Found"), 1);
        Answer(4, StatusAnswer("404 Not Found"), 1);
        Run(pages);
        EXPECT_EQ(site.Requests().size() - before, static_cast<std::size_t>(last + 2));
        std::size_t rows = 0;
        for (int page = 1; page <= last; ++page)
            if (page != 2 && page != 4)
                rows += sample::PageResumes(ResumeKind::FullTime, "cs", page, "会计", "cs.localhost").size();
        EXPECT_EQ(Rows(), rows);
        const RunRecord record = state.Board(ResumeKind::FullTime).LastRun();
        EXPECT_EQ(record.end, RunEnd::PagesMissing);
        EXPECT_EQ(Pages(record.missing), (std::vector<std::int64_t> {2, 4}));
        EXPECT_GT(record.missing.from, record.missing.to);
        EXPECT_EQ(controls.Pane(1), CollectionDoneText(static_cast<int>(Rows()), 2));
    }

    // Continue asks the failed pages; one of them now says nothing was found (the search has
    // shrunk): the pages after it are past the last and not asked, and nothing is left.
    Answer(2, fixture::NothingFoundAnswer(), 0);
    const std::size_t before = site.Requests().size();
    ASSERT_TRUE(ContinueCollection(ResumeKind::FullTime, controls, state, site.Domain()));
    ASSERT_TRUE(WaitUntil([&] { return !state.Board(ResumeKind::FullTime).Going(); }));
    EXPECT_EQ(site.Requests().size() - before, 2u);
    EXPECT_EQ(controls.Pane(1), CollectionDoneText(static_cast<int>(Rows())));
    EXPECT_FALSE(state.Board(ResumeKind::FullTime).CanContinue());
}

// A whole page that is no listing and does not say that nothing was found (a busy page with a 200
// status) is asked once more; only the same answer again raises the alarm that the patterns no
// longer fit.
TEST_F(RunAnswers, AWholePageThatIsNoListingIsAskedOnceMoreBeforeTheAlarm)
{
    const std::string busy = StatusAnswer("200 OK", {}, "系统繁忙,请稍后再试");
    struct Case {
        const char* name;
        std::vector<std::string> answers; // page 2's answers in turn, then the site's own page
        std::vector<int> asked;
        std::size_t rows;
        std::string pane;
    } cases[] = {
        {"busy once, then the listing", {busy}, {1, 2, 2, 3}, 90, CollectionDoneText(90)},
        {"busy twice: the alarm", {busy, busy}, {1, 2, 2}, 30, CollectionPatternsUnfitText(2, 30)},
        {"busy, then the last page", {busy, fixture::NothingFoundAnswer()}, {1, 2, 2}, 30, CollectionDoneText(30)},
        {"busy, then no whole answer: a failed page", {busy, StatusAnswer("503 Service Unavailable")}, {1, 2, 2, 3}, 60,
            CollectionDoneText(60, 1)},
        {"busy, then a verification", {busy, StatusAnswer("200 OK", {}, "请输入验证码")}, {1, 2, 2}, 30,
            CollectionBlockedText(2, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controls.DeleteAllRows("超级列表框_全职");
        const std::size_t before = site.Requests().size();
        auto given = std::make_shared<std::size_t>(0);
        Answer(
            2, [&c, given](const sample::Request&, int) { return c.answers[(*given)++]; },
            static_cast<int>(c.answers.size()));
        Run(3);
        std::vector<int> asked = AskedPages();
        asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(controls.Pane(1), c.pane);
    }
}

TEST(RunAnswersWithoutASite, ASiteThatIsDownEndsTheRunAfterThreePages)
{
    MemoryControls controls;
    CollectionState state;
    controls.SetText("编辑框_采集页数", "100");
    CollectResumes(ResumeKind::FullTime, controls, state, "127.0.0.1:" + std::to_string(RawServer::ClosedPort()));
    EXPECT_EQ(controls.Pane(1), CollectionFailuresText(3, 0));
    const PageSpan missing = state.Board(ResumeKind::FullTime).LastRun().missing;
    EXPECT_EQ(Pages(missing), (std::vector<std::int64_t> {1, 2, 3}));
    EXPECT_EQ(missing.from, 4);
    EXPECT_EQ(missing.to, 100);
}

// A proxy that wants credentials answers 407; the run stops at once and keeps the page for later.
TEST_F(RunAnswers, AProxyThatWantsAPasswordStopsTheRun)
{
    RawServer proxy([](RawServer::Socket s, const std::string&) {
        RawServer::Send(s,
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
    });
    state.SetProxy({"127.0.0.1:" + std::to_string(proxy.Port()), "", ""});
    controls.SetText("编辑框_采集页数", "3");
    controls.SetSelectedIndex("组合框_城市_兼职", 0);
    controls.SetText("编辑框_采集页数_兼职", "3");
    for (ResumeKind kind : kKinds) {
        CollectResumes(kind, controls, state, site.Domain());
        EXPECT_EQ(controls.Pane(1), CollectionProxyText(1, 0)) << "both tabs say it";
        controls.SetPaneText("状态条1", 1, "");
    }
    EXPECT_EQ(proxy.Requests().size(), 2u) << "one request a run, not asked again";
    EXPECT_EQ(CollectionProxyText(1, 0), G("   采集中断,代理服务器要求用户名和密码(第1页),共采集0份简历！"));
    EXPECT_TRUE(site.Requests().empty());

    // With a name and password that the proxy still answers with 407, the status bar says it refused them.
    state.SetProxy({"127.0.0.1:" + std::to_string(proxy.Port()), "user", "wrong"});
    CollectResumes(ResumeKind::FullTime, controls, state, site.Domain());
    EXPECT_EQ(controls.Pane(1), CollectionProxyRefusedText(1, 0));
    EXPECT_EQ(CollectionProxyRefusedText(1, 0), G("   采集中断,代理服务器拒绝了用户名或密码(第1页),共采集0份简历！"));
    EXPECT_EQ(proxy.Requests().size(), 3u);

    state.SetProxy({}); // the user sets it right
    ASSERT_TRUE(ContinueCollection(ResumeKind::FullTime, controls, state, site.Domain()));
    ASSERT_TRUE(WaitUntil([&] { return !state.Board(ResumeKind::FullTime).Going(); }));
    EXPECT_EQ(AskedPages(), (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(Rows(), 90u);
}

// A server that drips its page a byte at a time holds a run no longer than a stop: the request
// ends within about a second of it, and the page is left to continue.
TEST(RunAgainstADrippingSite, AStopEndsThePageOnItsWay)
{
    RawServer site([&site](RawServer::Socket s, const std::string&) {
        RawServer::Send(s, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        for (int i = 0; i < 600 && site.Running() && RawServer::Send(s, "<"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    MemoryControls controls;
    CollectionState state;
    controls.SetSelectedIndex("组合框_城市", 0);
    controls.SetText("编辑框_采集页数", "3");
    RunBoard& board = state.Board(ResumeKind::FullTime);
    std::thread run(
        [&] { CollectResumes(ResumeKind::FullTime, controls, state, "localhost:" + std::to_string(site.Port())); });
    ASSERT_TRUE(WaitUntil([&] { return site.Requests().size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stop = std::chrono::steady_clock::now();
    board.StopAll();
    run.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::milliseconds(2500));
    EXPECT_EQ(controls.Pane(1), CollectionStoppedText(0));
    EXPECT_EQ(board.LastRun().end, RunEnd::Stopped);
    EXPECT_EQ(board.LastRun().missing.from, 1) << "the page on its way is left to continue";
}

// A proxy that cannot be reached ends the run at its first page, with a text that says so.
TEST(RunThroughAProxy, AProxyThatCannotBeReachedEndsTheRunAtOnce)
{
    MemoryControls controls;
    CollectionState state;
    state.SetProxy({"127.0.0.1:" + std::to_string(RawServer::ClosedPort()), "", ""});
    controls.SetSelectedIndex("组合框_城市", 0);
    controls.SetText("编辑框_采集页数", "5");
    CollectResumes(ResumeKind::FullTime, controls, state, "localhost:8058");
    EXPECT_EQ(controls.Pane(1), CollectionProxyUnreachableText(1, 0));
    EXPECT_EQ(CollectionProxyUnreachableText(1, 0), G("   采集中断,无法连接代理服务器(第1页),共采集0份简历！"));
    const RunRecord last = state.Board(ResumeKind::FullTime).LastRun();
    EXPECT_EQ(last.end, RunEnd::EndedEarly);
    EXPECT_EQ(last.missing.from, 1);
    EXPECT_EQ(last.missing.to, 5);
}

// A redirect to https leaves nothing to chance: the tunnel to it is asked of the proxy too, and a
// proxy that refuses the tunnel for want of a password stops the run as it would for a page.
TEST(RunThroughAProxy, AnHttpsRedirectAsksTheProxyForATunnel)
{
    RawServer proxy([](RawServer::Socket s, const std::string& request) {
        if (request.find("CONNECT ") == 0)
            RawServer::Send(s,
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                "Content-Length: 0\r\nConnection: close\r\n\r\n");
        else
            RawServer::Send(s,
                "HTTP/1.1 302 Found\r\nLocation: https://cs.localhost:8443/searchjob/pn1/\r\nContent-Length: 0\r\n"
                "Connection: close\r\n\r\n");
    });
    MemoryControls controls;
    CollectionState state;
    state.SetProxy({"127.0.0.1:" + std::to_string(proxy.Port()), "", ""});
    controls.SetSelectedIndex("组合框_城市", 0);
    controls.SetText("编辑框_采集页数", "3");
    CollectResumes(ResumeKind::FullTime, controls, state, "localhost:8058");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].substr(0, 40), "GET http://cs.localhost:8058/searchjob/p");
    EXPECT_EQ(requests[1].substr(0, 32), "CONNECT cs.localhost:8443 HTTP/1");
    EXPECT_EQ(controls.Pane(1), CollectionProxyText(1, 0));
}

// The login check is for a page without rows: a listing that offers a login over its contacts,
// even in its title, is a listing.
TEST_F(RunAnswers, LoginWordsOnAPageWithRowsProveNothing)
{
    Answer(
        2,
        [](const sample::Request& r, int page) {
            std::string body = sample::PageBytes(ResumeKind::FullTime, "cs", page, "会计", r.host);
            body.insert(body.find("<title>") + 7, G("登录后查看联系方式 "));
            body.insert(body.find("<body>") + 6, G("<div>请先登录</div>"));
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n"
                + body;
        },
        0);
    Run(3);
    EXPECT_EQ(Rows(), 90u);
    EXPECT_EQ(controls.Pane(1), CollectionDoneText(90));
}

// The run's cookies are kept as a browser keeps them: host-only, Domain, Path, Secure, expiry and
// deletion, one cookie per name, domain and path, and nothing with a control character.
// The Cookie line of each request, its items in name order and joined by a blank.
std::vector<std::string> SentCookies(const std::vector<std::string>& requests)
{
    std::vector<std::string> sent;
    for (const std::string& request : requests) {
        const std::size_t at = request.find("\r\nCookie: ");
        const std::string line
            = at == std::string::npos ? "" : request.substr(at + 10, request.find("\r\n", at + 2) - at - 10);
        std::string joined;
        for (const std::string& item : testing_support::CookieItems(line))
            joined += (joined.empty() ? "" : " ") + item;
        sent.push_back(joined);
    }
    return sent;
}

TEST(RunCookies, KeptAsABrowserKeepsThem)
{
    std::string domain;
    RawServer site([&domain](RawServer::Socket s, const std::string& request) {
        auto answer = [s](const std::string& headers) {
            if (headers.starts_with("200 OK\r\n"))
                RawServer::Send(s, fixture::OneResumeAnswer(headers.substr(8)));
            else
                RawServer::Send(s, "HTTP/1.1 " + headers + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        };
        if (request.find("GET /searchjob/pn1/") == 0)
            answer("200 OK\r\nSet-Cookie: hostonly=1; Path=/\r\n"
                   "Set-Cookie: wide=1; Domain=site.localhost; Path=/\r\n"
                   "Set-Cookie: secure=1; Secure; Path=/\r\n"
                   "Set-Cookie: gone=1; Max-Age=0\r\n"
                   "Set-Cookie: expired=1; Path=/; Expires=Thu, 01 Jan 2015 00:00:00 GMT\r\n"
                   "Set-Cookie: pathed=a; Path=/searchjob\r\n"
                   "Set-Cookie: pathed=b; Path=/other\r\n"
                   "Set-Cookie: ctl=a\x01b; Path=/\r\n"
                   "Set-Cookie: foreign=1; Domain=other.localhost; Path=/\r\n");
        else if (request.find("GET /searchjob/pn2/") == 0)
            answer("302 Found\r\nLocation: http://wh." + domain + "/searchjob/there\r\n");
        else if (request.find("GET /searchjob/pn3/") == 0)
            answer("200 OK\r\nSet-Cookie: hostonly=; Path=/; Max-Age=0\r\n"
                   "Set-Cookie: wide=2; Domain=site.localhost; Path=/\r\n");
        else
            answer("200 OK\r\n");
    });
    domain = "site.localhost:" + std::to_string(site.Port());
    MemoryControls controls;
    CollectionState state;
    state.SetUserCookies("mine=1");
    controls.SetSelectedIndex("组合框_城市", 0);
    controls.SetText("编辑框_采集页数", "4");
    CollectResumes(ResumeKind::FullTime, controls, state, domain);

    const std::vector<std::string> sent = SentCookies(site.Requests());
    ASSERT_EQ(sent.size(), 5u) << "pages 1 to 4 and the redirect";
    EXPECT_EQ(sent[0], "mine=1");
    EXPECT_EQ(sent[1], "hostonly=1 mine=1 pathed=a wide=1") << "page 2, on the host that set them";
    EXPECT_EQ(sent[2], "mine=1 wide=1") << "another city host: no host-only cookie";
    EXPECT_EQ(sent[3], "hostonly=1 mine=1 pathed=a wide=1");
    EXPECT_EQ(sent[4], "mine=1 pathed=a wide=2") << "deleted and replaced";
    for (const std::string& request : site.Requests())
        EXPECT_EQ(request.find('\x01'), std::string::npos);
}

// The rows of a cookies.txt keep their own attributes in the run: a Secure cookie never goes over
// http, a host-only one only to its host, a pathed one only on its path, a domain one to every
// city host; expired rows never load.
TEST(RunCookies, RowsOfACookiesFileKeepTheirOwnAttributes)
{
    RawServer site([](RawServer::Socket s, const std::string& request) {
        if (request.find("GET /searchjob/pn2/") == 0)
            RawServer::Send(s, "HTTP/1.1 302 Found\r\nLocation: /other/page\r\nContent-Length: 0\r\n\r\n");
        else
            RawServer::Send(s, fixture::OneResumeAnswer());
    });
    const std::string domain = "site.localhost:" + std::to_string(site.Port());
    const UserInput file = ReadCookiesFile(".site.localhost\tTRUE\t/\tFALSE\t0\twide\t1\n"
                                           ".site.localhost\tTRUE\t/\tTRUE\t0\tlogin\tsecret\n"
                                           "#HttpOnly_cs.site.localhost\tFALSE\t/\tFALSE\t0\tcity\tcs\n"
                                           ".site.localhost\tTRUE\t/searchjob\tFALSE\t4000000000\tpathed\t1\n"
                                           ".site.localhost\tTRUE\t/\tFALSE\t1000\told\t1\n",
        domain, 1500000000);
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.note, "已跳过1行无法识别或已过期的内容。");
    for (const auto& [city, expected] : {std::pair {0, "city=cs pathed=1 wide=1"}, std::pair {1, "pathed=1 wide=1"}}) {
        SCOPED_TRACE(city);
        MemoryControls controls;
        CollectionState state;
        state.SetUserCookies(file.value, file.rows);
        controls.SetSelectedIndex("组合框_城市", city);
        controls.SetText("编辑框_采集页数", "2");
        const std::size_t before = site.Requests().size();
        CollectResumes(ResumeKind::FullTime, controls, state, domain);
        std::vector<std::string> requests = site.Requests();
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(before));
        const std::vector<std::string> sent = SentCookies(requests);
        ASSERT_EQ(sent.size(), 3u) << "pages 1 and 2, and page 2's redirect";
        EXPECT_EQ(sent[0], expected);
        EXPECT_EQ(sent[1], expected);
        EXPECT_EQ(sent[2], city == 0 ? "city=cs wide=1" : "wide=1") << "off the cookie's path";
        for (const std::string& request : requests)
            EXPECT_EQ(request.find("login=secret"), std::string::npos) << "a Secure cookie over http";
    }
}

TEST(RunRedirects, TargetsAsHttpWritesThem)
{
    struct Case {
        const char* name;
        const char* location;
        const char* asked; // the request line of the second request
    } cases[] = {
        {"no blank after the colon", "Location:/next", "GET /next HTTP/1.1"},
        {"a space in the path", "Location: /a b", "GET /a%20b HTTP/1.1"},
        {"tabs and a fragment", "location:\t/there?x=1#part", "GET /there?x=1 HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string location = c.location;
        RawServer site([&location](RawServer::Socket s, const std::string& request) {
            if (request.find("GET /searchjob/") == 0)
                RawServer::Send(s, "HTTP/1.1 302 Found\r\n" + location + "\r\nContent-Length: 0\r\n\r\n");
            else
                RawServer::Send(s, fixture::NothingFoundAnswer());
        });
        MemoryControls controls;
        CollectionState state;
        controls.SetText("编辑框_采集页数", "1");
        CollectResumes(ResumeKind::FullTime, controls, state, "localhost:" + std::to_string(site.Port()));
        const auto requests = site.Requests();
        ASSERT_EQ(requests.size(), 4u) << "the page that says nothing was found, asked once more";
        EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), c.asked);
        EXPECT_EQ(controls.Pane(1), CollectionDoneText(0)) << "a page that was got, with no resume";
    }
}

// Long runs against a site where a quarter of the requests meet a fault (closed, reset, garbage,
// cut off, busy statuses, slow), one search in each city, each asked for more pages than it has:
// after each run and each continue, the list holds the resumes of exactly the pages the board does
// not name as missing, each once, and the completion text counts the failed pages the board keeps;
// in the end every resume is listed once.
TEST(RunAgainstAFaultMix, EveryResumeListedOnceAfterContinues)
{
    const int pages = 30;
    for (std::uint64_t seed : {7u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        sample::Server site;
        ASSERT_TRUE(site.Start());
        site.SetBehaviour({.faultSeed = seed, .faultRate = 0.25});
        int continues = 0;
        for (int city = 0; city < 4; ++city) {
            const std::string code(CityCode(city));
            SCOPED_TRACE(code);
            MemoryControls controls;
            CollectionState state;
            controls.SetSelectedIndex("组合框_城市", city);
            controls.SetText("编辑框_职位", G("会计"));
            controls.SetText("编辑框_采集页数", std::to_string(pages));
            const std::string host = code + "." + site.Domain();
            auto expected = [&](const std::vector<int>& got) {
                std::vector<std::vector<std::string>> rows;
                for (int page : got)
                    for (auto& cells : sample::ExpectedCells(
                             ResumeKind::FullTime, sample::PageResumes(ResumeKind::FullTime, code, page, "会计", host)))
                        rows.push_back(cells);
                std::sort(rows.begin(), rows.end());
                return rows;
            };
            auto listed = [&] {
                std::vector<std::vector<std::string>> rows;
                for (auto& row : controls.Rows("超级列表框_全职")) // the columns after 序号, as the list shows them
                    rows.emplace_back(row.begin() + 2, row.begin() + 12);
                std::sort(rows.begin(), rows.end());
                return rows;
            };
            RunBoard& board = state.Board(ResumeKind::FullTime);
            CollectResumes(ResumeKind::FullTime, controls, state, site.Domain());
            for (int round = 0;; ++round, ++continues) {
                ASSERT_LT(round, 20) << "continue comes to an end";
                const PageSpan missing = board.LastRun().missing;
                std::vector<int> got;
                for (int page = 1; page <= pages; ++page)
                    if (std::find(missing.listed.begin(), missing.listed.end(), PageToAsk {page, G("会计")})
                            == missing.listed.end()
                        && !(page >= missing.from && page <= missing.to))
                        got.push_back(page);
                EXPECT_EQ(listed(), expected(got)) << "after " << round << " continues";
                const std::string pane = controls.Pane(1);
                if (pane.find(G("采集简历完成")) != std::string::npos) {
                    EXPECT_EQ(pane,
                        CollectionDoneText(static_cast<int>(controls.Rows("超级列表框_全职").size()),
                            static_cast<int>(missing.listed.size())));
                    EXPECT_GT(missing.from, missing.to) << "a run that ends leaves no page after it";
                }
                if (!board.CanContinue())
                    break;
                ASSERT_TRUE(ContinueCollection(ResumeKind::FullTime, controls, state, site.Domain()));
                ASSERT_TRUE(WaitUntil([&] { return !board.Going(); }, std::chrono::minutes(5)));
            }
            std::vector<int> all;
            for (int page = 1; page <= pages; ++page)
                all.push_back(page);
            EXPECT_EQ(listed(), expected(all));
            EXPECT_EQ(controls.Pane(1), CollectionDoneText(static_cast<int>(listed().size())))
                << "the last continue got all it asked";
        }
        EXPECT_GT(continues, 0) << "this seed fails some page twice, so continue has work to do";
        const auto faults = site.Faults();
        EXPECT_GT(
            std::count_if(faults.begin(), faults.end(), [](sample::Fault f) { return f != sample::Fault::None; }), 5)
            << "the mix did meet the runs";
        EXPECT_GT(std::count(faults.begin(), faults.end(), sample::Fault::HeadCut), 0)
            << "an answer cut off in its header block too";
    }
}

TEST(RunBoard, TheLatestRunStartedOwnsTheRecord)
{
    RunBoard board;
    const RunTicket older = board.Begin();
    const RunTicket latest = board.Begin();
    board.RecordRun(latest.serial, {"cs", "new", {{}, 4, 5}});
    board.End();
    board.RecordRun(older.serial, {"wh", "old", {{}, 1, 9}});
    EXPECT_FALSE(board.CanContinue()) << "a run is going";
    board.End();
    EXPECT_EQ(board.LastRun().keyword, "new");
    EXPECT_EQ(board.LastRun().city, "cs");
    EXPECT_TRUE(board.CanContinue());
}

TEST(ContinueCollection, AContinueThatCannotStartSaysWhy)
{
    MemoryControls controls;
    CollectionState state;
    EXPECT_FALSE(ContinueCollection(ResumeKind::PartTime, controls, state, "localhost:1"));
    EXPECT_EQ(controls.Pane(1), ContinueRefusedText(ContinueRefusal::NothingLeft));

    RunBoard& board = state.Board(ResumeKind::FullTime);
    const RunTicket going = board.Begin();
    board.RecordRun(going.serial, {"cs", "x", {{{3, "x"}}, 1, 0}});
    EXPECT_FALSE(ContinueCollection(ResumeKind::FullTime, controls, state, "localhost:1"));
    EXPECT_EQ(controls.Pane(1), ContinueRefusedText(ContinueRefusal::Going));
    board.End();
    EXPECT_NE(ContinueRefusedText(ContinueRefusal::Going), ContinueRefusedText(ContinueRefusal::NothingLeft));
}

TEST(ReadRetryAfter, SecondsOrADate)
{
    const std::int64_t now = 1445412480; // Wed, 21 Oct 2015 07:28:00 GMT
    struct Case {
        const char* headers;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"HTTP/1.1 429 x\r\nRetry-After: 3\r\n\r\n", 3},
        {"HTTP/1.1 429 x\r\nretry-after:120\r\n\r\n", 120},
        {"HTTP/1.1 503 x\r\nRetry-After: Wed, 21 Oct 2015 07:29:00 GMT\r\n\r\n", 60},
        {"HTTP/1.1 503 x\r\nRetry-After: Wed, 21 Oct 2015 07:00:00 GMT\r\n\r\n", 0},
        {"HTTP/1.1 429 x\r\nRetry-After: 0000000000000000120\r\n\r\n", 120},
        {"HTTP/1.1 429 x\r\nRetry-After: 99999999999999999999999\r\n\r\n", std::int64_t {1} << 40},
        {"HTTP/1.1 503 x\r\nRetry-After: soon\r\n\r\n", std::nullopt},
        {"HTTP/1.1 503 x\r\nRetry-After: -5\r\n\r\n", std::nullopt},
        {"HTTP/1.1 503 x\r\n\r\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadRetryAfter(c.headers, now), c.seconds) << c.headers;
}

} // namespace
