// The two listing patterns over any text: PCRE2 (with JIT) and RE2 must find the same resumes.
// The first byte picks the pattern (bit 3 set: part-time); the rest is the page.
#include "collect/ListingPatterns.h"
#include "support/MatchTexts.h"
#include "support/RegexMatcher.h"

#include <cstdlib>
#include <string>

using namespace quillmarsh;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size < 2 || size > 16384)
        return 0;
    const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string& pattern = (data[0] & 8) ? PartTimeListingPattern() : FullTimeListingPattern();
    RegexMatcher pcre2;
    pcre2.Create(pattern, page, false, false, true);
    RegexMatcher::SetMatchLimitForThisThread(1); // every search falls back to RE2
    RegexMatcher re2;
    re2.Create(pattern, page, false, false, true);
    RegexMatcher::SetMatchLimitForThisThread(0);
    if (MatchTexts(pcre2) != MatchTexts(re2))
        std::abort();
    return 0;
}
