// Prints how the program converts every code of code page 936, for a comparison with an
// independent converter: one line a code, "<code hex> <UTF-16 units hex, comma separated>
// <1 when FromWide(ToWide(code)) gives the code back, else 0>". The codes are 0x80, 0xFF and
// every lead byte 0x81-0xFE with every trail byte 0x40-0xFE but 0x7F.
#include "text/TextEncoding.h"

#include <cstdio>
#include <string>

namespace {

void Dump(const std::string& code)
{
    const std::string wide = quillmarsh::ToWide(code);
    std::string hex;
    for (unsigned char b : code) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02X", b);
        hex += byte;
    }
    std::printf("%s ", hex.c_str());
    for (std::size_t i = 0; i + 3 < wide.size(); i += 2) {
        const unsigned unit = static_cast<unsigned char>(wide[i]) | static_cast<unsigned char>(wide[i + 1]) << 8;
        std::printf(i == 0 ? "%04X" : ",%04X", unit);
    }
    std::printf(" %d\n", quillmarsh::FromWide(wide) == code ? 1 : 0);
}

} // namespace

int main()
{
    Dump("\x80");
    Dump("\xFF");
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F)
                Dump(std::string {static_cast<char>(lead), static_cast<char>(trail)});
    return 0;
}
