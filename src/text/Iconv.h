#pragma once

#include "base/Owned.h"

#include <iconv.h>

namespace quillmarsh {

using IconvHandle = Owned<void, iconv_close>;

// A converter of the C library from charset `from` to charset `to`; null when it has none.
inline IconvHandle OpenIconv(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    return IconvHandle(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

} // namespace quillmarsh
