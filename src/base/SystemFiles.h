#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

// The file-system calls whose answers differ between Windows and Linux, one file per system beside
// this one (SystemFilesWindows.cpp, SystemFilesPosix.cpp); the rest of the program never asks
// which system it runs on for them.
namespace quillmarsh {

// The path as the system names it in full: on Windows, every 8.3 short component ("ADMINI~1", as a
// short %TEMP% holds) of the part that exists in its long form. Where the system cannot say (a path
// that does not exist, a system without short names), as given.
std::filesystem::path LongPathName(const std::filesystem::path& path);

// Files are put in place whole: written under a temporary name near their place, then renamed, so
// nobody ever sees a name holding part of a file. Windows refuses a rename for a moment while
// another program (a virus scanner, an indexer) looks at a file just written: the renames below try
// such a refusal again, for about a second and a half in all. On Windows the calls below take paths
// of any length: one past the old limit of 260 characters goes to the system in full in its long
// form (\\?\), which that limit does not bind.

// Creates the file `path`, which must not exist yet, and writes all of `content` to it; false when
// any step fails, and then nothing is left under that name.
bool WriteNewFile(const std::filesystem::path& path, std::string_view content);

enum class MoveResult {
    Moved,     // the file now bears the new name
    NameTaken, // something bears that name already; it was left as it is, and so was the file
    Failed,    // it could not be renamed for another reason
};

// Gives the file `from` the name `to` (in the same folder) unless that name is taken: never
// replaces what is there, even when another program makes it meanwhile. A folder that compares
// names without regard to case finds them taken as it compares them.
MoveResult MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to);

enum class ReplaceOutcome {
    Replaced,
    InUse,   // another program holds the file at `to` open and does not let it go (Excel, WPS)
    Refused, // the file at `to` may not be replaced: it is read-only, or this account has no right to
    Failed,
};

// Renames the file `from` onto `to`, in the same folder, replacing a file there in one step:
// whoever opens `to` finds the old file or the new one, whole. A refusal that no wait mends (a
// read-only file on Windows, a file this account may not replace) is not tried again.
ReplaceOutcome RenameOnto(const std::filesystem::path& from, const std::filesystem::path& to);

enum class AppendOutcome {
    Appended,
    Held,   // another program holds the file (a lock on it, or Excel keeps it open): try again later
    Failed, // it cannot be created or written; nothing was added
};

// Adds `line` at the end of the file `path`, created when missing, under an exclusive lock of the
// whole file, so two programs appending at once never mix their lines; `head` comes before it when
// the file is empty. Tries once, without waiting for a lock. The lines are written whole or not at
// all: what a failed write (a full disk) added is cut off again.
AppendOutcome AppendLocked(const std::filesystem::path& path, std::string_view head, std::string_view line);

// A mark that one process holds on a file while it works beside it: an exclusive lock (flock on
// Linux, LockFileEx on Windows) on the file, which the system drops when the process ends however
// it ends. Another process (or another FileLock of this one) cannot take it meanwhile.
class FileLock {
public:
    // Opens the file `path`, creating it when it is missing, and takes its lock without waiting.
    // An empty FileLock (false) when the file cannot be opened or someone holds its lock.
    static FileLock Take(const std::filesystem::path& path);

    FileLock() = default;
    FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
    FileLock& operator=(FileLock&& other) noexcept
    {
        if (this != &other) {
            Release();
            handle_ = other.handle_;
            other.handle_ = kNone;
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { Release(); }

    explicit operator bool() const { return handle_ != kNone; }
    // Lets the lock go and closes the file; the file stays.
    void Release();

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone; // a file descriptor, or a HANDLE
};

} // namespace quillmarsh
