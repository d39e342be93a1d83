/*
 * Turns one search page into records. The short form fetches the rules in use and hands the kind's
 * rules to the full form. The full form runs the pattern over the whole page and copies each
 * match's capture groups into the columns the rules map them to.
 */
#include "collect/ListingParser.h"

#include "collect/SiteRules.h"
#include "support/RegexMatcher.h"

namespace quillmarsh {

std::vector<ResumeRecord> ParseListingPage(ResumeKind kind, std::string_view page)
{
    // Holding the shared pointer keeps these rules alive for the parse, even if the rules in use
    // change meanwhile.
    const std::shared_ptr<const SiteRules> rules = RulesInUse();
    return ParseListingPage(rules->Of(kind), kind, page);
}

std::vector<ResumeRecord> ParseListingPage(
    const KindRules& rules, ResumeKind kind, std::string_view page, bool* runaway)
{
    const auto columns = Traits(kind).columns;
    RegexMatcher matcher;
    matcher.Create(rules.pattern, page, /*ignoreCase=*/false, /*multiline=*/false, /*global=*/true);
    if (runaway)
        *runaway = matcher.ReachedWorkLimit();
    const int matches = matcher.MatchCount();
    std::vector<ResumeRecord> records(static_cast<std::size_t>(matches));
    // Matches are numbered from 1 by SubMatchText.
    for (int i = 1; i <= matches; ++i) {
        std::vector<std::string>& cells = records[static_cast<std::size_t>(i - 1)].cells;
        cells.resize(columns.size());
        // A group number of 0 or less, or a column past the rules' list, stays empty; with groups
        // {0, 0, 3}, column 2 gets group 3.
        for (std::size_t c = 0; c < columns.size() && c < rules.groups.size(); ++c)
            if (rules.groups[c] > 0)
                cells[c] = matcher.SubMatchText(i, rules.groups[c]);
    }
    return records;
}

} // namespace quillmarsh
