#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace quillmarsh {

class CookieJar;

// Request methods; anything else is sent as GET.
enum class HttpMethod { Get, Post, Head, Put };

// One request. Every text is program text (GBK).
struct HttpRequestOptions {
    std::string url; // absolute http:// or https:// URL
    HttpMethod method = HttpMethod::Get;
    std::string body;        // sent as its bytes after the headers
    std::string cookies;     // "name=value; name=value", sent in a Cookie line
    std::string headers;     // extra header lines joined by CR LF, no CR LF after the last
    bool noRedirect = false; // answer a redirect with its own body and `location`
    // With a jar, curl's cookie engine sends the jar's cookies for the address and keeps what the
    // answer sets, besides the `cookies` line; without one, curl keeps no cookie at all.
    CookieJar* cookieJar = nullptr;
    std::string proxy; // "host:port" of an http proxy (https goes through it by CONNECT); empty for none
    std::string proxyUser;
    std::string proxyPassword;
    // The longest the whole exchange may take, connecting included; an answer still arriving then
    // is no answer. <= 0 means 30.
    int timeoutSeconds = 30;
    // Asked about once a second, and whenever data arrives, while the exchange runs: true ends it
    // at once, as no answer. Empty: the exchange runs to its end.
    std::function<bool()> abandon;
    // A PEM file of the certificate authorities an https page may be signed by, in place of the
    // system's; empty: the system's. Only tests name one, for a server of their own.
    std::string caFile;
    // The body as it arrived, byte for byte, in `text` (a signed file), not decoded as a page.
    bool keepBytes = false;
    // The most bytes of body taken; a longer body ends the exchange as no answer, `tooLarge` set.
    // 0: no limit.
    std::size_t largestBody = 0;
};

struct HttpResponse {
    std::string text;              // the body as program text, decoded by the page's meta charset
    std::string status;            // the status line after its first nine characters ("200 OK")
    std::string rawHeaders;        // status line and header lines, each ended by CR LF, then CR LF
    std::string newCookies;        // cookies this response sets
    std::string cookies;           // the request's cookies merged with newCookies
    std::string location;          // the Location header's value, or empty
    std::string error;             // empty on success, else one of the numbered messages 700 to 713
    std::string detail;            // with an error, curl's own words for it when it had any (diagnostics)
    std::string finalUrl;          // the address last asked for, after any redirects followed; empty
                                   // when the request ended before it was sent
    bool proxyUnreachable = false; // the chosen proxy could not be found or reached
    bool tooLarge = false;         // the body was longer than the request's largestBody
};

// The number of the response's error message, 700 to 713; 0 when there is none.
int ErrorNumber(const HttpResponse& response);

// Prepares the HTTP library. The program calls it at start-up, before any worker exists (the
// library's own set-up is not safe to race); HttpRequest calls it again, which costs nothing
// once done, so tools and tests that never call it still work.
void InitWebClient();

// Performs one complete HTTP exchange on the calling thread. Each call is self-contained (its own
// connection, no cookie store) and may run on many threads at once.
HttpResponse HttpRequest(const HttpRequestOptions& options);

// The header block that a request carries: the caller's lines, then each default line whose name
// the caller's block lacks, then the Cookie line.
std::string AssembleRequestHeaders(const std::string& headers, const std::string& cookies);

} // namespace quillmarsh
