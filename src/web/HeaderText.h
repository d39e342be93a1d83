#pragma once

#include <string_view>
#include <vector>

// Reading header text as HTTP writes it: ASCII letter case and CR LF line ends.
namespace quillmarsh::header {

constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` begins with `prefix`, ASCII letters compared regardless of case.
constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i]))
            return false;
    return true;
}

// `text` without the blanks and tabs at either end.
constexpr std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether every byte of `text` is a printable ASCII character: no control character, no CR or
// LF, nothing that could end a header line or be read in another charset.
constexpr bool PrintableAscii(std::string_view text)
{
    for (char c : text)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Where `what` (lower-case ASCII) starts in `text` at or after `from`, ASCII letters of `text`
// compared regardless of case; npos when nowhere.
constexpr std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0)
{
    for (std::size_t at = from; at + what.size() <= text.size(); ++at)
        if (StartsWithNoCase(text.substr(at), what))
            return at;
    return std::string_view::npos;
}

// Whether the host name (or host and port) `name` is `domain` itself or a name under it, such as
// a city host "cs." + `domain`; letters compared regardless of case.
constexpr bool IsDomainOrUnder(std::string_view name, std::string_view domain)
{
    if (domain.empty())
        return false;
    if (EqualsNoCase(name, domain))
        return true;
    return name.size() > domain.size() + 1 && name[name.size() - domain.size() - 1] == '.'
        && EqualsNoCase(name.substr(name.size() - domain.size()), domain);
}

// The host of an authority ("host", "host:port", "[v6]:port"), without the port.
constexpr std::string_view HostOf(std::string_view authority)
{
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos)
        return authority;
    return authority.substr(0, colon);
}

// The lines of a block split at every CR LF; the text after the last CR LF is a line too (empty
// when the block ends in CR LF).
inline std::vector<std::string_view> SplitLines(std::string_view block)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = block.find("\r\n", start);
        lines.push_back(block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return lines;
        start = end + 2;
    }
}

} // namespace quillmarsh::header
