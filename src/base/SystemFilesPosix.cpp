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

// A file another program has open is replaced all the same: the program keeps the old one. A
// read-only file is replaced too, as every Linux program replaces it; only a folder that keeps its
// files to their owners (the sticky bit of /tmp) or a file marked immutable refuses.
ReplaceOutcome RenameOnto(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return ReplaceOutcome::Replaced;
    return errno == EPERM || errno == EACCES ? ReplaceOutcome::Refused : ReplaceOutcome::Failed;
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
