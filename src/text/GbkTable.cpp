#include "text/GbkTable.h"

#include "base/Fatal.h"
#include "text/Charsets.h"

#include <cstring>
#include <memory>

namespace quillmarsh::gbk {
namespace {

// Windows maps the user-defined areas of code page 936 to the Private Use Area; the C library's
// converter leaves them out, so they are added here to keep such bytes round-tripping.
void AddUserDefinedAreas(Tables& t)
{
    char16_t unit = 0xE000;
    for (int lead = 0xAA; lead <= 0xAF; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            t.doubleByte[lead << 8 | trail] = unit++;
    for (int lead = 0xF8; lead <= 0xFE; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            t.doubleByte[lead << 8 | trail] = unit++;
    for (int lead = 0xA1; lead <= 0xA7; ++lead)
        for (int trail = 0x40; trail <= 0xA0; ++trail)
            if (trail != 0x7F && t.doubleByte[lead << 8 | trail] == 0)
                t.doubleByte[lead << 8 | trail] = unit++;
}

// Windows also maps the codes that GBK leaves empty among its symbols (rows A1 to A9, including
// A840 to A9A0), and D7FA to D7FE and FE50 to FEA0, to the Private Use Area from U+E766 on, in
// code order; U+E805 to U+E80F stay unused.
void AddPrivateUseSymbols(Tables& t)
{
    char16_t unit = 0xE766;
    for (int lead = 0xA1; lead <= 0xA9; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const bool symbolArea = trail >= 0xA1 || lead >= 0xA8;
            if (trail != 0x7F && symbolArea && t.doubleByte[lead << 8 | trail] == 0)
                t.doubleByte[lead << 8 | trail] = unit++;
        }
    unit = 0xE810;
    for (int trail = 0xFA; trail <= 0xFE; ++trail)
        t.doubleByte[0xD700 | trail] = unit++;
    unit = 0xE815;
    for (int trail = 0x50; trail <= 0xA0; ++trail)
        if (trail != 0x7F)
            t.doubleByte[0xFE00 | trail] = unit++;
}

std::unique_ptr<Tables> Build()
{
    auto t = std::make_unique<Tables>();
    std::memset(t.get(), 0, sizeof(Tables));

    // Without the system's converter every Chinese character would silently become "?".
    if (!FillCodePage936(t->doubleByte))
        FatalError("cannot build the GBK tables: the system has no code page 936 converter");
    AddUserDefinedAreas(*t);
    AddPrivateUseSymbols(*t);

    for (unsigned b = 0; b < 0x80; ++b)
        t->fromUnicode[b] = static_cast<std::uint16_t>(b);
    t->fromUnicode[0x20AC] = 0x80; // the euro sign, code page 936's single byte 0x80
    t->fromUnicode[0xF8F5] = 0xFF; // and 0xFF, which Windows maps into the Private Use Area
    for (unsigned code = 0x8140; code <= 0xFEFE; ++code) {
        char16_t u = t->doubleByte[code];
        if (u >= 0x80 && t->fromUnicode[u] == 0)
            t->fromUnicode[u] = static_cast<std::uint16_t>(code);
    }
    return t;
}

} // namespace

const Tables& GetTables()
{
    static const std::unique_ptr<Tables> tables = Build();
    return *tables;
}

} // namespace quillmarsh::gbk
