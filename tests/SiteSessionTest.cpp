// What a run carries from request to request and what the user gives it: the site's cookies and
// redirects, the login wall, the user's cookie and proxy, and repeated resumes, against the
// sample site and raw servers on loopback.
#include "collect/SiteSession.h"
#include "collect/CollectResumes.h"
#include "collect/CollectionState.h"
#include "collect/RepeatKey.h"
#include "support/Gbk.h"
#include "support/MemoryControls.h"
#include "support/Pages.h"
#include "support/RawServer.h"
#include "support/SiteRun.h"
#include "support/Wait.h"
#include "web/WebAddress.h"

#include "SampleSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>

using namespace quillmarsh;
using testing_support::MemoryControls;
using testing_support::RawServer;

namespace {

TEST(IsSiteUrl, TheDomainAndItsCityHostsOnly)
{
    struct Case {
        const char* url;
        bool site;
    } cases[] = {
        {"http://cs.example.com/searchjob/pn1/", true},
        {"http://example.com/", true},
        {"https://WH.Example.COM/x", true},
        {"http://user@cs.example.com/", true},
        {"http://badexample.com/", false},
        {"http://example.com.evil.net/", false},
        {"http://cs.example.com:8080/", false},
        {"http://bj.example.com:80/x", true},
        {"https://bj.example.com:443/x", true},
        {"https://bj.example.com:80/x", false},
        {"http://other.net/?u=http://cs.example.com/", false},
        {"/searchjob/pn1/", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSiteUrl(c.url, "example.com"), c.site) << c.url;
    EXPECT_TRUE(IsSiteUrl("http://cs.localhost:8058/", "localhost:8058"));
    EXPECT_FALSE(IsSiteUrl("http://cs.localhost:8059/", "localhost:8058"));
}

TEST(ResolveAddress, ARedirectAgainstTheCurrentAddress)
{
    const std::string base = "http://cs.example.com/searchjob/pn2/?complex=0&key=x";
    struct Case {
        const char* location;
        const char* resolved; // empty: no address to go to
    } cases[] = {
        {"http://other.net/a", "http://other.net/a"},
        {"HTTPS://cs.example.com/b", "https://cs.example.com/b"},
        {"//wh.example.com/c", "http://wh.example.com/c"},
        {"/passport/login?url=x", "http://cs.example.com/passport/login?url=x"},
        {"verify?x=1", "http://cs.example.com/searchjob/pn2/verify?x=1"},
        {"?complex=1", "http://cs.example.com/searchjob/pn2/?complex=1"},
        {"  /spaced \t", "http://cs.example.com/spaced"},
        {"#top", "http://cs.example.com/searchjob/pn2/?complex=0&key=x"},
        {"", "http://cs.example.com/searchjob/pn2/?complex=0&key=x"},
        {"/a b", "http://cs.example.com/a%20b"},
        {"/p#part", "http://cs.example.com/p"},
        {"/\xe4\xbd\xa0", "http://cs.example.com/%e4%bd%a0"},
        {"javascript:alert(1)", ""},
        {"http://", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveAddress(base, c.location), c.resolved) << c.location;
    EXPECT_EQ(ResolveAddress("http://cs.example.com", "x"), "http://cs.example.com/x");
    EXPECT_EQ(ResolveAddress("not an address", "/x"), "");
}

// A resume's link as the list and the files hold it: what names its scheme stays byte for byte, a
// relative one is resolved against the page that gave it.
TEST(LinkAddress, RelativeLinksResolvedAgainstThePage)
{
    const std::string page = "http://bj.example.com/searchjob/pn2/?complex=0&key=x";
    struct Case {
        std::string link, address;
    } cases[] = {
        {"/resume/123.html", "http://bj.example.com/resume/123.html"},
        {"resume/123.html", "http://bj.example.com/searchjob/pn2/resume/123.html"},
        {"../resume/1.html?from=list", "http://bj.example.com/searchjob/resume/1.html?from=list"},
        {"//sh.example.com/resume/1.html", "http://sh.example.com/resume/1.html"},
        {" /resume/1.html", "http://bj.example.com/resume/1.html"},
        {"/resume/" + G("王") + ".html", "http://bj.example.com/resume/%cd%f5.html"},
        // Given absolute: as captured, not even its case or its blanks changed.
        {"HTTP://BJ.Example.com/Resume/1.html", "HTTP://BJ.Example.com/Resume/1.html"},
        {"http://bj.example.com/resume/a b.html", "http://bj.example.com/resume/a b.html"},
        {"https://wh.example.com/r/" + G("王"), "https://wh.example.com/r/" + G("王")},
        {"javascript:void(0)", "javascript:void(0)"},
        {"", ""},
        {"#", "#"},
        {"http://", "http://"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkAddress(page, c.link), c.address) << c.link;
    EXPECT_EQ(LinkAddress("not an address", "/resume/1.html"), "/resume/1.html");
}

TEST(CollectionTexts, LoginWallAndRepeats)
{
    EXPECT_EQ(CollectionLoginText(2, 30), G("   采集中断,网站要求登录(第2页),共采集30份简历！"));
    EXPECT_EQ(CollectionDoneText(60, 0, 5), G("   采集简历完成共采集60份简历！(跳过重复5份)"));
    EXPECT_EQ(CollectionDoneText(60, 1, 5), G("   采集简历完成共采集60份简历！(1页未能取回)(跳过重复5份)"));
}

TEST(ReadCookieHeader, WhatTheBrowserShows)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view input;
        const char* cookies; // nullptr: refused
    } cases[] = {
        {"sid=abc; uid=7", "sid=abc; uid=7"},
        {"Cookie: sid=abc;uid=7", "sid=abc; uid=7"},
        {"  cookie:sid=a=b;  ", "sid=a=b"},
        {"", ""},
        {"Cookie:", ""},
        {"sid=abc\nuid=7", nullptr},
        {"sid=abc\r", nullptr},
        {"sid=abc\tuid=7", nullptr},
        {"sid=\xe4\xbd\xa0", nullptr},
        {"sid=abc; =7", nullptr},
        {"sid=abc; novalue", nullptr},
        {"sid=a\0b"sv, nullptr},
        {"sid=a\x7f", nullptr},
        {"sid=\xa1\xa1", nullptr},
        {"sid=a\x0b", nullptr},
    };
    for (const Case& c : cases) {
        const UserInput input = ReadCookieHeader(c.input);
        if (c.cookies) {
            EXPECT_EQ(input.error, "") << c.input;
            EXPECT_EQ(input.value, c.cookies) << c.input;
        } else {
            EXPECT_NE(input.error, "") << c.input;
        }
    }
}

TEST(ReadCookiesFile, TheSitesRowsThatHaveNotExpired)
{
    const std::string file = "# Netscape HTTP Cookie File\n"
                             "\n"
                             ".example.com\tTRUE\t/\tFALSE\t0\tsid\tabc\n"
                             "cs.example.com\tFALSE\t/\tFALSE\t2000000000\tcity\tcs\r\n"
                             "#HttpOnly_.example.com\tTRUE\t/\tTRUE\t2000000000\ttoken\tt1\n"
                             ".example.com\tTRUE\t/\tFALSE\t1000\told\tgone\n"
                             ".other.net\tTRUE\t/\tFALSE\t0\tads\tx\n"
                             ".badexample.com\tTRUE\t/\tFALSE\t0\tbad\tx\n";
    UserInput input = ReadCookiesFile(file, "example.com", 1500000000);
    EXPECT_EQ(input.error, "");
    EXPECT_EQ(input.value, "sid=abc; city=cs; token=t1");
    EXPECT_EQ(input.rows,
        (std::vector<std::string> {".example.com\tTRUE\t/\tFALSE\t0\tsid\tabc",
            "cs.example.com\tFALSE\t/\tFALSE\t2000000000\tcity\tcs",
            "#HttpOnly_.example.com\tTRUE\t/\tTRUE\t2000000000\ttoken\tt1"}))
        << "each row as it was, for curl's engine";
    EXPECT_EQ(input.note, "已跳过1行无法识别或已过期的内容。")
        << "the site's expired row; another site's is no business";
    EXPECT_EQ(ReadCookiesFile(file, "localhost:8058", 1500000000).value, "");
    EXPECT_NE(ReadCookiesFile(file, "localhost:8058", 1500000000).error, "") << "no row for the site";
    EXPECT_NE(ReadCookiesFile("sid=abc; uid=7\n", "example.com", 0).error, "") << "not a cookies.txt";
    EXPECT_NE(ReadCookiesFile("", "example.com", 0).error, "");
    EXPECT_EQ(ReadCookiesFile(".localhost\tTRUE\t/\tFALSE\t0\tsid\tx\n", "localhost:8058", 0).value, "sid=x");
}

// A cookies.txt as browsers and their extensions write it, and as editors leave it.
TEST(ReadCookiesFile, SkipsWhatIsNoCookieRowAndSaysHowMuch)
{
    const std::string row = ".example.com\tTRUE\t/\tFALSE\t0\tsid\tabc\n";
    struct Case {
        const char* name;
        std::string content;
        const char* cookies; // nullptr: refused
        const char* error;   // the refusal's message
        const char* note;
    } cases[] = {
        {"a UTF-8 byte-order mark", "\xef\xbb\xbf" + row, "sid=abc", "", ""},
        {"a byte-order mark before a comment", "\xef\xbb\xbf# Netscape HTTP Cookie File\r\n" + row, "sid=abc", "", ""},
        {"blank lines of spaces and tabs", " \n\t\t\n" + row + "   \t \r\n\n", "sid=abc", "", ""},
        {"a line that is no row", row + "sid=abc; uid=7\n.example.com\tTRUE\t/\tFALSE\t0\tuid\t7\n", "sid=abc; uid=7",
            "", "已跳过1行无法识别的内容。"},
        {"bad fields",
            row
                + "\tTRUE\t/\tFALSE\t0\tnodomain\tx\n"
                  ".example.com\tTRUE\t/\tFALSE\tsoon\twhen\tx\n"
                  ".example.com\tTRUE\t/\tFALSE\t12ab\twhen\tx\n"
                  ".example.com\tTRUE\t/\tFALSE\t0\ta;b\tx\n"
                  ".example.com\tTRUE\t/\tFALSE\t0\ta=b\tx\n"
                  ".example.com\tTRUE\t/\tFALSE\t0\tCookie:\t\n"
                  ".example.com\tTRUE\t/\tFALSE\t0\tCookie: uid\t7\n"
                  ".example.com\tTRUE\t/\tFALSE\t0\t \tx\n"
                  ".example.com\tTRUE\t/\tFALSE\t0\tinject\tx; admin=1\n"
                  ".example.com\tTRUE\t/\tFALSE\t0\tname\t\xe4\xbd\xa0\n"
                  ".example.com\tTRUE\t/\tFALSE\t0\tname\tx\ry\n"
                  "#HttpOnly_\n",
            "sid=abc", "", "已跳过12行无法识别的内容。"},
        {"another site's cookie that could not be sent is passed over",
            row + ".other.net\tTRUE\t/\tFALSE\t0\tads\t\xe4\xbd\xa0\n", "sid=abc", "", ""},
        {"an empty expiry lasts as the browser does", ".example.com\tTRUE\t/\tFALSE\t\tsid\tabc\n", "sid=abc", "", ""},
        {"a control character in the path", row + ".example.com\tTRUE\t/a\x01\tFALSE\t0\tuid\t7\n", "sid=abc", "",
            "已跳过1行无法识别的内容。"},
        {"only expired rows of the site", ".example.com\tTRUE\t/\tFALSE\t1000\tsid\tabc\nbroken\n", nullptr,
            "文件里没有 example.com 的有效 Cookie（或都已过期）。", "已跳过2行无法识别或已过期的内容。"},
        {"only lines that are no rows", "\xef\xbb\xbfsid=abc; uid=7\n\nuid=7\n", nullptr,
            "这不是 cookies.txt 文件（Netscape 格式，每行七列，以制表符分隔）。", "已跳过2行无法识别的内容。"},
        {"no row for the site", ".other.net\tTRUE\t/\tFALSE\t0\tads\tx\nbroken\n", nullptr,
            "文件里没有 example.com 的有效 Cookie（或都已过期）。", "已跳过1行无法识别的内容。"},
        {"the site's rows could not be sent", ".example.com\tTRUE\t/\tFALSE\t0\tsid\ta;b\n", nullptr,
            "文件里没有 example.com 的有效 Cookie（或都已过期）。", "已跳过1行无法识别的内容。"},
        {"nothing but a mark and blanks", "\xef\xbb\xbf \r\n\t\n", nullptr,
            "这不是 cookies.txt 文件（Netscape 格式，每行七列，以制表符分隔）。", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UserInput input = ReadCookiesFile(c.content, "example.com", 1500000000);
        EXPECT_EQ(input.value, c.cookies ? c.cookies : "");
        EXPECT_EQ(input.error, c.error);
        EXPECT_EQ(input.note, c.note);
    }
}

TEST(ReadProxyInput, HostAndPortOfAnHttpProxy)
{
    struct Case {
        const char *hostPort, *user, *password;
        std::optional<ProxySetting> set; // nullopt: refused
        const char* says = "";           // part of the refusal's message
    } cases[] = {
        {"127.0.0.1:8080", "", "", ProxySetting {"127.0.0.1:8080", "", ""}},
        {"http://proxy.example:3128/", "u", "p", ProxySetting {"proxy.example:3128", "u", "p"}},
        {"", "", "", ProxySetting {"", "", ""}},
        {"", "u", "p", ProxySetting {"", "", ""}},
        {"[::1]:8080", "", "", ProxySetting {"[::1]:8080", "", ""}},
        {"http://[2001:db8::7]:3128/", "user", "pass:word", ProxySetting {"[2001:db8::7]:3128", "user", "pass:word"}},
        {"[::ffff:127.0.0.1]:8080", "", "", ProxySetting {"[::ffff:127.0.0.1]:8080", "", ""}},
        {"127.0.0.1", "", "", std::nullopt},
        {"127.0.0.1:", "", "", std::nullopt},
        {"127.0.0.1:0", "", "", std::nullopt},
        {"127.0.0.1:65536", "", "", std::nullopt},
        {"127.0.0.1:80x", "", "", std::nullopt},
        {"127.0.0.1 :8080", "", "", std::nullopt},
        {"socks5://127.0.0.1:1080", "", "", std::nullopt},
        {"https://127.0.0.1:8080", "", "", std::nullopt},
        {":8080", "", "", std::nullopt},
        {"127.0.0.1:8080", "user", "", std::nullopt},
        {"127.0.0.1:8080", "us er", "p", std::nullopt},
        {"::1:8080", "", "", std::nullopt, "[::1]:8080"},
        {"2001:db8::7", "", "", std::nullopt, "[::1]:8080"},
        {"proxy:80:8080", "", "", std::nullopt, "[::1]:8080"},
        {"[::1", "", "", std::nullopt, "[::1]:8080"},
        {"[::1]", "", "", std::nullopt, "端口"},
        {"[::1]:", "", "", std::nullopt, "端口"},
        {"[::1]x:8080", "", "", std::nullopt},
        {"[]:8080", "", "", std::nullopt},
        {"[proxy.example]:8080", "", "", std::nullopt},
        {"proxy[1]:8080", "", "", std::nullopt},
        {"127.0.0.1:8080", "us:er", "p", std::nullopt, "冒号"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hostPort) + " " + c.user);
        ProxySetting proxy {"before", "u0", "p0"};
        const std::string error = ReadProxyInput(c.hostPort, c.user, c.password, proxy);
        if (c.set) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(proxy.proxy, c.set->proxy);
            EXPECT_EQ(proxy.user, c.set->user);
            EXPECT_EQ(proxy.password, c.set->password);
        } else {
            EXPECT_NE(error, "");
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_EQ(proxy.proxy, "before") << "nothing changes";
            EXPECT_EQ(proxy.user, "u0");
            EXPECT_EQ(proxy.password, "p0");
        }
    }
}

using SessionAgainstSite = testing_support::SiteRunTest;

TEST_F(SessionAgainstSite, AGateThatSetsACookieOnARedirectCostsOneRequest)
{
    site.SetBehaviour({.cookieGate = true});
    Run(3);
    EXPECT_EQ(Rows(), 90u);
    EXPECT_EQ(controls.Pane(1), CollectionDoneText(90));
    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), 4u) << "the first page's first request sets the cookie";
    EXPECT_EQ(requests[0].cookie, "");
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].cookie, sample::kGateCookie) << i;
    EXPECT_EQ(requests[0].target, requests[1].target);
}

TEST_F(SessionAgainstSite, ASiteWithoutCookiesOrRedirectsSeesNoCookieLine)
{
    Run(2);
    for (const auto& r : site.Requests())
        EXPECT_EQ(sample::FindHeader(r.headers, "cookie:"), std::string::npos);
    EXPECT_EQ(site.Requests().size(), 2u);
}

TEST_F(SessionAgainstSite, ALoginWallStopsTheRunUntilTheUsersCookieIsGiven)
{
    site.SetBehaviour({.loginCookie = "sid=member"});
    Run(3);
    EXPECT_EQ(Rows(), 0u);
    EXPECT_EQ(controls.Pane(1), CollectionLoginText(1, 0));
    ASSERT_EQ(site.Requests().size(), 2u) << "the page, then the login page it leads to";
    EXPECT_EQ(site.Requests()[1].target.substr(0, 16), "/passport/login?");

    state.SetUserCookies("uid=7; sid=member");
    Run(3);
    EXPECT_EQ(Rows(), 90u);
    EXPECT_EQ(controls.Pane(1), CollectionDoneText(90));
    EXPECT_EQ(
        testing_support::CookieItems(site.Requests().back().cookie), testing_support::CookieItems("uid=7; sid=member"));
}

TEST_F(SessionAgainstSite, AWallAfterSomePagesKeepsTheirRows)
{
    site.SetOverride([](const sample::Request& r) -> std::optional<std::string> {
        if (r.target.find("pn2/") != std::string::npos)
            return G("<html><head><title>请先登录</title></head><body></body></html>");
        return std::nullopt;
    });
    Run(3);
    EXPECT_EQ(Rows(), 30u);
    EXPECT_EQ(controls.Pane(1), CollectionLoginText(2, 30));
    EXPECT_EQ(site.Requests().size(), 2u);
}

// The site's cookies and the user's go to the site's hosts only: a redirect through another host
// is followed without them, and what that host sets is not kept.
TEST(SessionCookies, NeverGoToAnotherHost)
{
    std::atomic<int> sitePort {0};
    RawServer away([&](RawServer::Socket s, const std::string&) {
        RawServer::Send(s,
            "HTTP/1.1 302 Found\r\nSet-Cookie: third=1\r\nLocation: http://cs.localhost:" + std::to_string(sitePort)
                + "/back\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    RawServer site([&](RawServer::Socket s, const std::string& request) {
        if (request.find("/searchjob/pn1/") != std::string::npos)
            RawServer::Send(s,
                "HTTP/1.1 302 Found\r\nSet-Cookie: site=1; Path=/\r\nLocation: http://localhost:"
                    + std::to_string(away.Port()) + "/track\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            RawServer::Send(s, fixture::OneResumeAnswer());
    });
    sitePort = site.Port();
    CollectionState state;
    state.SetUserCookies("login=secret");
    MemoryControls controls;
    controls.SetSelectedIndex("组合框_城市", 0);
    controls.SetText("编辑框_采集页数", "2");
    CollectResumes(ResumeKind::FullTime, controls, state, "localhost:" + std::to_string(site.Port()));

    const auto asked = site.Requests();
    ASSERT_EQ(asked.size(), 3u) << "page 1, the way back, page 2";
    EXPECT_NE(asked[0].find("\r\nCookie: login=secret\r\n"), std::string::npos) << asked[0];
    EXPECT_NE(asked[1].find("GET /back "), std::string::npos);
    EXPECT_NE(asked[1].find("\r\nCookie: login=secret; site=1\r\n"), std::string::npos) << asked[1];
    EXPECT_NE(asked[2].find("\r\nCookie: login=secret; site=1\r\n"), std::string::npos) << asked[2];
    ASSERT_EQ(away.Requests().size(), 1u);
    EXPECT_EQ(away.Requests()[0].find("Cookie:"), std::string::npos) << away.Requests()[0];
    EXPECT_EQ(controls.Pane(1), CollectionDoneText(2));
}

TEST(SessionRedirects, ALoopIsAFailedPageNotAskedAgain)
{
    RawServer site([](RawServer::Socket s, const std::string&) {
        RawServer::Send(s, "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    MemoryControls controls;
    CollectionState state;
    controls.SetSelectedIndex("组合框_城市", 0);
    controls.SetText("编辑框_采集页数", "1");
    CollectResumes(ResumeKind::FullTime, controls, state, "localhost:" + std::to_string(site.Port()));
    EXPECT_EQ(site.Requests().size(), 11u) << "the page and 10 redirects, once";
    EXPECT_EQ(controls.Pane(1), CollectionDoneText(0, 1));
}

TEST_F(SessionAgainstSite, RepeatsAreLeftOutOnlyWhenAsked)
{
    site.SetBehaviour({.drift = 4});
    Run(3);
    EXPECT_EQ(Rows(), 98u) << "kept: 30 + 34 + 34";
    EXPECT_EQ(controls.Pane(1), CollectionDoneText(98));

    state.SetSkipRepeats(true);
    controls.DeleteAllRows("超级列表框_全职"); // as the start button does
    Run(3);
    const auto rows = controls.Rows("超级列表框_全职");
    ASSERT_EQ(rows.size(), 90u);
    EXPECT_EQ(controls.Pane(1), CollectionDoneText(90, 0, 8));
    EXPECT_EQ(rows.back()[1], "90") << "serial numbers have no gaps";
    std::vector<std::string> links;
    for (const auto& row : rows)
        links.push_back(row[11]);
    std::sort(links.begin(), links.end());
    EXPECT_EQ(std::adjacent_find(links.begin(), links.end()), links.end());
}

// Continuing with repeats left out also leaves out what the run before it listed.
TEST_F(SessionAgainstSite, ContinueLeavesOutRepeatsOfTheListedRows)
{
    state.SetSkipRepeats(true);
    site.SetBehaviour({.blockFrom = 3, .drift = 5});
    Run(5);
    ASSERT_EQ(Rows(), 60u);
    EXPECT_EQ(controls.Pane(1), CollectionBlockedText(3, 60));

    site.SetBehaviour({.drift = 5});
    RunBoard& board = state.Board(ResumeKind::FullTime);
    ASSERT_TRUE(ContinueCollection(ResumeKind::FullTime, controls, state, site.Domain()));
    ASSERT_TRUE(testing_support::WaitUntil([&] { return !board.Going(); }));
    EXPECT_EQ(Rows(), 150u);
    EXPECT_EQ(controls.Pane(1), CollectionDoneText(150, 0, 15)) << "page 3 repeats page 2's last five";
    EXPECT_FALSE(board.CanContinue());
}

TEST(RepeatKey, TheLinkWithoutItsQueryOrElseTheCellsButTheUpdateTime)
{
    auto fullTime = [](const char* name, const char* updated, const char* link) {
        std::vector<std::string> cells(12);
        cells[2] = name;
        cells[8] = updated;
        cells[11] = link;
        return RepeatKey(ResumeKind::FullTime, cells);
    };
    auto partTime = [](const char* name, const char* updated) {
        std::vector<std::string> cells(13);
        cells[2] = name;
        cells[9] = updated;
        return RepeatKey(ResumeKind::PartTime, cells);
    };
    struct Case {
        const char* name;
        std::string key, otherKey;
        bool same;
    } cases[] = {
        {"one link, other cells", fullTime("王", "今天", "http://x/1.html"), fullTime("李", "昨天", "http://x/1.html"),
            true},
        {"a tracking query", fullTime("王", "", "http://x/1.html?from=list&psid=7"),
            fullTime("王", "", "http://x/1.html?from=list&psid=8#top"), true},
        {"another link", fullTime("王", "", "http://x/1.html"), fullTime("王", "", "http://x/2.html"), false},
        {"no link: the same cells", fullTime("王", "3分钟前", ""), fullTime("王", "5分钟前", ""), true},
        {"no link: other cells", fullTime("王", "", ""), fullTime("李", "", ""), false},
        {"a link is no cell", fullTime("王", "", "http://x/1.html"), fullTime("王", "", ""), false},
        {"part-time: the update time moves", partTime("王", "3分钟前"), partTime("王", "1小时前"), true},
        {"part-time: another name", partTime("王", ""), partTime("李", ""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key == c.otherKey, c.same) << c.name;
}

} // namespace
