// The matcher on any pattern over a short text: compiling, matching, groups, replacing and
// copying never crash or hang. The first byte holds the flags (ignore case, multiline, global);
// then the pattern up to the first line feed, then the text.
#include "support/RegexMatcher.h"

#include <string>

using namespace quillmarsh;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size < 2 || size > 1024)
        return 0;
    const unsigned flags = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t newline = input.find('\n');
    if (newline == std::string::npos || newline > 128)
        return 0;
    const std::string pattern = input.substr(0, newline);
    const std::string text = input.substr(newline + 1);
    RegexMatcher m;
    m.Create(pattern, text, flags & 1, flags & 2, flags & 4);
    for (int i = 1; i <= m.MatchCount(); ++i) {
        int position = -1;
        (void)m.MatchText(i, &position);
        for (int g = 0; g <= m.SubMatchCount() + 1; ++g)
            (void)m.SubMatchText(i, g, &position);
    }
    (void)m.Replace(text, pattern);
    RegexMatcher copy = m;
    (void)copy.GetPattern();
    return 0;
}
