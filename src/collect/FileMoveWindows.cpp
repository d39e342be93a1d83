#include "collect/FileMove.h"

#include <windows.h>

namespace quillmarsh {

MoveResult MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken, in any case, is an error.
    if (MoveFileExW(from.c_str(), to.c_str(), 0))
        return MoveResult::Moved;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return MoveResult::NameTaken;
    // A folder of that name refuses the rename with another error.
    return GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES ? MoveResult::NameTaken : MoveResult::Failed;
}

bool MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

} // namespace quillmarsh
