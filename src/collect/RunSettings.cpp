/*
 * Turns what a person pasted or chose into run settings: a Cookie header line, a Netscape
 * cookies.txt file read for one site, and a proxy address with its user name and password. The two
 * cookie readers fill a UserInput from its parts in order: the accepted text, a program-text
 * error, a note, and, for the file, its rows. Any error leaves the accepted text empty.
 * ReadProxyInput returns an error text instead, empty on success, and fills `proxy` only when the
 * input is accepted or empty.
 */
#include "collect/RunSettings.h"

#include "web/HeaderText.h"
#include "web/ResponseStage.h"

#include <charconv>
#include <vector>

namespace quillmarsh {

// Splits on ';', trims each item, drops empty items and joins the rest with "; ". For example, "
// cookie: a=1;; b=2 " gives "a=1; b=2". Empty input gives an empty text and no error.
UserInput ReadCookieHeader(std::string_view text)
{
    // Line breaks are checked before trimming, so even a pasted trailing newline gets this message
    // rather than the generic one.
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return {{}, "Cookie 只能是一行：请只粘贴 Cookie 的值。", {}};
    if (!header::PrintableAscii(text))
        return {{}, "Cookie 里有不可见字符或非 ASCII 字符，请从浏览器原样复制。", {}};
    text = header::Trim(text);
    if (header::StartsWithNoCase(text, "cookie:"))
        text = header::Trim(text.substr(7));
    std::string cookies;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view item = header::Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (item.empty())
            continue;
        // A single nameless item rejects the whole text; no partial list is returned.
        if (CookieName(item).empty())
            return {{}, "每一项都要写成 名称=值，“" + std::string(item) + "”没有名称。", {}};
        if (!cookies.empty())
            cookies += "; ";
        cookies += item;
    }
    return {cookies, {}, {}};
}

// `now` is compared with the file's expiry column directly, so it must be in the same units. Kept
// cookies become both a Cookie header text and rows rebuilt for curl's cookie engine.
UserInput ReadCookiesFile(std::string_view content, std::string_view siteDomain, std::int64_t now)
{
    const std::string_view site = header::HostOf(siteDomain);
    if (content.substr(0, 3) == "\xef\xbb\xbf") // Windows editors save UTF-8 with this mark
        content.remove_prefix(3);
    std::string cookies;
    std::vector<std::string> rows;
    bool anyRow = false;
    int skipped = 0;
    int expired = 0;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Browser extensions mark cookies the page's scripts cannot read this way; they are rows.
        const bool httpOnly = line.substr(0, 10) == "#HttpOnly_";
        if (httpOnly)
            line.remove_prefix(10);
        else if (header::Trim(line).empty() || line.front() == '#')
            continue;
        std::vector<std::string_view> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
            if (tab == std::string_view::npos)
                break;
            at = tab + 1;
        }
        // The field loop always pushes at least one field before it can break, so fields[0] exists
        // even on a line with no tab.
        std::string_view domain = fields[0];
        if (!domain.empty() && domain.front() == '.')
            domain.remove_prefix(1);
        // Domain, subdomains flag, path, secure flag, expiry (0: when the browser closes), name,
        // value. An empty expiry is taken as 0.
        std::int64_t expires = 0;
        const std::string_view expiry = fields.size() < 7 ? std::string_view() : fields[4];
        const auto [expiryEnd, expiryError] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), expires);
        // A short row has an empty expiry, so from_chars reads nothing; the size test skips it. An
        // expiry such as "12x" fails the end check and is skipped. Fields 0–3 are checked here
        // because they are copied into the row unchanged.
        if (fields.size() < 7 || domain.empty()
            || (!expiry.empty() && (expiryError != std::errc() || expiryEnd != expiry.data() + expiry.size()))
            || !header::PrintableAscii(fields[0]) || !header::PrintableAscii(fields[1])
            || !header::PrintableAscii(fields[2]) || !header::PrintableAscii(fields[3])) {
            ++skipped;
            continue;
        }
        // This is set before the domain filter, so a valid file with no row for this site is told
        // apart from a file that is not a cookies.txt at all.
        anyRow = true;
        if (!header::IsDomainOrUnder(domain, site))
            continue;
        // An expiry of 0 is a session cookie and is kept. Equal counts as expired: with now=1000,
        // an expiry of 1000 is dropped.
        if (expires != 0 && expires <= now) {
            ++expired;
            continue;
        }
        // The name and value go into the Cookie line as they stand: nothing that could end the
        // line or start another item. The text is shown in the Cookie box and read again from
        // there, so a name must not read as the header's own "Cookie:" either.
        const std::string_view name = fields[5], value = fields[6];
        if (!header::PrintableAscii(name) || !header::PrintableAscii(value) || header::Trim(name).empty()
            || name.find_first_of(";=:") != std::string_view::npos || value.find(';') != std::string_view::npos) {
            ++skipped;
            continue;
        }
        if (!cookies.empty())
            cookies += "; ";
        cookies.append(name).append("=").append(value);
        // The row as curl's engine reads it, its domain, flags and path as written.
        std::string row = httpOnly ? "#HttpOnly_" : "";
        for (std::size_t f = 0; f < 4; ++f)
            row.append(fields[f]).append("\t");
        // The parsed number is written back, so an empty expiry becomes "0".
        row.append(std::to_string(expires)).append("\t").append(name).append("\t").append(value);
        rows.push_back(std::move(row));
    }
    // Expired rows join the skipped count, and the note's wording changes once any were expired.
    skipped += expired;
    const std::string note = skipped == 0 ? std::string()
        : expired == 0                    ? "已跳过" + std::to_string(skipped) + "行无法识别的内容。"
                       : "已跳过" + std::to_string(skipped) + "行无法识别或已过期的内容。";
    // The note is still returned alongside the error.
    if (cookies.empty())
        return {{},
            anyRow ? "文件里没有 " + std::string(site) + " 的有效 Cookie（或都已过期）。"
                   : "这不是 cookies.txt 文件（Netscape 格式，每行七列，以制表符分隔）。",
            note};
    return {cookies, {}, note, std::move(rows)};
}

std::string ReadProxyInput(
    std::string_view hostPort, std::string_view user, std::string_view password, ProxySetting& proxy)
{
    if (!header::PrintableAscii(hostPort) || !header::PrintableAscii(user) || !header::PrintableAscii(password))
        return "代理服务器、用户名和密码只能是可见的 ASCII 字符。";
    if (hostPort.find(' ') != std::string_view::npos || user.find(' ') != std::string_view::npos)
        return "代理服务器和用户名里不能有空格。";
    const std::size_t scheme = hostPort.find("://");
    if (scheme != std::string_view::npos) {
        if (!header::StartsWithNoCase(hostPort, "http://"))
            return "只支持 http:// 代理。";
        hostPort.remove_prefix(7);
    }
    if (!hostPort.empty() && hostPort.back() == '/')
        hostPort.remove_suffix(1);
    if (hostPort.empty()) {
        proxy = {};
        return {};
    }
    // An IPv6 address is written in brackets, so that its colons are not taken for the port's.
    const bool bracketed = hostPort.front() == '[';
    const std::size_t close = bracketed ? hostPort.find(']') : std::string_view::npos;
    // Unbracketed text with two or more colons, such as "::1:8080", is taken as a bare IPv6
    // address.
    if ((bracketed && close == std::string_view::npos) || (!bracketed && hostPort.find(':') != hostPort.rfind(':')))
        return "IPv6 地址要写在方括号里，例如 [::1]:8080。";
    const std::size_t colon = hostPort.rfind(':');
    // colon < close means the only colons are inside the brackets. For "[::1]", close is 4 and
    // colon is 2, so the port is missing.
    if (colon == std::string_view::npos || colon + 1 == hostPort.size() || (bracketed && colon < close))
        return "请写上端口，例如 127.0.0.1:8080。";
    const std::string_view host = hostPort.substr(0, colon), portText = hostPort.substr(colon + 1);
    int port = 0;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
        return "端口必须是 1 到 65535 之间的数字。";
    const std::string_view address = bracketed ? host.substr(1, close - 1) : host;
    // In bracketed form, ']' must sit right before the port colon. For "[::1]:8080", close is 4
    // and colon is 5.
    const bool addressOk = bracketed ? close + 1 == colon && address.find(':') != std::string_view::npos
            && address.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos
                                     : !host.empty() && host.find_first_of("/?#@[]") == std::string_view::npos;
    if (!addressOk)
        return "请写上代理服务器的主机名或地址，例如 127.0.0.1:8080。";
    if (user.empty() != password.empty())
        return "用户名和密码要么都填，要么都不填。";
    // A colon in the user name is rejected, but one in the password passes.
    if (user.find(':') != std::string_view::npos)
        return "用户名里不能有冒号（:），代理的用户名和密码是以冒号隔开发送的。";
    // The stored text keeps the brackets but drops the scheme and the trailing slash.
    proxy = {std::string(hostPort), std::string(user), std::string(password)};
    return {};
}

} // namespace quillmarsh
