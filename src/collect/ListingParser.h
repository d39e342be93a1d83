#pragma once

#include "collect/ResumeKind.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

struct KindRules;

// One resume as a result list holds it: the texts of the kind's columns in column order. Column 0
// (hidden) and column 1 (the serial number, given when the row is listed) are empty here; every
// other column holds its capture group's text exactly as matched, or stays empty.
struct ResumeRecord {
    std::vector<std::string> cells;
};

// Cuts every resume out of one search page (program text) with the kind's pattern of the site
// rules in use, in page order.
std::vector<ResumeRecord> ParseListingPage(ResumeKind kind, std::string_view page);

// The same with the given rules of the kind. `runaway`, when given, is set when a search did more
// work than the matcher's limit allows: a pattern that would run away on this page.
std::vector<ResumeRecord> ParseListingPage(
    const KindRules& rules, ResumeKind kind, std::string_view page, bool* runaway = nullptr);

} // namespace quillmarsh
