#pragma once

#include <string>
#include <string_view>

// Web addresses as curl's URL API reads them: what a redirect leads to and what an address names.
namespace quillmarsh {

// A redirect's target as an absolute address: `location` (its blanks at either end dropped)
// resolved against `base`, with spaces and bytes outside ASCII percent-encoded (a space in the
// query as "+"). An empty target or a bare fragment leads back to `base` itself (without its fragment).
// Empty when either is no address.
std::string ResolveAddress(std::string_view base, std::string_view location);

// A link of the page at `pageUrl` as a browser opens it: a link that names its scheme ("http:",
// "https:", "javascript:", ...) exactly as given; any other resolved against `pageUrl` as
// ResolveAddress resolves a redirect's target. A link that is empty, only a fragment, or cannot be
// resolved stays as given.
std::string LinkAddress(std::string_view pageUrl, std::string_view link);

// The host of an absolute address, with ":port" when the address names a port other than its
// scheme's own; empty when it is no absolute address.
std::string AddressAuthority(std::string_view url);

// The path of an absolute address, "/" at least; empty when it is no absolute address.
std::string AddressPath(std::string_view url);

} // namespace quillmarsh
