/*
 * Reads a tab's typed and chosen inputs for a collection run. It maps a city box index to the
 * site's city code and turns page-count text, which arrives as GBK bytes, into a number: it is
 * converted to UTF-16, full-width forms are folded and the result goes to ParseLeadingInteger. It
 * also lists the characters GBK cannot encode.
 */
#include "collect/SearchInputs.h"

#include "text/GbkTable.h"
#include "text/TextEncoding.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

namespace quillmarsh {

std::string_view CityCode(int selectedIndex)
{
    return selectedIndex >= 0 && selectedIndex < static_cast<int>(std::size(kCities)) ? kCities[selectedIndex].code
                                                                                      : std::string_view();
}

std::int64_t ParseLeadingInteger(std::u16string_view text)
{
    std::size_t i = 0;
    auto blank = [](char16_t u) { return u == u' ' || (u >= u'\t' && u <= u'\r'); };
    while (i < text.size() && blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i] - u'0';
        // Clamps at the maximum instead of overflowing, so a negative result bottoms out at -kMax
        // rather than the type's minimum.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::int64_t ParsePageCount(std::string_view text)
{
    std::u16string units = GbkToUtf16(text);
    for (char16_t& u : units) {
        if (u >= 0xFF01 && u <= 0xFF5E)
            u = static_cast<char16_t>(u - 0xFEE0); // full-width forms count as their ASCII twins
        else if (u == 0x3000)
            u = u' ';
    }
    return ParseLeadingInteger(units);
}

std::vector<std::u16string> CharactersGbkCannotCarry(std::u16string_view text)
{
    const gbk::Tables& tables = gbk::GetTables();
    auto high = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    auto low = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    std::vector<std::u16string> characters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        std::u16string character(1, u);
        // A surrogate pair is always reported, because the table is indexed by one unit; a zero in
        // fromUnicode means no GBK form.
        if (high(u) && i + 1 < text.size() && low(text[i + 1]))
            character += text[++i];
        else if (u == 0 || tables.fromUnicode[u] != 0)
            continue;
        // A linear search removes duplicates while keeping first-seen order.
        if (std::find(characters.begin(), characters.end(), character) == characters.end())
            characters.push_back(std::move(character));
    }
    return characters;
}

} // namespace quillmarsh
