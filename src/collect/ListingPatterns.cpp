/*
 * Gives each kind's pattern from the built-in site rules, never the rules in use.
 */
#include "collect/ListingPatterns.h"

#include "collect/SiteRules.h"

namespace quillmarsh {

const std::string& ListingPattern(ResumeKind kind) { return BuiltInRules()->Of(kind).pattern; }

const std::string& FullTimeListingPattern() { return ListingPattern(ResumeKind::FullTime); }

const std::string& PartTimeListingPattern() { return ListingPattern(ResumeKind::PartTime); }

} // namespace quillmarsh
