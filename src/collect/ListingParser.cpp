#include "collect/ListingParser.h"

#include "collect/ListingPatterns.h"
#include "support/RegexMatcher.h"

namespace quillmarsh {

std::vector<ResumeRecord> ParseListingPage(ResumeKind kind, std::string_view page)
{
    const auto columns = Traits(kind).columns;
    RegexMatcher matcher;
    matcher.Create(ListingPattern(kind), page, /*ignoreCase=*/false, /*multiline=*/false, /*global=*/true);
    const int matches = matcher.MatchCount();
    std::vector<ResumeRecord> records(static_cast<std::size_t>(matches));
    for (int i = 1; i <= matches; ++i) {
        std::vector<std::string>& cells = records[static_cast<std::size_t>(i - 1)].cells;
        cells.resize(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c].group > 0)
                cells[c] = matcher.SubMatchText(i, columns[c].group);
    }
    return records;
}

} // namespace quillmarsh
