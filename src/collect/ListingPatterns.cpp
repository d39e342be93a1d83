#include "collect/ListingPatterns.h"

#include "text/TextEncoding.h"

namespace quillmarsh {

const std::string& FullTimeListingPattern()
{
    static const std::string pattern = GbkFromUtf8(kFullTimeTraits.listingPattern);
    return pattern;
}

const std::string& PartTimeListingPattern()
{
    static const std::string pattern = GbkFromUtf8(kPartTimeTraits.listingPattern);
    return pattern;
}

const std::string& ListingPattern(ResumeKind kind)
{
    return kind == ResumeKind::FullTime ? FullTimeListingPattern() : PartTimeListingPattern();
}

} // namespace quillmarsh
