#include "text/NameCase.h"

namespace quillmarsh {

namespace {

// Lower-case units from `first` to `last` whose upper case lies `delta` away; with `alternate`,
// only every other unit from `first` (the blocks where upper and lower case take turns).
struct CaseRange {
    char16_t first;
    char16_t last;
    int delta;
    bool alternate;
};

// Unicode's simple upper case for the scripts GBK holds letters of: Latin (ASCII, Latin-1, the
// pinyin letters with tones and their extended blocks), Greek, Cyrillic, small Roman numerals,
// circled letters and the full-width Latin letters of Chinese text. Sorted by `first`.
constexpr CaseRange kRanges[] = {
    {0x0061, 0x007A, -32, false},
    {0x00E0, 0x00F6, -32, false},
    {0x00F8, 0x00FE, -32, false},
    {0x00FF, 0x00FF, 0x0178 - 0x00FF, false},
    {0x0101, 0x012F, -1, true},
    {0x0133, 0x0137, -1, true},
    {0x013A, 0x0148, -1, true},
    {0x014B, 0x0177, -1, true},
    {0x017A, 0x017E, -1, true},
    {0x01CE, 0x01DC, -1, true},
    {0x01F9, 0x01FF, -1, true},
    {0x0251, 0x0251, 0x2C6D - 0x0251, false},
    {0x0261, 0x0261, 0xA7AC - 0x0261, false},
    {0x03B1, 0x03C1, -32, false},
    {0x03C2, 0x03C2, -31, false}, // final sigma
    {0x03C3, 0x03CB, -32, false},
    {0x0430, 0x044F, -32, false},
    {0x0450, 0x045F, -80, false},
    {0x1E01, 0x1E95, -1, true},
    {0x2170, 0x217F, -16, false},
    {0x24D0, 0x24E9, -26, false},
    {0xFF41, 0xFF5A, -32, false},
};

} // namespace

char16_t NameUpper(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
    for (const CaseRange& r : kRanges) {
        if (unit < r.first)
            break;
        if (unit <= r.last && (!r.alternate || (unit - r.first) % 2 == 0))
            return static_cast<char16_t>(unit + r.delta);
    }
    return unit;
}

std::u16string CaseBlindName(std::u16string_view name)
{
    std::u16string upper(name);
    for (char16_t& unit : upper)
        unit = NameUpper(unit);
    return upper;
}

} // namespace quillmarsh
