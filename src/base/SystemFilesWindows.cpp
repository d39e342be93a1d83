#include "base/SystemFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
        || error == ERROR_DELETE_PENDING;
}

// MoveFileExW, tried again after a momentary refusal while `worthAnotherTry` holds, after growing
// waits (HeldWaits). The last error stays as the last try left it.
template <typename WorthAnotherTry>
bool Move(const std::wstring& from, const std::wstring& to, DWORD flags, WorthAnotherTry worthAnotherTry)
{
    for (HeldWaits waits;;) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags))
            return true;
        const DWORD error = GetLastError();
        if (!Momentary(error) || !worthAnotherTry() || !waits.Next()) {
            SetLastError(error);
            return false;
        }
    }
}

// FILE_RENAME_INFO for FileRenameInfoEx (Windows 10 1607 and later), declared here whatever the
// headers' Windows version.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
struct RenameInfoEx {
    DWORD flags;
    HANDLE rootDirectory;
    DWORD fileNameLength; // in bytes, without the final zero
    WCHAR fileName[1];
};

// Renames `from` onto `to` in one try, replacing a file there: with POSIX semantics, which replace
// a file that another program has open with delete sharing; where the system or the file system
// does not offer them (older Windows, FAT, Wine 8: "invalid parameter"), with MoveFileExW. The
// last error tells why it failed.
bool ReplaceOnce(const std::wstring& from, const std::wstring& to)
{
    const HANDLE file = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const std::size_t nameBytes = to.size() * sizeof(WCHAR);
    std::vector<unsigned char> buffer(offsetof(RenameInfoEx, fileName) + nameBytes + sizeof(WCHAR), 0);
    auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
    info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
    info->rootDirectory = nullptr;
    info->fileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->fileName, to.data(), nameBytes);
    const bool renamed
        = SetFileInformationByHandle(file, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size())) != 0;
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (renamed)
        return true;
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION
        || error == ERROR_CALL_NOT_IMPLEMENTED)
        return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    SetLastError(error);
    return false;
}

// A turn at replacing files of one folder, which copies of the program on this machine (a window,
// a scheduled run in another session) take one at a time for a look at a file and the rename onto
// it: Windows has no swap of two names in one step, and without turns two copies could both find a
// file as they read it and the second replace the first's newer file. A named mutex, per folder as
// the path names it; the system lets it go when its holder ends, however it ends. Where none can be
// made (another account's of that name), or a turn is not given within seconds, it goes on without.
class FolderTurn {
public:
    explicit FolderTurn(const std::filesystem::path& file)
    {
        std::filesystem::path folder = file.parent_path();
        folder.make_preferred();
        std::wstring text = folder.native();
        if (!text.empty())
            CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
        std::wstring hex;
        for (std::size_t h = std::hash<std::wstring> {}(text), i = 0; i < 16; ++i, h >>= 4)
            hex.push_back(L"0123456789abcdef"[h & 15]);
        for (const wchar_t* space : {L"Global\\", L"Local\\"}) {
            mutex_ = CreateMutexW(nullptr, FALSE, (std::wstring(space) + L"quillmarsh-replace-" + hex).c_str());
            if (mutex_)
                break;
        }
    }
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;
    ~FolderTurn()
    {
        Leave();
        if (mutex_)
            CloseHandle(mutex_);
    }
    void Take()
    {
        if (!mutex_ || owned_)
            return;
        const DWORD waited = WaitForSingleObject(mutex_, 5000);
        owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED; // abandoned: its holder ended
    }
    void Leave()
    {
        if (owned_)
            ReleaseMutex(mutex_);
        owned_ = false;
    }

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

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

ReadOutcome ReadFileStart(const std::filesystem::path& path, std::size_t most, std::string& bytes)
{
    bytes.clear();
    const std::wstring name = LongForm(path);
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return ReadOutcome::Missing;
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_DELETE_PENDING || error == ERROR_LOCK_VIOLATION)
            return ReadOutcome::Held;
        if (error != ERROR_ACCESS_DENIED)
            return ReadOutcome::Failed;
        // A file being deleted (a rename onto it under way) answers "access denied" to every
        // open, and so does a folder opened as a file, which no wait mends.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return ReadOutcome::Failed;
        return ReadOutcome::Held;
    }
    bytes.resize(most);
    std::size_t count = 0;
    ReadOutcome outcome = ReadOutcome::Read;
    while (count < most) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(most - count, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(file, bytes.data() + count, chunk, &n, nullptr)) {
            // a range another program has locked
            outcome = GetLastError() == ERROR_LOCK_VIOLATION ? ReadOutcome::Held : ReadOutcome::Failed;
            break;
        }
        if (n == 0)
            break;
        count += n;
    }
    CloseHandle(file);
    bytes.resize(count);
    return outcome;
}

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

ReplaceOutcome RenameOnto(const std::filesystem::path& from, const std::filesystem::path& to, const StillAsRead& asRead)
{
    const std::wstring source = LongForm(from), target = LongForm(to);
    DWORD error = ERROR_SUCCESS;
    std::optional<FolderTurn> turn;
    if (asRead)
        turn.emplace(to);
    for (HeldWaits waits;;) {
        if (turn) {
            turn->Take();    // until the try is over: another copy looks at the file after it
            if (!asRead(to)) // before every try: an edit saved during the waits stays
                return ReplaceOutcome::Kept;
        }
        // A read-only file, or one of another account, refuses as "access denied" too, and no wait
        // mends that: it fails at once rather than after a second and a half for each such file. A
        // read-only file is asked about first: Windows refuses to replace it, Wine replaces it, and
        // both are to leave it as it is.
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return ReplaceOutcome::Refused;
        if (ReplaceOnce(source, target))
            return ReplaceOutcome::Replaced;
        error = GetLastError();
        if (turn)
            turn->Leave();
        if (!Momentary(error) || MayNotReplace(target) || !waits.Next())
            break;
    }
    if (!Momentary(error))
        return ReplaceOutcome::Failed;
    if (MayNotReplace(target))
        return ReplaceOutcome::Refused;
    // Refused for every wait, and not for want of a right: another program holds the file (Excel
    // and WPS keep a workbook open without delete sharing; Wine replaces no file that is open).
    return ReplaceOutcome::InUse;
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
