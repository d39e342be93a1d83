#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// The cookies of one collection run, kept as a browser keeps them: by curl's own cookie engine,
// shared by every request the run makes through it (Domain, host-only, Path, Secure, expiry and
// deletion, one cookie per name, domain and path). A request that names the jar sends what it
// holds for the request's address and keeps what the answer sets; a request without it does
// neither.
class CookieJar {
public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Whether the jar could be made; a jar that could not holds nothing and keeps nothing.
    bool Usable() const { return share_ != nullptr; }

    // Adds "name=value; name=value" cookie text for `host` and every host under it, on every path,
    // for the session. Items without a name or with bytes outside printable ASCII are left out.
    // False when the engine refused any item.
    bool AddCookieText(std::string_view cookies, std::string_view host);

    // Adds cookies.txt rows (Netscape lines), each with its own domain or host, path, Secure flag
    // and expiry. False when the engine refused any.
    bool AddLines(const std::vector<std::string>& lines);

    // Everything the jar holds, one Netscape cookies.txt line a cookie, in curl's order.
    std::vector<std::string> Lines() const;

    // For the web client: curl's share handle a request joins to use the jar.
    void* Handle() const { return share_; }

private:
    void* share_ = nullptr; // CURLSH
    std::mutex mutex_;      // the engine's lock: a jar may be used by requests on several threads
};

} // namespace quillmarsh
