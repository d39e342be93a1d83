#pragma once

#include "support/RegexMatcher.h"

#include <string>
#include <vector>

// Everything a search found, as texts: each match with its position, then its groups. Two
// searches found the same when these are equal.
inline std::vector<std::string> MatchTexts(const quillmarsh::RegexMatcher& m)
{
    std::vector<std::string> all;
    for (int i = 1; i <= m.MatchCount(); ++i) {
        int position = -1;
        all.push_back(m.MatchText(i, &position) + "@" + std::to_string(position));
        for (int g = 1; g <= m.SubMatchCount(); ++g)
            all.push_back(m.SubMatchText(i, g));
    }
    return all;
}
