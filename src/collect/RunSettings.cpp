#include "collect/RunSettings.h"

#include "web/HeaderText.h"
#include "web/ResponseStage.h"

#include <charconv>
#include <vector>

namespace quillmarsh {

namespace {

bool PrintableAscii(std::string_view text)
{
    for (char c : text)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// The authority's host, without a port.
std::string_view HostOf(std::string_view domain) { return domain.substr(0, domain.find(':')); }

} // namespace

UserInput ReadCookieHeader(std::string_view text)
{
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return {{}, "Cookie 只能是一行：请只粘贴 Cookie 的值。"};
    if (!PrintableAscii(text))
        return {{}, "Cookie 里有不可见字符或非 ASCII 字符，请从浏览器原样复制。"};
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
        if (CookieName(item).empty())
            return {{}, "每一项都要写成 名称=值，“" + std::string(item) + "”没有名称。"};
        if (!cookies.empty())
            cookies += "; ";
        cookies += item;
    }
    return {cookies, {}};
}

UserInput ReadCookiesFile(std::string_view content, std::string_view siteDomain, std::int64_t now)
{
    const std::string_view site = HostOf(siteDomain);
    std::string cookies;
    bool anyRow = false;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Browser extensions mark cookies the page's scripts cannot read this way; they are rows.
        if (line.substr(0, 10) == "#HttpOnly_")
            line.remove_prefix(10);
        else if (line.empty() || line.front() == '#')
            continue;
        std::vector<std::string_view> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
            if (tab == std::string_view::npos)
                break;
            at = tab + 1;
        }
        if (fields.size() < 7)
            return {{}, "这不是 cookies.txt 文件（Netscape 格式，每行七列，以制表符分隔）。"};
        anyRow = true;
        std::string_view domain = fields[0];
        if (!domain.empty() && domain.front() == '.')
            domain.remove_prefix(1);
        const bool forSite = header::IsDomainOrUnder(domain, site);
        std::int64_t expires = 0;
        const std::string_view expiry = fields[4];
        if (std::from_chars(expiry.data(), expiry.data() + expiry.size(), expires).ec != std::errc())
            expires = 0;
        if (!forSite || (expires != 0 && expires <= now))
            continue;
        const std::string_view name = fields[5], value = fields[6];
        if (!PrintableAscii(name) || !PrintableAscii(value) || header::Trim(name).empty())
            continue;
        if (!cookies.empty())
            cookies += "; ";
        cookies.append(name).append("=").append(value);
    }
    if (cookies.empty())
        return {{},
            anyRow ? "文件里没有 " + std::string(site) + " 的有效 Cookie（或都已过期）。"
                   : "这不是 cookies.txt 文件（Netscape 格式，每行七列，以制表符分隔）。"};
    return {cookies, {}};
}

std::string ReadProxyInput(
    std::string_view hostPort, std::string_view user, std::string_view password, ProxySetting& proxy)
{
    if (!PrintableAscii(hostPort) || !PrintableAscii(user) || !PrintableAscii(password))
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
    const std::size_t colon = hostPort.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == hostPort.size())
        return "请写上端口，例如 127.0.0.1:8080。";
    const std::string_view host = hostPort.substr(0, colon), portText = hostPort.substr(colon + 1);
    int port = 0;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
        return "端口必须是 1 到 65535 之间的数字。";
    if (host.empty() || host.find_first_of("/?#@") != std::string_view::npos)
        return "请写上代理服务器的主机名或地址，例如 127.0.0.1:8080。";
    if (user.empty() != password.empty())
        return "用户名和密码要么都填，要么都不填。";
    proxy = {std::string(hostPort), std::string(user), std::string(password)};
    return {};
}

} // namespace quillmarsh
