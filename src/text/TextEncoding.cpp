/*
 * Converts among GBK, UTF-16 and UTF-8, and searches GBK text by whole characters. DecodeGbk and
 * EncodeGbk use the tables of GetTables and write into a buffer sized for the worst case, which
 * the public wrappers then shrink to what was written. FindGbk and ReplaceAllGbk accept a byte
 * match only where it starts a character, which a forward walk with CharLength decides. The UTF-8
 * functions turn malformed input into U+FFFD.
 */
#include "text/TextEncoding.h"

#include "text/GbkTable.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmarsh {

namespace {

// Decodes GBK into `out`, which has room for n units; returns the number of units written.
std::size_t DecodeGbk(const unsigned char* s, std::size_t n, char16_t* out)
{
    // The first call builds the tables; every later call reuses them.
    const gbk::Tables& t = gbk::GetTables();
    char16_t* o = out;
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Pages are mostly ASCII markup: widen sixteen bytes at a time while no high bit is set.
        while (i + 16 <= n) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // movemask gathers the high bit of each of the sixteen bytes, so any nonzero value
            // means a byte of 0x80 or above, which needs the tables and the byte-by-byte path
            // below.
            if (_mm_movemask_epi8(v) != 0)
                break;
            __m128i zero = _mm_setzero_si128();
            // Unpacking against zero widens each byte into a 16-bit unit: the low eight bytes fill
            // o[0..7] and the high eight fill o[8..15].
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
            i += 16;
            o += 16;
        }
        // The vector loop may have used up the whole input.
        if (i >= n)
            break;
#endif
        // 0x80 and 0xFF are single-byte characters of code page 936, decoded to the same two units
        // that Build maps back to 0x80 and 0xFF, so they round-trip.
        unsigned char b = s[i];
        if (b < 0x80) {
            *o++ = b;
            ++i;
        } else if (b == 0x80) {
            *o++ = u'\u20AC';
            ++i;
        } else if (b == 0xFF) {
            *o++ = u'\uF8F5';
            ++i;
        } else if (i + 1 < n && gbk::IsTrail(s[i + 1])) {
            // A zero entry means the pair names no character and becomes "?", with both bytes
            // consumed; for example 0x81 followed by 0x7F is no pair, so it gives "?" and the 0x7F
            // is then read as ASCII.
            char16_t u = t.doubleByte[b << 8 | s[i + 1]];
            *o++ = u ? u : gbk::kDefaultUnit;
            i += 2;
        } else {
            // A lead byte without its second byte: one "?", and the next byte is read on its own.
            *o++ = gbk::kDefaultUnit;
            ++i;
        }
    }
    // At most n, because each byte or pair yields one unit.
    return static_cast<std::size_t>(o - out);
}

// Encodes UTF-16 as GBK into `out`, which has room for 2n bytes; returns the bytes written.
std::size_t EncodeGbk(const char16_t* s, std::size_t n, char* out)
{
    const gbk::Tables& t = gbk::GetTables();
    char* o = out;
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        while (i + 16 <= n) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
            // OR-ing both halves and masking with 0xFF80 leaves zero only where every one of the
            // sixteen units is below 0x80; cmpeq then gives a full 0xFFFF mask.
            __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(static_cast<short>(0xFF80)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
                break;
            // packus saturates to bytes, which loses nothing because every unit here is below
            // 0x80.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
            i += 16;
            o += 16;
        }
        if (i >= n)
            break;
#endif
        char16_t u = s[i];
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
            ++i;
            continue;
        }
        // A valid surrogate pair becomes one "?" and both units are consumed; a lone surrogate
        // goes on to the table lookup like any other unit.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // A character outside the Basic Multilingual Plane: GBK holds none of them.
            *o++ = gbk::kDefaultByte;
            i += 2;
            continue;
        }
        // Zero means GBK cannot hold the unit; for units of 0x80 and above, codes below 0x100 are
        // only the single bytes 0x80 and 0xFF.
        std::uint16_t code = t.fromUnicode[u];
        if (code == 0) {
            *o++ = gbk::kDefaultByte;
        } else if (code < 0x100) {
            *o++ = static_cast<char>(code);
        } else {
            *o++ = static_cast<char>(code >> 8);
            *o++ = static_cast<char>(code & 0xFF);
        }
        ++i;
    }
    // At most 2n bytes, because each unit yields one or two.
    return static_cast<std::size_t>(o - out);
}

} // namespace

std::u16string GbkToUtf16(std::string_view gbk)
{
    std::u16string out;
    // Sized for the worst case of one unit per byte, then cut down to the units actually written.
    out.resize(gbk.size());
    out.resize(DecodeGbk(reinterpret_cast<const unsigned char*>(gbk.data()), gbk.size(), out.data()));
    return out;
}

void AppendUtf16AsGbk(std::u16string_view utf16, std::string& out)
{
    std::size_t old = out.size();
    // Appends in place after the existing bytes, with room for two bytes per unit, then trims off
    // the unused tail.
    out.resize(old + 2 * utf16.size());
    out.resize(old + EncodeGbk(utf16.data(), utf16.size(), out.data() + old));
}

std::string Utf16ToGbk(std::u16string_view utf16)
{
    std::string out;
    AppendUtf16AsGbk(utf16, out);
    return out;
}

std::string ToWide(std::string_view text)
{
    // Like a C string, the text ends at its first zero byte.
    text = text.substr(0, text.find('\0'));
    if (text.empty())
        return {};
    std::u16string units = GbkToUtf16(text);
    // The result is UTF-16LE on every machine, so units are byte-swapped where the native order is
    // big-endian.
    if constexpr (std::endian::native == std::endian::big) {
        for (char16_t& u : units)
            u = static_cast<char16_t>(u << 8 | u >> 8);
    }
    // One extra zeroed unit ends the string, so "ab" becomes six bytes: 'a', 0, 'b', 0, 0, 0.
    std::string out((units.size() + 1) * 2, '\0'); // ends with the terminating zero unit
    std::memcpy(out.data(), units.data(), units.size() * 2);
    return out;
}

std::string FromWide(std::string_view wide)
{
    // An odd trailing byte is dropped by the integer division.
    std::u16string units(wide.size() / 2, u'\0');
    std::memcpy(units.data(), wide.data(), units.size() * 2);
    if constexpr (std::endian::native == std::endian::big) {
        for (char16_t& u : units)
            u = static_cast<char16_t>(u << 8 | u >> 8);
    }
    // Conversion stops at the first zero unit; with none, find returns npos and substr keeps
    // everything.
    return Utf16ToGbk(std::u16string_view(units).substr(0, units.find(u'\0')));
}

std::string UrlEncode(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char b : text) {
        // Only ASCII letters and digits pass through; every other byte, including each GBK byte,
        // becomes "%" and two upper-case hex digits, so a space gives "%20".
        bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (plain) {
            out += static_cast<char>(b);
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::size_t FindGbk(std::string_view text, std::string_view needle, std::size_t from)
{
    if (from > text.size())
        return std::string_view::npos;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t boundary = 0; // a character start at or before the candidate
    std::size_t pos = from;
    while (true) {
        pos = text.find(needle, pos);
        if (pos == std::string_view::npos)
            return pos;
        // Walk character starts up to the candidate; the walk never goes back, so the whole
        // search stays linear in the text.
        while (boundary < pos)
            boundary += static_cast<std::size_t>(gbk::CharLength(s, boundary, text.size()));
        // When the candidate starts on a trail byte, the walk jumps past it. In "\xB0\xA1",
        // searching for "\xA1" finds 1, but boundary goes from 0 to 2, so the search retries from
        // 2.
        if (boundary == pos)
            return pos;
        ++pos; // the candidate began on a second byte
    }
}

std::string ReplaceAllGbk(std::string_view text, std::string_view what, std::string_view with)
{
    if (what.empty())
        return std::string(text);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t boundary = 0; // the walk over character starts only goes forward: one pass in all
    for (std::size_t pos = text.find(what); pos != std::string_view::npos;) {
        while (boundary < pos)
            boundary += static_cast<std::size_t>(gbk::CharLength(s, boundary, text.size()));
        if (boundary != pos) {
            pos = text.find(what, pos + 1); // began on a second byte
            continue;
        }
        out.append(text.substr(copied, pos - copied));
        out.append(with);
        // The next search starts after this occurrence, so occurrences never overlap and `with` is
        // never searched again.
        copied = pos + what.size();
        pos = text.find(what, copied);
    }
    out.append(text.substr(copied));
    return out;
}

// Each kQuotePlaceholder that starts a character becomes a double quote.
std::string RestoreQuotes(std::string_view text) { return ReplaceAllGbk(text, kQuotePlaceholder, "\""); }

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right)
{
    std::string l = RestoreQuotes(left);
    std::string r = RestoreQuotes(right);
    std::size_t at = FindGbk(text, l);
    if (at == std::string_view::npos)
        return {};
    std::size_t start = at + l.size();
    // The right marker is searched only after the left one ends; an empty result means either
    // marker is missing, or the two are adjacent.
    std::size_t end = FindGbk(text, r, start);
    if (end == std::string_view::npos)
        return {};
    return std::string(text.substr(start, end - start));
}

std::u16string Utf16FromUtf8(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t n = utf8.size(), i = 0;
    while (i < n) {
        unsigned char b = s[i];
        char32_t cp;
        int len;
        // The lead byte gives the sequence length and the top bits of the code point.
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        } else {
            // A stray continuation byte or a lead of 0xF8 or more gives one U+FFFD and a one-byte
            // skip.
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text gives U+FFFD for its lead; each remaining byte
        // is then read again on its own.
        if (i + static_cast<std::size_t>(len) > n) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        // A bad continuation byte, a value above U+10FFFF or a surrogate code point gives one
        // U+FFFD, and decoding restarts at the next byte.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // For example U+1F600 minus 0x10000 is 0xF600, which splits into 0xD800 + 0x3D = 0xD83D
        // and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<std::size_t>(len);
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A high surrogate followed by a low one is combined into one code point; any unpaired
        // surrogate becomes U+FFFD, written as three bytes.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // One to four bytes, by how large the code point is: below 0x80, 0x800, 0x10000, or above.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Characters that GBK cannot hold come out as "?", and malformed UTF-8 also ends as "?" by way of
// U+FFFD.
std::string GbkFromUtf8(std::string_view utf8) { return Utf16ToGbk(Utf16FromUtf8(utf8)); }

std::string Utf8FromGbk(std::string_view gbk) { return Utf8FromUtf16(GbkToUtf16(gbk)); }

} // namespace quillmarsh
