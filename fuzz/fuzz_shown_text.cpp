// The text a browser shows of any page, and the nothing-found check over it: no crash, no read
// past the page, and never more text than the page holds (a blank at most before each tag and at
// the end).
#include "collect/ShownText.h"
#include "collect/SiteSession.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace quillmarsh;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string page(reinterpret_cast<const char*>(data), size);
    const std::string shown = ShownText(page);
    if (shown.size() > page.size() + static_cast<std::size_t>(std::count(page.begin(), page.end(), '<')) + 1)
        std::abort();
    (void)SaysNothingFound(page);
    return 0;
}
