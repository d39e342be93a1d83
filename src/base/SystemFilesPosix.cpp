#include "base/SystemFiles.h"

#include <system_error>

namespace quillmarsh {

// Linux names every file in full.
std::filesystem::path LongPathName(const std::filesystem::path& path) { return path; }

// A file another program has open is replaced all the same: the program keeps the old one.
ReplaceOutcome RenameOnto(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error ? ReplaceOutcome::Failed : ReplaceOutcome::Replaced;
}

} // namespace quillmarsh
