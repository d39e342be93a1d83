#include "text/Charsets.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

#include <windows.h>

namespace quillmarsh {

namespace {

// The Windows code page of a charset name as pages write it, in any letter case; 0 for a name
// that no code page stands for.
UINT CodePageOf(std::string_view charset)
{
    static constexpr std::pair<std::string_view, UINT> kNames[] = {{"utf-8", CP_UTF8}, {"utf8", CP_UTF8},
        {"cp936", 936}, {"gbk", 936}, {"gb2312", 936}, {"gb18030", 54936}, {"big5", 950}, {"big5-hkscs", 950},
        {"shift_jis", 932}, {"shift-jis", 932}, {"sjis", 932}, {"windows-31j", 932}, {"euc-jp", 20932}, {"euc-kr", 949},
        {"ks_c_5601-1987", 949}, {"iso-2022-jp", 50220}, {"us-ascii", 20127}, {"ascii", 20127}, {"iso-8859-1", 28591},
        {"latin1", 28591}, {"iso-8859-2", 28592}, {"iso-8859-5", 28595}, {"iso-8859-7", 28597}, {"iso-8859-9", 28599},
        {"iso-8859-15", 28605}, {"koi8-r", 20866}, {"koi8-u", 21866}, {"windows-874", 874}, {"windows-1250", 1250},
        {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254},
        {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258}};
    std::string lower(charset);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [name, codePage] : kNames)
        if (lower == name)
            return IsValidCodePage(codePage) ? codePage : 0;
    return 0;
}

} // namespace

bool FillCodePage936(char16_t* table)
{
    if (!IsValidCodePage(936))
        return false;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            wchar_t out[2] = {};
            if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, in, 2, out, 2) == 1)
                table[lead << 8 | trail] = static_cast<char16_t>(out[0]);
        }
    }
    return true;
}

bool DecodeCharset(std::string_view charset, std::string_view bytes,
    const std::function<bool(std::u16string_view text)>& text, const std::function<void()>&)
{
    const UINT codePage = CodePageOf(charset);
    if (codePage == 0)
        return false;
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return true;
    // The system replaces what is no character of the charset by U+FFFD, which the program's
    // text holds as "?", as it holds what the C library reports invalid.
    const int size = static_cast<int>(bytes.size());
    const int count = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (count <= 0)
        return true;
    std::wstring units(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, units.data(), count);
    text(std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
    return true;
}

} // namespace quillmarsh
