#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a tab's input controls say, read as a collection run reads them.
namespace quillmarsh {

// The cities of the city boxes, in their order: the name they show (UTF-8) and the site's code
// for the city, which names its host.
struct City {
    std::string_view name;
    std::string_view code;
};
inline constexpr City kCities[] = {{"长沙", "cs"}, {"武汉", "wh"}, {"北京", "bj"}, {"上海", "sh"}};

// The code of the city at `selectedIndex` of a city box; empty for any other index.
std::string_view CityCode(int selectedIndex);

// Reads a decimal integer as a standard signed 64-bit conversion does: leading blanks, an optional
// sign, the digits up to the first other character (saturating); no digits gives 0.
std::int64_t ParseLeadingInteger(std::u16string_view text);

// The page count as typed: leading blanks, an optional sign and the digits up to the first other
// character; full-width forms count as their ASCII twins. No digits gives 0.
std::int64_t ParsePageCount(std::string_view text);

// The characters of `text` that the site's encoding (GBK) cannot carry, each once, in the order
// they first appear: a character beyond the 65536 of UTF-16's first plane (U+20BB7) as its two
// units, an unpaired unit on its own. Empty when GBK carries all of them. A keyword with any of
// them cannot be searched for: the site would get "?" instead.
std::vector<std::u16string> CharactersGbkCannotCarry(std::u16string_view text);

} // namespace quillmarsh
