// The text a browser shows of any page, and the nothing-found check over it: no crash, no read
// past the page, and never more text than the page holds (a blank at most before each tag and at
// the end). The input also goes in as a stylesheet before a few elements it may hide, so the
// reader of the page's own <style> rules meets every kind of bytes as well.
#include "collect/ShownText.h"
#include "collect/SiteSession.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace quillmarsh;

namespace {

void Check(const std::string& page)
{
    const std::string shown = ShownText(page);
    if (shown.size() > page.size() + static_cast<std::size_t>(std::count(page.begin(), page.end(), '<')) + 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string page(reinterpret_cast<const char*>(data), size);
    Check(page);
    (void)SaysNothingFound(page);
    Check("<style>" + page + "</style><p class=hide id=x>a<span class=\"a b\">b</span></p><div>c</div>");
    return 0;
}
