#include "web/HttpRequest.h"

#include "base/Owned.h"
#include "text/TextEncoding.h"
#include "web/CookieJar.h"
#include "web/HeaderText.h"
#include "web/ResponseStage.h"

#include <curl/curl.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

namespace quillmarsh {

namespace {

enum Step {
    kPlatform = 700,
    kUrl,
    kSession,
    kConnection,
    kRequest,
    kTimeouts,
    kProxyCredentials = 707,
    kCookiesOff,
    kRedirects,
    kHeaders,
    kSend,
    kReceive,
    kRead
};

// The numbered messages, 700 to 713 (there is no 706), as the request reports them.
constexpr std::string_view kMessages[] = {"700 当前系统不支持WinHttp服务!", "701 解析URL地址失败!",
    "702 创建WinHttp会话失败!", "703 创建WinHttp连接失败!", "704 创建WinHttp请求失败!", "705 设置超时时间失败!", "",
    "707 设置代理凭证失败!", "708 禁止自动设置Cookies失败!", "709 重定向设置失败!", "710 设置协议头失败!",
    "711 发送请求失败!", "712 服务器未响应!", "713 读取数据失败!"};

const std::string& Message(int code)
{
    static const std::vector<std::string> messages = [] {
        std::vector<std::string> m;
        for (std::string_view text : kMessages)
            m.push_back(GbkFromUtf8(text));
        return m;
    }();
    return messages[static_cast<std::size_t>(code - 700)];
}

struct DefaultHeader {
    std::string_view name;
    std::string_view line;
};
constexpr DefaultHeader kDefaults[] = {
    {"User-Agent: ", "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n"},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312\r\n"},
    {"Accept-Language: ", "Accept-Language: zh-cn\r\n"},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded\r\n"},
    {"Cache-Control: ", "Cache-Control: no-cache\r\n"},
};

using CurlEasy = Owned<CURL, curl_easy_cleanup>;
using CurlList = Owned<curl_slist, curl_slist_free_all>;
using CurlUrl = Owned<CURLU, curl_url_cleanup>;
using CurlText = Owned<char, curl_free>;

bool HasHeaderLine(const std::vector<std::string>& lines, std::string_view name)
{
    for (const std::string& line : lines)
        if (line.size() > name.size() && line[name.size()] == ':' && header::StartsWithNoCase(line, name))
            return true;
    return false;
}

// What arrives while the exchange runs.
struct Arrival {
    std::string headers; // the latest response's header block, CR LF line ends
    std::string body;
    bool headersComplete = false;
    bool bodyStarted = false;
    bool outOfMemory = false;    // an exception must not cross curl: the exchange is stopped instead
    std::size_t largestBody = 0; // 0: any length
    bool tooLarge = false;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept
try {
    auto* a = static_cast<Arrival*>(user);
    std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") { // a new response: an interim or redirect one came before
        a->headers.clear();
        a->headersComplete = false;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    a->headers.append(line);
    a->headers.append("\r\n");
    if (line.empty())
        a->headersComplete = true;
    return size * count;
} catch (const std::bad_alloc&) {
    static_cast<Arrival*>(user)->outOfMemory = true;
    return 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept
try {
    auto* a = static_cast<Arrival*>(user);
    a->bodyStarted = true;
    if (a->largestBody > 0 && size * count > a->largestBody - a->body.size()) {
        a->tooLarge = true;
        return 0; // curl ends the exchange
    }
    a->body.append(data, size * count);
    return size * count;
} catch (const std::bad_alloc&) {
    static_cast<Arrival*>(user)->outOfMemory = true;
    return 0;
}

// curl's progress callback: a non-zero answer ends the exchange.
int OnProgress(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
try {
    return (*static_cast<const std::function<bool()>*>(abandon))() ? 1 : 0;
} catch (...) {
    return 1;
}

// Failures of a connection that broke off: what arrived until then is all there is.
bool IsCutOff(CURLcode rc) { return rc == CURLE_OK || rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR; }

bool IsConnectFailure(CURLcode rc)
{
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_PROXY:
    case CURLE_READ_ERROR:
        return true;
    default:
        return false;
    }
}

// Splits and validates the URL; false for anything but an absolute http or https URL with a host.
bool CheckUrl(const std::string& url)
{
    CurlUrl u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* schemeRaw = nullptr;
    char* hostRaw = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &schemeRaw, 0) != CURLUE_OK)
        return false;
    CurlText scheme(schemeRaw);
    if (curl_url_get(u.get(), CURLUPART_HOST, &hostRaw, 0) != CURLUE_OK)
        return false;
    CurlText host(hostRaw);
    std::string s(scheme.get());
    for (char& c : s)
        c = header::Lower(c);
    return (s == "http" || s == "https") && host && *host.get();
}

} // namespace

int ErrorNumber(const HttpResponse& response)
{
    int number = 0;
    for (std::size_t i = 0; i < 3 && i < response.error.size(); ++i)
        number = number * 10 + (response.error[i] - '0');
    return response.error.empty() ? 0 : number;
}

void InitWebClient()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string AssembleRequestHeaders(const std::string& headers, const std::string& cookies)
{
    std::string block = headers;
    if (!block.empty())
        block += "\r\n";
    for (const DefaultHeader& d : kDefaults)
        if (headers.find(d.name) == std::string::npos)
            block += d.line;
    if (headers.find("Cookie: ") == std::string::npos && !cookies.empty())
        block += "Cookie: " + cookies + "\r\n";
    return block;
}

HttpResponse HttpRequest(const HttpRequestOptions& o)
{
    InitWebClient();
    HttpResponse r;
    r.cookies = o.cookies;
    char curlError[CURL_ERROR_SIZE] = {}; // curl's own words for what went wrong
    auto fail = [&r, &curlError](int code) {
        r.error = Message(code);
        r.detail = curlError;
        return r;
    };

    const std::string url = o.url.substr(0, o.url.find('\0'));
    if (!CheckUrl(url))
        return fail(kUrl);

    CurlEasy h(curl_easy_init());
    if (!h)
        return fail(kSession);
    CURL* c = h.get();
    auto set = [c](CURLoption opt, auto value) { return curl_easy_setopt(c, opt, value) == CURLE_OK; };
    if (!set(CURLOPT_ERRORBUFFER, curlError))
        return fail(kSession);

    // The session: no signals (we run on worker threads), no proxy unless one is named (then
    // every request goes through it, https by a CONNECT tunnel), only http and https, one fresh
    // connection per call.
    // Nothing in the environment (http_proxy, ALL_PROXY, NO_PROXY) decides where a request goes:
    // an empty proxy is none, and an empty list of exceptions sends every address through it.
    bool proxyOk = o.proxy.empty() ? set(CURLOPT_PROXY, "")
                                   : set(CURLOPT_PROXY, ("http://" + o.proxy).c_str()) && set(CURLOPT_NOPROXY, "");
    if (!set(CURLOPT_NOSIGNAL, 1L) || !proxyOk || !set(CURLOPT_PROTOCOLS_STR, "http,https")
        || !set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") || !set(CURLOPT_FORBID_REUSE, 1L)
        || !set(CURLOPT_FRESH_CONNECT, 1L))
        return fail(kSession);
    if (!set(CURLOPT_URL, url.c_str()))
        return fail(kConnection);
#ifdef _WIN32
    // Schannel fails a page whose certificate's revocation server cannot be reached (offices, some
    // networks block it); a certificate known to be revoked still fails.
    if (!set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)))
        return fail(kSession);
#endif
    if (!o.caFile.empty() && !set(CURLOPT_CAINFO, o.caFile.c_str()))
        return fail(kSession);

    // The method; a body goes with any method that is not HEAD.
    bool methodOk = set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    switch (o.method) {
    case HttpMethod::Head:
        methodOk = methodOk && set(CURLOPT_NOBODY, 1L);
        break;
    case HttpMethod::Post:
        methodOk = methodOk && set(CURLOPT_POST, 1L);
        break;
    case HttpMethod::Put:
        methodOk = methodOk && set(CURLOPT_CUSTOMREQUEST, "PUT");
        break;
    default:
        if (!o.body.empty())
            methodOk = methodOk && set(CURLOPT_CUSTOMREQUEST, "GET");
        break;
    }
    bool sendsBody = o.method != HttpMethod::Head
        && (!o.body.empty() || o.method == HttpMethod::Post || o.method == HttpMethod::Put);
    if (sendsBody)
        methodOk = methodOk && set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()))
            && set(CURLOPT_POSTFIELDS, o.body.data());
    methodOk = methodOk && set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (!methodOk)
        return fail(kRequest);

    // The time-out counts over the whole exchange: a server that drips a byte now and then must not
    // hold the caller for ever.
    long timeout = o.timeoutSeconds > 0 ? o.timeoutSeconds : 30;
    if (!set(CURLOPT_CONNECTTIMEOUT, timeout) || !set(CURLOPT_TIMEOUT, timeout))
        return fail(kTimeouts);
    if (o.abandon
        && !(set(CURLOPT_XFERINFOFUNCTION, OnProgress) && set(CURLOPT_XFERINFODATA, &o.abandon)
            && set(CURLOPT_NOPROGRESS, 0L)))
        return fail(kTimeouts);

    if (!o.proxyUser.empty() && !o.proxyPassword.empty()) {
        if (!set(CURLOPT_PROXYUSERNAME, o.proxyUser.c_str()) || !set(CURLOPT_PROXYPASSWORD, o.proxyPassword.c_str())
            || !set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)))
            r.error = Message(kProxyCredentials);
    }
    // curl keeps no cookies of its own unless its engine is switched on, which only a jar does.
    if (o.cookieJar && o.cookieJar->Usable()
        && !(set(CURLOPT_SHARE, o.cookieJar->Handle()) && set(CURLOPT_COOKIEFILE, "")))
        return fail(kSession);

    if (o.noRedirect ? !set(CURLOPT_FOLLOWLOCATION, 0L)
                     : !(set(CURLOPT_FOLLOWLOCATION, 1L) && set(CURLOPT_MAXREDIRS, 10L)))
        r.error = Message(kRedirects);

    // The header block, line by line, exactly as assembled. curl would add lines of its own
    // (Accept, Expect, Content-Type, Proxy-Connection); empty entries switch those off.
    std::string block = AssembleRequestHeaders(o.headers.substr(0, o.headers.find('\0')), o.cookies);
    std::vector<std::string> lines;
    for (std::string_view text : header::SplitLines(block)) {
        if (text.empty())
            continue;
        std::string line(text);
        // "Name:" alone would tell curl to drop the header; "Name;" sends it with no value.
        if (line.back() == ':')
            line.back() = ';';
        lines.push_back(std::move(line));
    }
    std::vector<std::string> suppressed;
    for (std::string_view name : {"Accept", "Expect", "Content-Type", "Proxy-Connection", "Transfer-Encoding"})
        if (!HasHeaderLine(lines, name))
            suppressed.push_back(std::string(name) + ":");
    CurlList list;
    for (const auto* group : {&lines, &suppressed}) {
        for (const std::string& line : *group) {
            curl_slist* next = curl_slist_append(list.get(), line.c_str());
            if (!next)
                return fail(kHeaders);
            list.release();
            list.reset(next);
        }
    }
    if (!set(CURLOPT_HTTPHEADER, list.get()))
        return fail(kHeaders);

    Arrival a;
    a.largestBody = o.largestBody;
    if (!set(CURLOPT_HEADERFUNCTION, OnHeader) || !set(CURLOPT_HEADERDATA, &a) || !set(CURLOPT_WRITEFUNCTION, OnBody)
        || !set(CURLOPT_WRITEDATA, &a))
        return fail(kRequest);

    CURLcode rc = curl_easy_perform(c);
    char* effectiveUrl = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effectiveUrl) == CURLE_OK && effectiveUrl)
        r.finalUrl = effectiveUrl;
    if (rc != CURLE_OK && curlError[0] == '\0') // curl names some failures only by their code
        std::snprintf(curlError, sizeof curlError, "%s", curl_easy_strerror(rc));
    // Memory exhausted is no failed request: the program ends. (curl's own CURLE_OUT_OF_MEMORY
    // also stands for a header block it refuses as too large, which is a server's fault.)
    if (a.outOfMemory)
        throw std::bad_alloc();
    if (a.tooLarge) {
        r.tooLarge = true;
        return fail(kReceive);
    }
    if (!a.headersComplete && !a.headers.empty() && IsCutOff(rc)) {
        // The connection closed inside the header block (curl takes that for a whole answer): the
        // answer broke off, whatever its status line said.
        r.error = Message(kRead);
        r.detail = rc == CURLE_OK ? "the connection closed inside the header block" : curlError;
    } else if (rc != CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        bool redirectPending
            = !o.noRedirect && status >= 300 && status < 400 && !ReadLocation(a.headers).empty() && !a.bodyStarted;
        bool finalHeaders = a.headersComplete && !redirectPending;
        // An answer still arriving at the time-out, or given up by the caller, is no answer.
        if (!finalHeaders || rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_ABORTED_BY_CALLBACK) {
            curl_off_t connectTime = 0;
            curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);
            bool sendFailed = IsConnectFailure(rc) || (rc == CURLE_OPERATION_TIMEDOUT && connectTime == 0);
            // With a proxy every connection goes to it; one it answered (a refused tunnel) has a
            // CONNECT status.
            long connectCode = 0;
            curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode);
            r.proxyUnreachable = !o.proxy.empty() && connectCode == 0
                && (rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_COULDNT_CONNECT
                    || (rc == CURLE_OPERATION_TIMEDOUT && connectTime == 0));
            return fail(sendFailed ? kSend : kReceive);
        }
        // The body broke off after the headers: what arrived is kept and the stage goes on.
        r.error = Message(kRead);
        r.detail = curlError;
    }

    r.rawHeaders = std::move(a.headers);
    std::size_t firstLineEnd = r.rawHeaders.find("\r\n");
    std::string_view statusLine = std::string_view(r.rawHeaders).substr(0, firstLineEnd);
    r.status = statusLine.size() > 9 ? std::string(statusLine.substr(9)) : std::string();
    r.newCookies = CollectSetCookies(r.rawHeaders);
    r.location = ReadLocation(r.rawHeaders);
    r.cookies = MergeCookies(o.cookies, r.newCookies);
    r.text = o.keepBytes ? std::move(a.body) : BodyText(std::move(a.body));
    return r;
}

} // namespace quillmarsh
