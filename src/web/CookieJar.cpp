/*
 * Keeps cookies in a libcurl share handle that holds only cookie data, guarded by the jar's mutex
 * through LockJar and UnlockJar. Short-lived easy handles from Joined write into it and read from
 * it. AddCookieText turns cookie text into Netscape lines, AddLines passes lines through
 * unchanged, and Lines reads them all back. Each gives false or an empty list when the share could
 * not be made.
 */
#include "web/CookieJar.h"

#include "base/Owned.h"
#include "web/HeaderText.h"
#include "web/HttpRequest.h"

#include <curl/curl.h>

namespace quillmarsh {

namespace {

using CurlEasy = Owned<CURL, curl_easy_cleanup>;
using CurlList = Owned<curl_slist, curl_slist_free_all>;

// A handle joined to the jar, for loading cookies into it and reading them out.
CurlEasy Joined(void* share)
{
    // An empty CURLOPT_COOKIEFILE switches on the cookie engine without reading a file, so that
    // CURLOPT_COOKIELIST and CURLINFO_COOKIELIST have an engine to use. Any failed option yields a
    // null handle.
    CurlEasy easy(curl_easy_init());
    if (easy
        && (curl_easy_setopt(easy.get(), CURLOPT_SHARE, share) != CURLE_OK
            || curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "") != CURLE_OK))
        easy.reset();
    return easy;
}

// The engine's lock: the jar may be used by requests on several threads at once.
void LockJar(CURL*, curl_lock_data, curl_lock_access, void* mutex) { static_cast<std::mutex*>(mutex)->lock(); }
// One mutex serves every lock_data and access kind, so shared and exclusive access are both
// serialized.
void UnlockJar(CURL*, curl_lock_data, void* mutex) { static_cast<std::mutex*>(mutex)->unlock(); }

} // namespace

CookieJar::CookieJar()
{
    // Runs curl's global set-up before the share handle is created.
    InitWebClient();
    share_ = curl_share_init();
    // If any option fails, share_ ends up null, which Usable reports and every method checks.
    if (share_
        && (curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK
            || curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, LockJar) != CURLSHE_OK
            || curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, UnlockJar) != CURLSHE_OK
            || curl_share_setopt(share_, CURLSHOPT_USERDATA, &mutex_) != CURLSHE_OK)) {
        curl_share_cleanup(share_);
        share_ = nullptr;
    }
}

CookieJar::~CookieJar()
{
    if (share_)
        curl_share_cleanup(share_);
}

bool CookieJar::AddCookieText(std::string_view cookies, std::string_view host)
{
    if (!share_)
        return false;
    CurlEasy easy = Joined(share_);
    if (!easy)
        return false;
    bool all = true;
    // For "a=1; ;b": "a=1" is added, the blank item is skipped, and "b" has no '=', so all becomes
    // false.
    while (!cookies.empty()) {
        const std::size_t end = cookies.find(';');
        const std::string_view item = header::Trim(cookies.substr(0, end));
        cookies = end == std::string_view::npos ? std::string_view() : cookies.substr(end + 1);
        const std::size_t eq = item.find('=');
        if (item.empty())
            continue;
        const std::string_view name = header::Trim(item.substr(0, eq));
        // The value is not trimmed on its own, so a blank right after '=' stays part of it.
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
        // The whole item must be printable ASCII, so a tab, which separates Netscape fields, can
        // never reach the line.
        if (eq == std::string_view::npos || name.empty() || !header::PrintableAscii(item)) {
            all = false;
            continue;
        }
        // A Netscape line: the host and every host under it, any path, not only over https, for
        // the session.
        std::string line(host);
        // For host "example.com" and "a=1", this builds "example.com\tTRUE\t/\tFALSE\t0\ta\t1",
        // where expiry 0 means a session cookie.
        line.append("\tTRUE\t/\tFALSE\t0\t").append(name).append("\t").append(value);
        if (curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) != CURLE_OK)
            all = false;
    }
    return all;
}

bool CookieJar::AddLines(const std::vector<std::string>& lines)
{
    // The lines are passed to curl unchecked; the engine decides whether each one is accepted.
    CurlEasy easy = share_ ? Joined(share_) : CurlEasy();
    if (!easy)
        return false;
    bool all = true;
    for (const std::string& line : lines)
        if (curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) != CURLE_OK)
            all = false;
    return all;
}

std::vector<std::string> CookieJar::Lines() const
{
    std::vector<std::string> lines;
    if (!share_)
        return lines;
    CurlEasy easy = Joined(share_);
    curl_slist* raw = nullptr;
    if (!easy || curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &raw) != CURLE_OK)
        return lines;
    // The list is copied out, then freed by curl_slist_free_all when list goes out of scope.
    CurlList list(raw);
    for (const curl_slist* item = list.get(); item; item = item->next)
        lines.emplace_back(item->data);
    return lines;
}

} // namespace quillmarsh
