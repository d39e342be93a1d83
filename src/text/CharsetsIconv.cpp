/*
 * Answers the charset questions with the C library's iconv, always converting into UTF-16LE.
 * FillCodePage936 converts each lead and trail pair on its own and keeps a result only when it is
 * exactly one unit. DecodeCharset pushes a page through a fixed buffer and hands each filled piece
 * to the caller before converting more, so errors are reported between pieces.
 */
#include "text/Charsets.h"

#include "base/Owned.h"

#include <cerrno>
#include <string>

#include <iconv.h>

namespace quillmarsh {

namespace {

using IconvHandle = Owned<void, iconv_close>;

// A converter of the C library from charset `from` to UTF-16LE; null when it has none.
IconvHandle OpenToUtf16(const char* from)
{
    // iconv_open reports failure as (iconv_t)-1, not null, so it is mapped to null here and
    // callers can test the handle with "!".
    iconv_t cd = iconv_open("UTF-16LE", from);
    return IconvHandle(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

} // namespace

bool FillCodePage936(char16_t* table)
{
    IconvHandle converter = OpenToUtf16("CP936");
    if (!converter)
        return false;
    iconv_t cd = converter.get();
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            unsigned char out[8];
            char* ip = in;
            char* op = reinterpret_cast<char*>(out);
            size_t il = 2, ol = sizeof out;
            // Resets the converter's shift state, so a pair that failed or left state behind never
            // changes how the next pair converts.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Kept only when both bytes were consumed and exactly two output bytes, one
            // little-endian unit, were written; a pair giving a surrogate pair writes four bytes
            // and its table entry stays as it was.
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 && ol == sizeof out - 2)
                table[lead << 8 | trail] = static_cast<char16_t>(out[0] | out[1] << 8);
        }
    }
    return true;
}

bool DecodeCharset(std::string_view charset, std::string_view bytes,
    const std::function<bool(std::u16string_view text)>& text, const std::function<void()>& invalid)
{
    IconvHandle converter = OpenToUtf16(std::string(charset).c_str());
    if (!converter)
        return false;
    iconv_t cd = converter.get();
    // Piece by piece, so a large page never exists three times over.
    std::u16string units(32 * 1024, u'\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(units.data());
        std::size_t outLeft = units.size() * 2;
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        // The piece is delivered even when iconv stopped on an error, so text before a bad
        // sequence is kept; a false answer from the callback ends decoding yet still returns true.
        if (!text(std::u16string_view(units.data(), (units.size() * 2 - outLeft) / 2)))
            return true;
        // E2BIG only means the buffer filled: the next pass carries on from the same input
        // position.
        if (rc != static_cast<std::size_t>(-1) || err == E2BIG)
            continue;
        // An invalid or cut-off sequence: reported once, then on past one byte.
        invalid();
        // EINVAL is a sequence cut off by the end of the input, so nothing follows it; any other
        // error skips a single byte and tries again.
        if (err == EINVAL) {
            inLeft = 0;
        } else {
            ++in;
            --inLeft;
        }
        // Clears the shift state left by the failed sequence before decoding resumes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

} // namespace quillmarsh
