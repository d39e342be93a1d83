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
