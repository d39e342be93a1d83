#include "base/SystemFiles.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmarsh {

namespace {

// Writes all of `content` at the descriptor's place; false when a write fails.
bool WriteAll(int fd, std::string_view content)
{
    for (std::size_t written = 0; written < content.size();) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Linux names every file in full.
std::filesystem::path LongPathName(const std::filesystem::path& path) { return path; }

// Linux has no sharing modes: nothing holds a file closed to reading for a moment.
ReadOutcome ReadFileStart(const std::filesystem::path& path, std::size_t most, std::string& bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    bytes.resize(most);
    std::size_t count = 0;
    bool read = true;
    while (count < most) {
        const ssize_t n = ::read(fd, bytes.data() + count, most - count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            read = n == 0;
            break;
        }
        count += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(count);
    return read ? ReadOutcome::Read : ReadOutcome::Failed;
}

bool WriteNewFile(const std::filesystem::path& path, std::string_view content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool whole = WriteAll(fd, content);
    whole = ::close(fd) == 0 && whole; // a full disk may only show when the file is closed
    if (!whole)
        ::unlink(path.c_str());
    return whole;
}

MoveResult MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    if (errno == EEXIST)
        return MoveResult::NameTaken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return MoveResult::Failed;
    // A file system that cannot rename without replacing: a second name for the file, which never
    // replaces either, and then the temporary name goes.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return MoveResult::Moved;
    }
    if (errno == EEXIST)
        return MoveResult::NameTaken;
    // Nor a second name (FAT): a look first, and then the rename, which another program could
    // only beat in the moment between the two.
    struct stat seen { };
    if (lstat(to.c_str(), &seen) == 0)
        return MoveResult::NameTaken;
    return std::rename(from.c_str(), to.c_str()) == 0 ? MoveResult::Moved : MoveResult::Failed;
}

namespace {

ReplaceOutcome RenameFailed(int error)
{
    return error == EPERM || error == EACCES ? ReplaceOutcome::Refused : ReplaceOutcome::Failed;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// `to` holds the new file `mine` and `from` what was at `to` before, after a swap of the two:
// keeps the new file there only when what came out is what the caller found (`asRead`), and
// else swaps back. What comes out of a swap back is the new file, unless yet another program put
// a file at `to` in the moment between: that one goes back too, and so on, so that no file but
// the new one and the one found is ever let go of here.
ReplaceOutcome SettleSwap(const std::filesystem::path& from, const std::filesystem::path& to, const struct stat& mine,
    const StillAsRead& asRead)
{
    bool mineThere = true; // what the last swap put at `to` is the new file
    constexpr int kMostSwaps = 64;
    for (int swaps = 0; swaps < kMostSwaps; ++swaps) {
        struct stat out { };
        if (::lstat(from.c_str(), &out) != 0)
            return ReplaceOutcome::Failed;
        if (SameFile(out, mine))
            return ReplaceOutcome::Kept;
        if (asRead(from)) {
            ::unlink(from.c_str()); // the old file, as found: the new one replaces it
            return mineThere ? ReplaceOutcome::Replaced : ReplaceOutcome::Kept;
        }
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0)
            // Put back over the new file, at least: what came out is another's.
            return std::rename(from.c_str(), to.c_str()) == 0 ? ReplaceOutcome::Kept : ReplaceOutcome::Failed;
        mineThere = false;
    }
    return ReplaceOutcome::Failed;
}

} // namespace

// A file another program has open is replaced all the same: the program keeps the old one. A
// read-only file is replaced too, as every Linux program replaces it; only a folder that keeps its
// files to their owners (the sticky bit of /tmp) or a file marked immutable refuses.
ReplaceOutcome RenameOnto(const std::filesystem::path& from, const std::filesystem::path& to, const StillAsRead& asRead)
{
    if (!asRead)
        return std::rename(from.c_str(), to.c_str()) == 0 ? ReplaceOutcome::Replaced : RenameFailed(errno);
    struct stat mine { };
    if (::lstat(from.c_str(), &mine) != 0)
        return ReplaceOutcome::Failed;
    for (int tries = 0; tries < 3; ++tries) {
        if (!asRead(to))
            return ReplaceOutcome::Kept;
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0)
            return SettleSwap(from, to, mine, asRead);
        if (errno == ENOENT)
            continue; // `to` went after the look: look again
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
            return RenameFailed(errno);
        // A file system that cannot swap (NFS, FAT, most FUSE file systems): a plain rename right
        // after the look.
        return std::rename(from.c_str(), to.c_str()) == 0 ? ReplaceOutcome::Replaced : RenameFailed(errno);
    }
    return ReplaceOutcome::Failed;
}

FileLock FileLock::Take(const std::filesystem::path& path)
{
    FileLock lock;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return lock;
    int taken;
    while ((taken = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    if (taken != 0) {
        ::close(fd);
        return lock;
    }
    lock.handle_ = fd;
    return lock;
}

void FileLock::Release()
{
    if (handle_ != kNone)
        ::close(static_cast<int>(handle_)); // closing the file lets its lock go
    handle_ = kNone;
}

AppendOutcome AppendLocked(const std::filesystem::path& path, std::string_view head, std::string_view line)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return AppendOutcome::Failed;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); } // the lock goes with the descriptor
    } closer {fd};
    int locked = -1;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    if (locked != 0)
        return errno == EWOULDBLOCK ? AppendOutcome::Held : AppendOutcome::Failed;
    struct stat before { };
    if (::fstat(fd, &before) != 0)
        return AppendOutcome::Failed;
    std::string content;
    if (before.st_size == 0)
        content.append(head);
    content.append(line);
    bool whole = WriteAll(fd, content);
    whole = whole && ::fdatasync(fd) == 0;
    if (!whole) {
        // still under the lock: nobody else has added anything after the part written
        while (::ftruncate(fd, before.st_size) != 0 && errno == EINTR) { }
        return AppendOutcome::Failed;
    }
    return AppendOutcome::Appended;
}

} // namespace quillmarsh
