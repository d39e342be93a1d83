/*
 * Windows side of putting files in place whole. WriteNewFile uses CREATE_NEW, so an existing name
 * fails, and deletes what it made when a write or the close fails. The two moves differ only in
 * whether MoveFileExW may replace.
 */
#include "collect/FileMove.h"

#include <windows.h>

#include <algorithm>

namespace quillmarsh {

bool WriteNewFile(const std::filesystem::path& path, std::string_view content)
{
    const HANDLE file
        = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool whole = true;
    for (std::size_t written = 0; whole && written < content.size();) {
        // WriteFile takes a DWORD count, so each call writes at most 1 GiB. Empty content skips
        // the loop and leaves an empty file.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 30));
        DWORD n = 0;
        // A write that reports zero bytes ends the loop instead of repeating forever.
        whole = WriteFile(file, content.data() + written, chunk, &n, nullptr) && n > 0;
        written += n;
    }
    // CloseHandle comes first so that it runs even after a failed write.
    whole = CloseHandle(file) && whole;
    // The file is deleted only once its handle is closed.
    if (!whole)
        DeleteFileW(path.c_str());
    return whole;
}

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
