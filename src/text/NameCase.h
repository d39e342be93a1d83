#pragma once

#include <string>
#include <string_view>

// File names as Windows compares them: without regard to letter case. The mapping is the program's
// own table (each letter to its simple upper case, for the letters GBK holds and their blocks), so
// Linux and Windows take the same two names for one and a download writes the same files on both;
// never the process's locale.
namespace quillmarsh {

// The upper case of one UTF-16 unit; the unit itself where it has none.
char16_t NameUpper(char16_t unit);

// `name` with every unit in upper case: two names are one name when these are equal.
std::u16string CaseBlindName(std::u16string_view name);

} // namespace quillmarsh
