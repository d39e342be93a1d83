#include "web/WebAddress.h"

#include "base/Owned.h"
#include "web/HeaderText.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace quillmarsh {

namespace {

using CurlUrl = Owned<CURLU, curl_url_cleanup>;
using CurlText = Owned<char, curl_free>;

// The address parsed, or null when it is none.
CurlUrl Parsed(std::string_view url)
{
    CurlUrl u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        u.reset();
    return u;
}

// One part of a parsed address; empty when it has none.
std::string Part(const CurlUrl& u, CURLUPart what, unsigned int flags = 0)
{
    char* raw = nullptr;
    if (curl_url_get(u.get(), what, &raw, flags) != CURLUE_OK || !raw)
        return {};
    CurlText text(raw);
    return text.get();
}

} // namespace

std::string ResolveAddress(std::string_view base, std::string_view location)
{
    CurlUrl u = Parsed(base.substr(0, base.find('#')));
    if (!u)
        return {};
    location = header::Trim(location);
    // The same document: curl would also drop the query, which names the page asked for.
    if (location.empty() || location.front() == '#')
        return Part(u, CURLUPART_URL);
    if (location.find('\0') != std::string_view::npos
        || curl_url_set(u.get(), CURLUPART_URL, std::string(location).c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE)
            != CURLUE_OK)
        return {};
    curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
    return Part(u, CURLUPART_URL);
}

std::string LinkAddress(std::string_view pageUrl, std::string_view link)
{
    const std::string_view trimmed = header::Trim(link);
    // A scheme: a letter, then letters, digits, '+', '-' or '.', up to a ':'.
    const std::size_t colon = trimmed.find(':');
    const bool hasScheme = colon != std::string_view::npos && colon > 0
        && std::isalpha(static_cast<unsigned char>(trimmed[0]))
        && std::all_of(trimmed.begin(), trimmed.begin() + static_cast<std::ptrdiff_t>(colon),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; });
    if (hasScheme || trimmed.empty() || trimmed.front() == '#')
        return std::string(link);
    std::string resolved = ResolveAddress(pageUrl, trimmed);
    return resolved.empty() ? std::string(link) : resolved;
}

std::string AddressAuthority(std::string_view url)
{
    CurlUrl u = Parsed(url);
    if (!u)
        return {};
    std::string authority = Part(u, CURLUPART_HOST);
    const std::string port = Part(u, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT); // ":80" of http is no port
    if (!authority.empty() && !port.empty())
        authority += ":" + port;
    return authority;
}

std::string AddressPath(std::string_view url)
{
    CurlUrl u = Parsed(url);
    return u ? Part(u, CURLUPART_PATH) : std::string();
}

} // namespace quillmarsh
