#pragma once

#include <functional>
#include <string_view>

// What the operating system knows of character sets, for the two places that need more than the
// program's own GBK tables: building those tables, and decoding a page sent in another charset.
// The C library's iconv answers on Linux, the system's code pages on Windows.
namespace quillmarsh {

// Fills table[lead << 8 | trail] with the character that each double-byte code of code page 936
// names, as the system converts it; codes it does not convert are left as they are. False when
// the system has no such converter.
bool FillCodePage936(char16_t* table);

// Decodes `bytes` of the named charset into UTF-16: `text` gets the characters piece by piece,
// and returns false to stop the decoding; `invalid` is called once for each byte sequence that
// is no character of the charset (the decoding goes on past it). False, and neither called, when
// the system cannot decode that charset.
bool DecodeCharset(std::string_view charset, std::string_view bytes,
    const std::function<bool(std::u16string_view text)>& text, const std::function<void()>& invalid);

} // namespace quillmarsh
