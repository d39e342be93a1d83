#include "collect/ListingPatterns.h"

#include "text/TextEncoding.h"

namespace quillmarsh {

const std::string& ListingPattern(ResumeKind kind)
{
    static const std::string patterns[]
        = {GbkFromUtf8(Traits(kKinds[0]).listingPattern), GbkFromUtf8(Traits(kKinds[1]).listingPattern)};
    return patterns[KindIndex(kind)];
}

const std::string& FullTimeListingPattern() { return ListingPattern(ResumeKind::FullTime); }

const std::string& PartTimeListingPattern() { return ListingPattern(ResumeKind::PartTime); }

} // namespace quillmarsh
