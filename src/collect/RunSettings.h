#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// The proxy of every request: "host:port", empty for none, and its Basic credentials.
struct ProxySetting {
    std::string proxy;
    std::string user;
    std::string password;
};

// The outcome of reading what the user typed or chose: the value to set, or why nothing changes.
struct UserInput {
    std::string value;
    std::string error; // UTF-8, for the dialog; empty when `value` may be set
    std::string note;  // UTF-8, for the dialog: what was left out of the input; empty for nothing
    // Of a cookies.txt: the rows `value` was made from, as Netscape lines, each with its own
    // domain (or host only), path, Secure flag and expiry.
    std::vector<std::string> rows {};
};

// What the browser's developer tools show as a request's Cookie header, with or without the
// "Cookie:" name in front. The items are joined by "; "; an empty text clears the cookie. What it
// returns is printable ASCII only, so it cannot end the header line it goes into.
UserInput ReadCookieHeader(std::string_view text);

// The rows of a Netscape cookies.txt export for the site: those whose domain is `siteDomain`'s
// host or one of its subdomains, not expired at `now` (seconds since 1970), in `rows` as they are
// and joined as cookie text in `value`. A UTF-8 byte-order mark, blank lines and comments are
// passed over; lines that are no cookie row (fewer than seven tab-separated fields, no domain, an
// expiry that is no number) and the site's rows whose name or value cannot be sent or that have
// expired are skipped and counted in `note`. The text in `value` is taken by ReadCookieHeader.
// Only a file without a row for the site is refused.
UserInput ReadCookiesFile(std::string_view content, std::string_view siteDomain, std::int64_t now);

// "host:port" of an http:// proxy (the scheme may be written; an IPv6 address in brackets, as in
// "[::1]:8080"), with optional credentials; an empty host clears the proxy. On success `proxy` is
// set.
std::string ReadProxyInput(
    std::string_view hostPort, std::string_view user, std::string_view password, ProxySetting& proxy);

} // namespace quillmarsh
