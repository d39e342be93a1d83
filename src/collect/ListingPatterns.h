#pragma once

#include "collect/ResumeKind.h"

#include <string>

namespace quillmarsh {

// The two patterns the program is built with (its built-in site rules), as program text.
const std::string& FullTimeListingPattern();
const std::string& PartTimeListingPattern();
const std::string& ListingPattern(ResumeKind kind);

} // namespace quillmarsh
