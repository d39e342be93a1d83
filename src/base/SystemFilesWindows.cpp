#include "base/SystemFiles.h"

#include <string>

#include <windows.h>

namespace quillmarsh {

std::filesystem::path LongPathName(const std::filesystem::path& path)
{
    std::filesystem::path given = path;
    given.make_preferred();
    std::wstring name(MAX_PATH, L'\0');
    for (int tries = 0; tries < 3; ++tries) {
        const DWORD length = GetLongPathNameW(given.c_str(), name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            break; // it does not exist, or the system cannot say
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        name.assign(length, L'\0'); // too small: `length` counts the final zero too
    }
    // A path whose last part does not exist yet: its folder in full, then the rest as given.
    const std::filesystem::path parent = path.parent_path();
    if (parent.empty() || parent == path || !path.has_filename())
        return path;
    return LongPathName(parent) / path.filename();
}

ReplaceOutcome RenameOnto(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return ReplaceOutcome::Replaced;
    // Windows says "access denied" or "sharing violation" for a file that another program holds:
    // which of them it was shows when the file is opened to be deleted, sharing everything. Only
    // another program's handle without delete sharing (Excel and WPS keep a workbook so) refuses.
    const DWORD moveError = GetLastError();
    if (moveError != ERROR_ACCESS_DENIED && moveError != ERROR_SHARING_VIOLATION && moveError != ERROR_LOCK_VIOLATION)
        return ReplaceOutcome::Failed;
    HANDLE probe = CreateFileW(
        to.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return ReplaceOutcome::Failed;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? ReplaceOutcome::InUse : ReplaceOutcome::Failed;
}

} // namespace quillmarsh
