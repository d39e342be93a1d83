/*
 * Implements the helpers declared in support/Files.h, with one branch for Windows and one for
 * Linux. On Linux, ReadOnlyFolder first tries the filesystem's immutable flag and falls back to
 * removing write permission. It then sets `ok` by trying to create a file, and its destructor
 * undoes both measures. ScopedEnvironment records each variable's earlier state before setting it
 * and restores those states in reverse order.
 */
#include "support/Files.h"

#ifdef _WIN32

#include <windows.h>

#include <tlhelp32.h>

// Windows lets no folder refuse its owner's new files short of access lists; the cases that need
// one skip there.
ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder))
{
    std::filesystem::create_directories(folder_);
}

ReadOnlyFolder::~ReadOnlyFolder() = default;

bool UnderWine()
{
    // Wine's ntdll exports wine_get_version and the one on Windows does not, so finding that
    // export is the whole test.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

int ThreadCount()
{
    // The snapshot holds every thread on the system, so the loop counts only those owned by this
    // process; -1 means the snapshot failed.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int threads = 0;
    THREADENTRY32 entry {};
    // Thread32First fails unless dwSize is set first.
    entry.dwSize = sizeof entry;
    for (bool more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        threads += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return threads;
}

#else

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool SetImmutable(const std::filesystem::path& folder, bool on)
{
    // O_DIRECTORY makes the open fail on anything but a folder; the flag ioctls need a descriptor.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Only the immutable bit changes; the folder's other attribute flags are written back as
        // read.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder))
{
    std::filesystem::create_directories(folder_);
    // Setting the flag needs CAP_LINUX_IMMUTABLE; without it this is false and the permission
    // fallback runs.
    immutable_ = SetImmutable(folder_, true);
    if (!immutable_)
        std::filesystem::permissions(folder_,
            std::filesystem::perms::owner_write | std::filesystem::perms::group_write
                | std::filesystem::perms::others_write,
            std::filesystem::perm_options::remove);
    // Whether it holds: try to create a file.
    const std::filesystem::path probe = folder_ / ".probe";
    // Root ignores permission bits, so under the fallback the probe can succeed and `ok` stays
    // false.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ok = fd < 0;
    if (fd >= 0) {
        ::close(fd);
        std::filesystem::remove(probe);
    }
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // The flag is cleared before permissions are restored, because an immutable folder refuses a
    // change of mode; owner_all lets TearDown's remove_all empty it.
    if (immutable_)
        SetImmutable(folder_, false);
    // The error_code overload keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::permissions(
        folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
}

bool UnderWine() { return false; }

int ThreadCount()
{
    int threads = 0;
    // /proc/self/task has one entry per thread of this process.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

#endif

#include <cstdlib>

namespace {

void SetVariable(const std::string& name, const std::string* value)
{
#ifdef _WIN32
    // With an empty value _putenv_s removes the variable, so here an unset variable and one set to
    // "" are the same.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

} // namespace

ScopedEnvironment::ScopedEnvironment(std::initializer_list<std::pair<std::string, std::string>> variables)
{
    for (const auto& [name, value] : variables) {
        const char* before = std::getenv(name.c_str());
        // The earlier value is copied before SetVariable, since setenv may invalidate the pointer
        // getenv returned.
        earlier_.push_back({name, before != nullptr, before ? before : ""});
        SetVariable(name, &value);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Reverse order restores the first recorded state last: for {{"A","1"},{"A","2"}} with A unset
    // before, earlier_ holds [unset, "1"], and A ends unset.
    for (auto it = earlier_.rbegin(); it != earlier_.rend(); ++it)
        SetVariable(it->name, it->set ? &it->value : nullptr);
}
