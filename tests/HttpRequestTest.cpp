/*
 * Checks HttpRequest against local servers that send fixed or misbehaving bytes, a real proxy and
 * a TLS server, and checks AssembleRequestHeaders directly. Each test fills an HttpRequestOptions,
 * calls HttpRequest and compares the fields of the HttpResponse: error, detail, text, status,
 * cookies, headers, the final address and whether the proxy was unreachable. RawServer hands each
 * request to a handler built from the request's text and keeps every request it received, so a
 * test can compare the bytes sent exactly. Errors are compared as numbered messages: 701 for an
 * address that does not parse, 711 for a request that could not be sent, 712 for a missing or
 * invalid answer, and 713 for an answer cut off.
 */
#include "web/HttpRequest.h"
#include "support/Files.h"
#include "support/Gbk.h"
#include "support/RawServer.h"
#include "support/TlsServer.h"
#ifndef _WIN32
#include "support/Tinyproxy.h"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace quillmarsh;
using testing_support::RawServer;
#ifndef _WIN32
using testing_support::Tinyproxy;
#endif

namespace {

// The header lines every request carries unless the caller's own lines replace them; several
// expected values below are built from slices of this block.
const std::string kDefaults = "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
                              "Accept: text/html, application/xhtml+xml, */*\r\n"
                              "Accept-Encoding: gbk, GB2312\r\n"
                              "Accept-Language: zh-cn\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n"
                              "Cache-Control: no-cache\r\n";

// The default lines without the one that starts with `name`.
std::string Without(std::string_view name)
{
    // The name must occur in the block, because erasing at std::string::npos throws
    // std::out_of_range.
    std::string block = kDefaults;
    // This matches the first occurrence anywhere in the block. Without("Accept: ") therefore hits
    // the Accept line and never "Accept-Encoding:", whose name is followed by a dash rather than a
    // colon.
    std::size_t at = block.find(name);
    // This erases from the start of the name through the line's own CRLF. For example,
    // Without("Content-Type") drops the whole line "Content-Type:
    // application/x-www-form-urlencoded\r\n" and leaves the other five lines in order.
    return block.erase(at, block.find("\r\n", at) + 2 - at);
}

RawServer::Handler Reply(std::string bytes)
{
    // The bytes are captured by copy, and every request gets the same answer whatever it
    // contained.
    return [bytes](RawServer::Socket s, const std::string&) { RawServer::Send(s, bytes); };
}

std::string Ok(const std::string& body, const std::string& extra = "")
{
    // The extra header lines go between Content-Length and the blank line. For example, Ok("hi")
    // gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi".
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// The expected order is the caller's lines first, then each default line not suppressed by them,
// then the Cookie line. A caller's Cookie line replaces the cookies argument entirely.
TEST(AssembleRequestHeaders, DefaultLinesFollowTheCallersBlock)
{
    struct Case {
        const char* name;
        std::string headers, cookies, block;
    } cases[] = {
        {"no caller lines, no cookies", "", "", kDefaults},
        {"caller's User-Agent kept", "User-Agent: X", "",
            "User-Agent: X\r\n" + kDefaults.substr(kDefaults.find("Accept: "))},
        {"Content-Type without blank suppresses the default", "Content-Type:text/plain", "",
            "Content-Type:text/plain\r\n" + Without("Content-Type")},
        {"Accept without blank does not", "Accept:x", "", "Accept:x\r\n" + kDefaults},
        {"a name ending in a default's name suppresses it", "X-Accept: y", "", "X-Accept: y\r\n" + Without("Accept: ")},
        {"cookie line last", "", "a=1; b=2", kDefaults + "Cookie: a=1; b=2\r\n"},
        {"caller's Cookie line wins", "Cookie: z=9", "a=1", "Cookie: z=9\r\n" + kDefaults},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AssembleRequestHeaders(c.headers, c.cookies), c.block) << c.name;
}

TEST(HttpRequest, SendsTheAssembledBlockByteForByte)
{
    RawServer server(Reply(Ok("hi")));
    HttpRequestOptions o;
    // The percent-encoded bytes must reach the server as they stand, so the request line proves
    // that no re-encoding takes place.
    o.url = server.Url("/searchjob/pn2/?complex=0&key=%BB%E1");
    o.cookies = "a=1";
    HttpResponse r = HttpRequest(o);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.text, "hi");
    EXPECT_EQ(r.status, "200 OK");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The Host line carries the server's port, the default block follows it, and the cookies come
    // last before the blank line.
    EXPECT_EQ(server.Requests()[0],
        "GET /searchjob/pn2/?complex=0&key=%BB%E1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"
            + kDefaults + "Cookie: a=1\r\n\r\n");
}

TEST(HttpRequest, MethodsAndBodies)
{
    struct Case {
        const char* name;
        HttpMethod method;
        std::string url, body, requestLine, tail;
    } cases[] = {
        {"no path asks for /", HttpMethod::Get, "", "", "GET / HTTP/1.1", ""},
        {"POST with its body", HttpMethod::Post, "/form", "a=1&b=2", "POST /form HTTP/1.1",
            "Content-Length: 7\r\n\r\na=1&b=2"},
        {"PUT", HttpMethod::Put, "/x", "data", "PUT /x HTTP/1.1", "Content-Length: 4\r\n\r\ndata"},
        {"unknown method sends GET", static_cast<HttpMethod>(42), "/q", "", "GET /q HTTP/1.1", ""},
    };
    // A fresh server for each case keeps Requests() at exactly one entry per case.
    for (const Case& c : cases) {
        RawServer server(Reply(Ok("ok")));
        HttpRequestOptions o;
        o.url = "http://127.0.0.1:" + std::to_string(server.Port()) + c.url;
        o.method = c.method;
        o.body = c.body;
        HttpResponse r = HttpRequest(o);
        EXPECT_EQ(r.error, "") << c.name;
        ASSERT_EQ(server.Requests().size(), 1u) << c.name;
        const std::string sent = server.Requests()[0];
        // Only the first line is compared, so the header block can vary without affecting this
        // check.
        EXPECT_EQ(sent.substr(0, sent.find("\r\n")), c.requestLine) << c.name;
        // Cases without a body leave tail empty, and the end of the request is then not checked.
        if (!c.tail.empty()) {
            EXPECT_EQ(sent.substr(sent.size() - c.tail.size()), c.tail) << c.name;
        }
        // No Expect header may appear, even with a POST or PUT body, so the body goes out together
        // with the headers.
        EXPECT_EQ(sent.find("Expect:"), std::string::npos) << c.name;
    }
}

TEST(HttpRequest, NumberedMessagesAtTheStepThatFailed)
{
    struct Case {
        const char* name;
        std::string url;
        std::string error;
    } cases[] = {
        {"not a URL", "not a url", G("701 解析URL地址失败!")},
        {"other scheme", "ftp://127.0.0.1/", G("701 解析URL地址失败!")},
        {"no host", "http://", G("701 解析URL地址失败!")},
        {"empty", "", G("701 解析URL地址失败!")},
        {"closed port", "http://127.0.0.1:" + std::to_string(RawServer::ClosedPort()) + "/", G("711 发送请求失败!")},
        {"unknown host", "http://no-such-host.invalid/", G("711 发送请求失败!")},
    };
    // Every case fails before any answer arrives, so text and status stay empty.
    for (const Case& c : cases) {
        HttpRequestOptions o;
        o.url = c.url;
        o.cookies = "keep=1";
        HttpResponse r = HttpRequest(o);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.text, "") << c.name;
        EXPECT_EQ(r.status, "") << c.name;
        // The cookies passed in come back unchanged when nothing was received.
        EXPECT_EQ(r.cookies, "keep=1") << c.name;
    }
}

// With a one-second time-out, cases that take longer must end with 712. Cases that break off
// mid-answer give 713 and keep the part of the body already read.
TEST(HttpRequest, ServersThatDoNotAnswerProperly)
{
    struct Case {
        const char* name;
        RawServer::Handler handler;
        std::string error;
        std::string text;
    } cases[] = {
        {"silent until the time-out",
            [](RawServer::Socket, const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(2500)); },
            G("712 服务器未响应!"), ""},
        {"closes without a word", [](RawServer::Socket, const std::string&) {}, G("712 服务器未响应!"), ""},
        {"not HTTP", Reply("SSH-2.0-OpenSSH_9.2\r\n\r\nhello"), G("712 服务器未响应!"), ""},
        {"body cut off", Reply("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial"), G("713 读取数据失败!"),
            "partial"},
        {"a header block of 1 MB",
            Reply("HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\nContent-Length: 2\r\n\r\nok"),
            G("712 服务器未响应!"), ""},
        {"status line of another protocol", Reply("ICY 200 OK\r\nContent-Length: 2\r\n\r\nok"), G("712 服务器未响应!"),
            ""},
        {"redirect loop", Reply("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n"),
            G("712 服务器未响应!"), ""},
        {"redirect loop, no blank after the colon",
            Reply("HTTP/1.1 302 Found\r\nLOCATION:/again\r\nContent-Length: 0\r\n\r\n"), G("712 服务器未响应!"), ""},
        {"redirect to a closed port, no blank after the colon",
            Reply("HTTP/1.1 302 Found\r\nLocation:\thttp://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n"),
            G("711 发送请求失败!"), ""},
        // A header block that never ended is an answer cut off, whatever its status line said.
        {"closed after the status line", Reply("HTTP/1.1 200 OK\r\n"), G("713 读取数据失败!"), ""},
        {"closed inside a header line", Reply("HTTP/1.1 200 OK\r\nContent-Ty"), G("713 读取数据失败!"), ""},
        {"closed after a whole header line", Reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n"), G("713 读取数据失败!"),
            ""},
        {"closed inside the header block of an error", Reply("HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\n"),
            G("713 读取数据失败!"), ""},
        {"chunks cut off", Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"),
            G("713 读取数据失败!"), "hello"},
        {"a body that ends at the close, with no length", Reply("HTTP/1.1 200 OK\r\n\r\nwhole"), "", "whole"},
        // Bytes that keep coming, too slowly: the time-out counts over the whole exchange.
        {"a body dripping past the time-out",
            [](RawServer::Socket s, const std::string&) {
                // The headers promise 100 bytes, but at most 40 follow, one every 100 ms, so the
                // exchange would last about 4 s against a 1 s time-out.
                RawServer::Send(s, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
                // The loop stops early once Send returns false, which lets the handler finish soon
                // after the client gives up.
                for (int i = 0; i < 40 && RawServer::Send(s, "x"); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            },
            G("712 服务器未响应!"), ""},
        {"a header block dripping past the time-out",
            [](RawServer::Socket s, const std::string&) {
                RawServer::Send(s, "HTTP/1.1 200 OK\r\n");
                // The header block keeps growing without ever ending, so the total time and not
                // the silence between bytes must end it.
                for (int i = 0; i < 40 && RawServer::Send(s, "X-Slow: 1\r\n"); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            },
            G("712 服务器未响应!"), ""},
    };
    for (const Case& c : cases) {
        RawServer server(c.handler);
        HttpRequestOptions o;
        o.url = server.Url("/");
        // Setting the time-out to 1 s lets the silent case, which sleeps for 2.5 s, exceed it.
        o.timeoutSeconds = 1;
        const auto start = std::chrono::steady_clock::now();
        HttpResponse r = HttpRequest(o);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        // The detail text must be non-empty exactly when a numbered error is set.
        EXPECT_EQ(r.detail.empty(), c.error.empty()) << c.name << ": curl's own words are kept";
        // This upper bound catches a client that ignores its time-out and waits for the handler to
        // finish.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    }
}

// A caller that no longer wants the answer ends the exchange within about a second, whatever the
// server does meanwhile.
TEST(HttpRequest, AnAbandonedExchangeEndsAtOnce)
{
    // The server is captured by reference so the handler can stop waiting once the server is no
    // longer running, and it waits at most 300 × 100 ms.
    RawServer server([&](RawServer::Socket, const std::string&) {
        for (int i = 0; i < 300 && server.Running(); ++i) // silent for up to 30 s
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    std::atomic<bool> stop {false};
    HttpRequestOptions o;
    o.url = server.Url("/");
    // The request polls this callback, and it turns true 300 ms after the exchange starts.
    o.abandon = [&stop] { return stop.load(); };
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse r = HttpRequest(o);
    const auto took = std::chrono::steady_clock::now() - start;
    // The thread must be joined before it is destroyed, and the join also ensures that stop was
    // set before the checks.
    stopper.join();
    EXPECT_EQ(r.error, G("712 服务器未响应!"));
    EXPECT_LT(took, std::chrono::seconds(5)) << "the request's own time-out is 30 s";
}

TEST(HttpRequest, HeadRedirectsAndCookies)
{
    // The answer to HEAD claims 5 bytes but sends none, so the client must not wait for a body.
    RawServer head(Reply("HTTP/1.1 200 OK\r\nSet-Cookie: s=1; path=/\r\nContent-Length: 5\r\n\r\n"));
    HttpRequestOptions o;
    o.url = head.Url("/");
    o.method = HttpMethod::Head;
    o.cookies = "old=0; s=0";
    HttpResponse r = HttpRequest(o);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.detail, "");
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.status, "200 OK");
    // Attributes such as path are dropped, and only the name and value are reported as new.
    EXPECT_EQ(r.newCookies, "s=1");
    // The incoming s=1 replaces s=0 in its place, and old=0 is kept.
    EXPECT_EQ(r.cookies, "old=0; s=1");
    EXPECT_EQ(r.rawHeaders, "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; path=/\r\nContent-Length: 5\r\n\r\n");
    EXPECT_EQ(head.Requests()[0].substr(0, 4), "HEAD");

    RawServer redirecting([](RawServer::Socket s, const std::string& request) {
        if (request.rfind("GET /final", 0) == 0)
            RawServer::Send(s, Ok("final page", "X-Final: 1\r\n"));
        else
            RawServer::Send(s, "HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 9\r\n\r\nmoved....");
    });
    // The reset clears the HEAD method and the cookies, so the redirect requests are plain GETs.
    o = {};
    o.url = redirecting.Url("/start");
    // With redirects not followed, the 302 answer itself is returned along with its Location value
    // and its body.
    o.noRedirect = true;
    r = HttpRequest(o);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, "302 Found");
    EXPECT_EQ(r.location, "/final");
    EXPECT_EQ(r.text, "moved....");
    EXPECT_EQ(r.finalUrl, redirecting.Url("/start")) << "a redirect not followed leaves the address as asked";

    // Following the redirect, the response reflects only the last answer: its headers, its body
    // and an empty location.
    o.noRedirect = false;
    r = HttpRequest(o);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, "200 OK");
    EXPECT_EQ(r.text, "final page");
    EXPECT_NE(r.rawHeaders.find("X-Final: 1"), std::string::npos);
    EXPECT_EQ(r.location, "");
    EXPECT_EQ(r.finalUrl, redirecting.Url("/final")) << "the address the redirects ended on";
}

TEST(HttpRequest, BodiesAreDecodedByTheirMetaCharset)
{
    // The meta tag declares UTF-8, and the text is converted from it. The expected value shows the
    // emoji as '?'.
    RawServer utf8(Reply(Ok("<meta charset=\"utf-8\"><b>王女士😀</b>")));
    HttpRequestOptions o;
    o.url = utf8.Url();
    EXPECT_EQ(HttpRequest(o).text, G("<meta charset=\"utf-8\"><b>王女士?</b>"));

    // The explicit length of 12 keeps the zero byte in the body, and the expected text has that
    // byte removed and both halves kept.
    RawServer zero(Reply(Ok(std::string("before\0after", 12))));
    o.url = zero.Url();
    EXPECT_EQ(HttpRequest(o).text, "beforeafter") << "a zero byte cuts nothing off";

    const std::string big(5 * 1024 * 1024, 'x');
    // The chunk size 500000 is hexadecimal, so it equals 5 × 1024 × 1024 = 5242880 bytes, exactly
    // the size of big.
    RawServer large(Reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n500000\r\n" + big + "\r\n0\r\n\r\n"));
    o.url = large.Url();
    HttpResponse r = HttpRequest(o);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.text.size(), big.size());
}

// A real proxy (tinyproxy) with Basic authentication between the client and the server.
TEST(HttpRequest, GoesThroughAProxyWithCredentials)
{
#ifdef _WIN32
    GTEST_SKIP() << "the proxy server of the test is a Linux program";
#else
    RawServer server(Reply(Ok("through the proxy")));
    // The proxy accepts only requests carrying user and secret as Basic credentials.
    Tinyproxy proxy("BasicAuth user secret");
    ASSERT_TRUE(proxy.Started()) << "tinyproxy is installed by scripts/setup.sh";
    HttpRequestOptions o;
    o.url = server.Url("/page");
    o.proxy = proxy.Address();
    HttpResponse r = HttpRequest(o);
    // The 407 comes from the proxy, so this refused request never reaches the server, as the
    // single entry in server.Requests() confirms below.
    EXPECT_EQ(r.status.substr(0, 3), "407") << "without credentials the proxy refuses";

    o.proxyUser = "user";
    o.proxyPassword = "secret";
    r = HttpRequest(o);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, "200 OK");
    EXPECT_EQ(r.text, "through the proxy");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The server receives the path form of the request line, which is 19 characters up to the CR.
    EXPECT_EQ(server.Requests()[0].substr(0, 19), "GET /page HTTP/1.1\r");
#endif
}

// An https request goes through the proxy too, by a CONNECT tunnel: a proxy that wants a password
// refuses the tunnel with 407, with the password the page arrives whole, and where the proxy cannot
// be reached the request fails rather than going out by itself.
TEST(HttpRequest, HttpsThroughTheProxyByATunnel)
{
#ifdef _WIN32
    GTEST_SKIP() << "the proxy server of the test is a Linux program";
#else
    testing_support::TlsServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    Tinyproxy proxy("BasicAuth user secret");
    ASSERT_TRUE(proxy.Started()) << "tinyproxy is installed by scripts/setup.sh";
    HttpRequestOptions o;
    o.url = server.Url("/page");
    // The test server's authority is trusted so that certificate checks do not mask the proxy's
    // behaviour.
    o.caFile = server.CaFile().string();
    o.proxy = proxy.Address();
    HttpResponse r = HttpRequest(o);
    // A refused tunnel reports the proxy's 407 as the status, and no page text.
    EXPECT_EQ(r.status.substr(0, 3), "407") << r.error << " " << r.detail;
    EXPECT_EQ(r.text, "");

    o.proxyUser = "user";
    o.proxyPassword = "secret";
    r = HttpRequest(o);
    EXPECT_EQ(r.error, "") << r.detail;
    EXPECT_EQ(r.status, "200 OK");
    EXPECT_EQ(r.text, server.Body());
    EXPECT_NE(r.rawHeaders.find("200 OK"), std::string::npos);

    // The port is closed, so the proxy cannot be reached, and a direct connection to the server
    // would have succeeded.
    o.proxy = "127.0.0.1:" + std::to_string(RawServer::ClosedPort());
    r = HttpRequest(o);
    EXPECT_EQ(r.error, G("711 发送请求失败!")) << "never straight to the server";
    EXPECT_TRUE(r.proxyUnreachable);

    // A tunnel the proxy refuses because the server cannot be reached: the proxy itself answered.
    o.proxy = proxy.Address();
    // The proxy itself is reachable, but the server it must tunnel to is not.
    o.url = "https://127.0.0.1:" + std::to_string(RawServer::ClosedPort()) + "/page";
    r = HttpRequest(o);
    EXPECT_NE(r.error, "");
    EXPECT_FALSE(r.proxyUnreachable) << r.detail;
#endif
}

// The chosen proxy carries every request, and without one every request goes straight out:
// nothing in the environment changes where a request goes.
TEST(HttpRequest, TheProxyChosenAndNothingElse)
{
    RawServer server(Reply(Ok("straight")));
    RawServer proxy(Reply(Ok("through the proxy")));
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
    ScopedEnvironment environment({{"http_proxy", proxyUrl}, {"HTTP_PROXY", proxyUrl}, {"ALL_PROXY", proxyUrl},
        {"all_proxy", proxyUrl}, {"NO_PROXY", "*"}, {"no_proxy", "*"}});
    HttpRequestOptions o;
    o.url = server.Url("/page");
    // Despite http_proxy and ALL_PROXY in the environment, the first request goes straight to the
    // server.
    EXPECT_EQ(HttpRequest(o).text, "straight") << "no proxy chosen";
    o.proxy = "127.0.0.1:" + std::to_string(proxy.Port());
    EXPECT_EQ(HttpRequest(o).text, "through the proxy") << "NO_PROXY=* in the environment";
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // Through a proxy, the request line carries the full address. The proxy answers without
    // forwarding, so the server's only request is the earlier direct one.
    EXPECT_EQ(proxy.Requests()[0].substr(0, 4 + o.url.size()), "GET " + o.url);
    EXPECT_EQ(server.Requests().size(), 1u);

    // The .invalid name never resolves, and that counts as an unreachable proxy, not as a failed
    // send to the server.
    o.proxy = "no-such-proxy.invalid:8080";
    const HttpResponse r = HttpRequest(o);
    EXPECT_EQ(r.error, G("711 发送请求失败!"));
    EXPECT_TRUE(r.proxyUnreachable) << "a proxy whose name cannot be resolved";
}

// An https page from a server on loopback whose authority the test made: fetched when the request
// trusts that authority, refused when it trusts only the system's. With Schannel (Windows), a
// certificate whose revocation server cannot be reached is taken, a revoked one is not; curl with
// OpenSSL (Linux) looks up no revocation at all. Under Wine, Schannel checks no certificate unless
// the request names its authorities, and no revocation list at all, so those cases need a real
// Windows.
TEST(HttpRequest, HttpsPagesWithTheServersAuthorityTrusted)
{
    using testing_support::TlsServer;
    const struct {
        const char* name;
        TlsServer::Revocation revocation;
        bool trusted;
        bool fetched;
        // Cases that need a real Windows are skipped on Linux. Under Wine, both these cases and
        // the untrusted ones are skipped.
        bool realWindowsOnly; // on Linux it means nothing, under Wine it is not checked
    } cases[] = {
        {"an authority the request trusts", TlsServer::Revocation::None, true, true, false},
        {"an authority only the test knows", TlsServer::Revocation::None, false, false, false},
        {"a revocation server nobody answers for", TlsServer::Revocation::Unreachable, true, true, false},
        {"a revoked certificate", TlsServer::Revocation::Revoked, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifndef _WIN32
        if (c.realWindowsOnly)
            continue;
#endif
        if ((c.realWindowsOnly || !c.trusted) && UnderWine()) {
            std::printf("not under Wine: %s\n", c.name);
            continue;
        }
        TlsServer server(std::string(TlsServer::kDefaultBody), c.revocation);
        ASSERT_TRUE(server.Start()) << server.Error();
        HttpRequestOptions o;
        o.url = server.Url("/page");
        // Without caFile, only the system's authorities are trusted, and they do not include the
        // test's authority.
        if (c.trusted)
            o.caFile = server.CaFile().string();
        const HttpResponse r = HttpRequest(o);
        if (c.fetched) {
            EXPECT_EQ(r.error, "") << r.detail;
            EXPECT_EQ(r.status, "200 OK");
            EXPECT_EQ(r.text, server.Body());
        } else {
            // A refused certificate fails at the sending step, with no text.
            EXPECT_EQ(r.error, G("711 发送请求失败!")) << r.detail;
            EXPECT_EQ(r.text, "");
        }
    }
}

} // namespace
