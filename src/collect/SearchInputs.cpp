#include "collect/SearchInputs.h"

#include "text/TextEncoding.h"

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

} // namespace quillmarsh
