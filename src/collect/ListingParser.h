#pragma once

#include "collect/ResumeKind.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

// One resume as a result list holds it: the texts of the kind's columns in column order. Column 0
// (hidden) and column 1 (the serial number, given when the row is listed) are empty here; every
// other column holds its capture group's text exactly as matched, or stays empty.
struct ResumeRecord {
    std::vector<std::string> cells;
};

// Cuts every resume out of one search page (program text) with the kind's pattern, in page order.
std::vector<ResumeRecord> ParseListingPage(ResumeKind kind, std::string_view page);

} // namespace quillmarsh
