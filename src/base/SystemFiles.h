#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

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
// such a refusal again, for about 1.6 s in all (HeldWaits). On Windows the calls below take paths
// of any length: one past the old limit of 260 characters goes to the system in full in its long
// form (\\?\), which that limit does not bind.

// The waits between tries at a file that another program holds for a moment (Windows refuses to
// open, rename or replace a file while a virus scanner, the search indexer, a previewer, a sync
// client or another program's rename has it open): short at first, then growing, about 1.6 s in all.
class HeldWaits {
public:
    // Waits the next wait; false, without waiting, once they are used up.
    bool Next()
    {
        static constexpr int kWaitsMs[] = {1, 4, 10, 20, 40, 80, 160, 320, 480, 480};
        if (next_ >= std::size(kWaitsMs))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitsMs[next_++]));
        return true;
    }

private:
    std::size_t next_ = 0;
};

enum class ReadOutcome {
    Read,
    Missing, // nothing bears that name
    Held,    // Windows: the file is there, and another program holds it closed for the moment (a
             // sharing violation, access denied, a delete pending): worth another try after a wait
    Failed,  // it cannot be read (a folder, no right to read it)
};

// Reads the first `most` bytes of the file `path` (all of a shorter one) into `bytes`, in one try.
// On Windows the file is opened sharing read, write and delete, so that another program may rename
// onto it, replace it or delete it meanwhile, and a reader here never makes its rename fail.
ReadOutcome ReadFileStart(const std::filesystem::path& path, std::size_t most, std::string& bytes);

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
    Kept,    // `asRead` said the file at `to` holds something else now: it was left as it is
    InUse,   // another program holds the file at `to` open and does not let it go (Excel, WPS)
    Refused, // the file at `to` may not be replaced: it is read-only, or this account has no right to
    Failed,
};

// Asked with a file's path right before each try to replace it: whether it still holds what the
// caller found there, so that it may be replaced.
using StillAsRead = std::function<bool(const std::filesystem::path& file)>;

// Renames the file `from` onto `to`, in the same folder, replacing a file there in one step:
// whoever opens `to` finds the old file or the new one, whole. A refusal that no wait mends (a
// read-only file on Windows, a file this account may not replace) is not tried again; a file that
// another program holds for a moment is tried again after growing waits (HeldWaits).
// With `asRead`, the file at `to` is replaced only while `asRead` says yes, asked before every
// try. On Windows the replace itself uses POSIX semantics where the system offers them (Windows
// 10 1607 and later: a file another program has open with delete sharing is replaced all the
// same), else MoveFileExW. On Linux, where the file system can swap two names in one step
// (renameat2 with RENAME_EXCHANGE), the new file and the old one swap places and `asRead` is asked
// once more about what came out: a file changed in the moment between is swapped back. Elsewhere
// a plain rename, which a change in that moment loses to.
// Afterwards `from` is gone when the outcome is Replaced (and the old file with it); else it still
// holds the new file, for the caller to remove or put elsewhere.
ReplaceOutcome RenameOnto(
    const std::filesystem::path& from, const std::filesystem::path& to, const StillAsRead& asRead = {});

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
