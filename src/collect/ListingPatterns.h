#pragma once

#include "collect/ResumeKind.h"

#include <string>

namespace quillmarsh {

// The two patterns that cut resumes out of a search page, as program text.
const std::string& FullTimeListingPattern();
const std::string& PartTimeListingPattern();
const std::string& ListingPattern(ResumeKind kind);

} // namespace quillmarsh
