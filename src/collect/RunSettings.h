#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
};

// What the browser's developer tools show as a request's Cookie header, with or without the
// "Cookie:" name in front. The items are joined by "; "; an empty text clears the cookie.
UserInput ReadCookieHeader(std::string_view text);

// The rows of a Netscape cookies.txt export for the site: those whose domain is `siteDomain`'s
// host or one of its subdomains, not expired at `now` (seconds since 1970), joined as cookie text.
UserInput ReadCookiesFile(std::string_view content, std::string_view siteDomain, std::int64_t now);

// "host:port" of an http:// proxy (the scheme may be written), with optional credentials; an
// empty host clears the proxy. On success `proxy` is set.
std::string ReadProxyInput(
    std::string_view hostPort, std::string_view user, std::string_view password, ProxySetting& proxy);

} // namespace quillmarsh
