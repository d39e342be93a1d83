#include "base/SystemFiles.h"

#include <algorithm>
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

namespace {

// The path as the system takes it at any length: a path that fits under the old limit of 260
// characters as given, so that the system reads it as it always has (CON is the device, trailing
// dots go); a longer one in full, with backslashes only, after "\\?\" ("\\?\UNC\server\share\..."
// on a share). A path in that form already, or one the system cannot make full, as given.
std::wstring LongForm(const std::filesystem::path& path)
{
    if (path.native().starts_with(L"\\\\?\\") || path.native().starts_with(L"\\\\.\\"))
        return path.native();
    if (path.is_absolute() && path.native().size() < MAX_PATH)
        return path.native(); // as every path but a very long one: no work
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error)
        return path.native();
    full = full.lexically_normal();
    full.make_preferred();
    const std::wstring& text = full.native();
    if (text.size() < MAX_PATH)
        return path.native();
    if (text.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + text.substr(2);
    if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\')
        return L"\\\\?\\" + text;
    return path.native();
}

// What Windows answers while another program has a file open for a moment.
bool Momentary(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// MoveFileExW, tried again after a momentary refusal while `worthAnotherTry` holds, waiting 10, 20,
// ... 640 ms in between. The last error stays as the last try left it.
template <typename WorthAnotherTry>
bool Move(const std::wstring& from, const std::wstring& to, DWORD flags, WorthAnotherTry worthAnotherTry)
{
    for (DWORD wait = 10;; wait *= 2) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags))
            return true;
        const DWORD error = GetLastError();
        if (wait > 640 || !Momentary(error) || !worthAnotherTry()) {
            SetLastError(error);
            return false;
        }
        Sleep(wait);
    }
}

// Whether this account may not replace the file `to` however long it waits: the file is read-only,
// or opening it to be deleted, sharing everything, is denied (the file's or its folder's rights).
bool MayNotReplace(const std::wstring& to)
{
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return true;
    const HANDLE probe = CreateFileW(
        to.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

} // namespace

bool WriteNewFile(const std::filesystem::path& path, std::string_view content)
{
    const std::wstring name = LongForm(path);
    const HANDLE file
        = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool whole = true;
    for (std::size_t written = 0; whole && written < content.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 30));
        DWORD n = 0;
        whole = WriteFile(file, content.data() + written, chunk, &n, nullptr) && n > 0;
        written += n;
    }
    whole = CloseHandle(file) && whole;
    if (!whole)
        DeleteFileW(name.c_str());
    return whole;
}

MoveResult MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken, in any case, is an error; a folder of
    // that name refuses the rename as "access denied", which no wait mends.
    const std::wstring target = LongForm(to);
    auto taken = [&target] { return GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES; };
    if (Move(LongForm(from), target, 0, [&] { return !taken(); }))
        return MoveResult::Moved;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return MoveResult::NameTaken;
    return taken() ? MoveResult::NameTaken : MoveResult::Failed;
}

ReplaceOutcome RenameOnto(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // A read-only file, or one of another account, refuses as "access denied" too, and no wait
    // mends that: it fails at once rather than after a second and a half for each such file. A
    // read-only file is asked about first: Windows refuses to replace it, Wine replaces it, and
    // both are to leave it as it is.
    const std::wstring target = LongForm(to);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return ReplaceOutcome::Refused;
    if (Move(LongForm(from), target, MOVEFILE_REPLACE_EXISTING, [&target] { return !MayNotReplace(target); }))
        return ReplaceOutcome::Replaced;
    // Windows says "access denied" or "sharing violation" for a file that another program holds:
    // which of them it was shows when the file is opened to be deleted, sharing everything. Only
    // another program's handle without delete sharing (Excel and WPS keep a workbook so) refuses.
    const DWORD moveError = GetLastError();
    if (!Momentary(moveError))
        return ReplaceOutcome::Failed;
    if (MayNotReplace(target))
        return ReplaceOutcome::Refused;
    HANDLE probe = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return ReplaceOutcome::Failed;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? ReplaceOutcome::InUse : ReplaceOutcome::Failed;
}

AppendOutcome AppendLocked(const std::filesystem::path& path, std::string_view head, std::string_view line)
{
    // Excel and WPS keep a file they show open without sharing writes: opening it fails then.
    const HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Momentary(GetLastError()) ? AppendOutcome::Held : AppendOutcome::Failed;
    struct Closer {
        HANDLE file;
        ~Closer() { CloseHandle(file); } // the lock goes with the handle
    } closer {file};
    OVERLAPPED whole {};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        return Momentary(GetLastError()) ? AppendOutcome::Held : AppendOutcome::Failed;
    struct Unlocker {
        HANDLE file;
        OVERLAPPED& range;
        ~Unlocker() { UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &range); }
    } unlocker {file, whole};
    LARGE_INTEGER before {};
    if (!GetFileSizeEx(file, &before) || !SetFilePointerEx(file, before, nullptr, FILE_BEGIN))
        return AppendOutcome::Failed;
    std::string content;
    if (before.QuadPart == 0)
        content.append(head);
    content.append(line);
    bool written = true;
    for (std::size_t done = 0; written && done < content.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        DWORD n = 0;
        written = WriteFile(file, content.data() + done, chunk, &n, nullptr) && n > 0;
        done += n;
    }
    written = written && FlushFileBuffers(file);
    if (!written) {
        // still under the lock: nobody else has added anything after the part written
        SetFilePointerEx(file, before, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        return AppendOutcome::Failed;
    }
    return AppendOutcome::Appended;
}

FileLock FileLock::Take(const std::filesystem::path& path)
{
    FileLock lock;
    const HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lock;
    OVERLAPPED first {}; // the file's first byte, which need not exist
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
        CloseHandle(file);
        return lock;
    }
    lock.handle_ = reinterpret_cast<std::intptr_t>(file);
    return lock;
}

void FileLock::Release()
{
    if (handle_ == kNone)
        return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // Let go at once: a lock that only its handle's closing ends may stay a while longer.
    OVERLAPPED first {};
    UnlockFileEx(file, 0, 1, 0, &first);
    CloseHandle(file);
    handle_ = kNone;
}

} // namespace quillmarsh
