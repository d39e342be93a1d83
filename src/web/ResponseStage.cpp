#include "web/ResponseStage.h"

#include "support/RegexMatcher.h"
#include "text/Charsets.h"
#include "text/GbkTable.h"
#include "text/TextEncoding.h"
#include "web/HeaderText.h"

#include <curl/curl.h>

#include <algorithm>
#include <vector>

namespace quillmarsh {

namespace {

constexpr std::string_view kFullWidthBlank = "\xA1\xA1"; // GBK U+3000
// Only the head of a page is searched for its charset: a meta tag stands there, and a page of any
// size then costs the same to inspect.
constexpr std::size_t kCharsetSearchBytes = 64 * 1024;

std::string_view TrimBlanks(std::string_view s)
{
    while (true) {
        if (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        else if (s.substr(0, 2) == kFullWidthBlank)
            s.remove_prefix(2);
        else
            break;
    }
    while (true) {
        if (!s.empty() && s.back() == ' ') {
            s.remove_suffix(1);
        } else if (s.size() >= 2 && s.substr(s.size() - 2) == kFullWidthBlank
            && FindGbk(s, kFullWidthBlank, s.size() - 2) == s.size() - 2) {
            s.remove_suffix(2);
        } else {
            break;
        }
    }
    return s;
}

using header::SplitLines;
using header::StartsWithNoCase;

// Every "Set-Cookie" in any letter case, on character boundaries, written exactly so.
std::string NormaliseSetCookie(std::string_view block)
{
    static constexpr std::string_view kName = "Set-Cookie";
    std::string out(block);
    const auto* s = reinterpret_cast<const unsigned char*>(block.data());
    for (std::size_t i = 0; i + kName.size() <= block.size();) {
        if (StartsWithNoCase(block.substr(i), kName)) {
            out.replace(i, kName.size(), kName);
            i += kName.size();
        } else {
            i += static_cast<std::size_t>(gbk::CharLength(s, i, block.size()));
        }
    }
    return out;
}

// Whether a charset name that a page gives means code page 936, in any spelling or letter case:
// such a page is converted through the program's own tables, as every GBK text is.
bool IsOwnCodePage(std::string_view charset)
{
    static constexpr std::string_view kNames[] = {"gbk", "gb2312", "cp936", "x-gbk", "windows-936", "ms936"};
    for (std::string_view name : kNames)
        if (charset.size() == name.size() && StartsWithNoCase(charset, name))
            return true;
    return false;
}

} // namespace

std::string CollectSetCookies(std::string_view headerBlock)
{
    std::string block = NormaliseSetCookie(headerBlock);
    std::string result;
    for (std::string_view line : SplitLines(block)) {
        if (FindGbk(line, "Set-Cookie") == std::string_view::npos)
            continue;
        std::string item = line.find(';') != std::string_view::npos ? TextBetween(line, "Set-Cookie:", ";")
                                                                    : ReplaceAllGbk(line, "Set-Cookie:", "");
        std::string_view trimmed = TrimBlanks(item);
        if (trimmed.empty())
            continue; // a Set-Cookie line that carries no cookie adds nothing
        result.append(trimmed);
        result.append("; ");
    }
    if (!result.empty())
        result.resize(result.size() - 2);
    return result;
}

std::string ReadLocation(std::string_view headerBlock)
{
    for (std::string_view line : SplitLines(headerBlock))
        if (StartsWithNoCase(line, "Location:")) {
            const std::size_t value = line.find_first_not_of(" \t", 9);
            return value == std::string_view::npos ? std::string() : std::string(line.substr(value));
        }
    return {};
}

std::optional<std::int64_t> ReadRetryAfter(std::string_view headerBlock, std::int64_t now)
{
    static constexpr std::string_view kName = "Retry-After:";
    for (std::string_view line : SplitLines(headerBlock)) {
        if (!StartsWithNoCase(line, kName))
            continue;
        const std::string_view value = header::Trim(line.substr(kName.size()));
        if (value.empty())
            return std::nullopt;
        if (value.find_first_not_of("0123456789") == std::string_view::npos) {
            constexpr std::int64_t kForever = std::int64_t {1} << 40; // beyond any wait worth keeping
            std::int64_t seconds = 0;
            for (char digit : value)
                seconds = std::min(kForever, seconds * 10 + (digit - '0'));
            return seconds;
        }
        const std::int64_t at = curl_getdate(std::string(value).c_str(), nullptr);
        if (at < 0)
            return std::nullopt;
        return at > now ? at - now : 0;
    }
    return std::nullopt;
}

std::string CookieName(std::string_view item)
{
    std::size_t eq = item.find('=');
    if (eq == std::string_view::npos)
        return {};
    return std::string(TrimBlanks(item.substr(0, eq)));
}

std::string MergeCookies(std::string_view sent, std::string_view received)
{
    auto strip = [](std::string_view text) { return ReplaceAllGbk(ReplaceAllGbk(text, " ", ""), kFullWidthBlank, ""); };
    auto split = [](std::string_view text) {
        std::vector<std::string_view> items;
        std::size_t start = 0;
        while (true) {
            std::size_t end = text.find(';', start);
            items.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos)
                return items;
            start = end + 1;
        }
    };
    std::string sentText = strip(sent);
    std::string receivedText = strip(received);
    std::vector<std::string_view> receivedItems = split(receivedText);
    std::vector<std::string> receivedNames;
    for (std::string_view item : receivedItems)
        if (!item.empty()) // an empty text is no cookie, and must not replace a sent item without "="
            receivedNames.push_back(CookieName(item));

    std::string kept;
    for (std::string_view item : split(sentText)) {
        if (item.empty() || (item.size() >= 8 && item.substr(item.size() - 8) == "=deleted"))
            continue;
        std::string name = CookieName(item);
        bool replaced = false;
        for (const std::string& r : receivedNames)
            replaced = replaced || r == name;
        if (replaced)
            continue;
        if (!kept.empty())
            kept += "; ";
        kept.append(item);
    }
    std::string fresh;
    for (std::string_view item : receivedItems) {
        if (item.empty())
            continue;
        if (!fresh.empty())
            fresh += "; ";
        fresh.append(item);
    }
    if (!kept.empty() && !fresh.empty())
        kept += "; ";
    return kept + fresh;
}

std::string DetectCharset(std::string_view body)
{
    std::string text(body.substr(0, kCharsetSearchBytes));
    std::erase(text, '\0');
    RegexMatcher matcher;
    if (!matcher.Create(R"(<meta.+?charset=[^\w]?([-\w]+))", text, /*ignoreCase=*/true))
        return {};
    return matcher.SubMatchText(1, 1);
}

std::string DecodeText(std::string_view body, std::string_view charset)
{
    if (IsOwnCodePage(charset)) {
        std::u16string units = GbkToUtf16(body);
        std::erase(units, u'\0');
        return Utf16ToGbk(units);
    }
    std::string out;
    out.reserve(body.size());
    bool first = true;
    const bool decoded = DecodeCharset(
        charset, body,
        [&](std::u16string_view produced) {
            if (first && !produced.empty() && produced.front() == u'\uFEFF')
                produced.remove_prefix(1); // a byte-order mark is no text
            if (!produced.empty())
                first = false;
            for (std::size_t zero; (zero = produced.find(u'\0')) != std::u16string_view::npos;) {
                AppendUtf16AsGbk(produced.substr(0, zero), out);
                produced.remove_prefix(zero + 1);
            }
            AppendUtf16AsGbk(produced, out);
            return true;
        },
        [&out] { out += gbk::kDefaultByte; });
    if (!decoded) {
        out.assign(body);
        std::erase(out, '\0');
    }
    return out;
}

std::string BodyText(std::string&& body)
{
    // Only the two names as the site writes them, or none, mean "take the bytes as they are"; any
    // other name, "GBK" included, goes through DecodeText, which turns bytes that are no GBK
    // character into "?" as every conversion of the program does.
    std::string charset = DetectCharset(body);
    if (charset.empty() || charset == "gbk" || charset == "gb2312") {
        std::erase(body, '\0');
        return std::move(body);
    }
    return DecodeText(body, charset);
}

} // namespace quillmarsh
