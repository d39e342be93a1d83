#include "collect/WritingPlace.h"

#include "collect/DownloadFolder.h"
#include "text/NativePath.h"

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <system_error>

#include <unistd.h>

namespace quillmarsh {

namespace {

// Six random letters and digits: about two billion names, drawn anew when one is taken.
std::string RandomToken()
{
    thread_local std::mt19937_64 draw([] {
        std::seed_seq seed {static_cast<unsigned>(std::random_device {}()), static_cast<unsigned>(::getpid()),
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }());
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string token(6, '0');
    for (char& c : token)
        c = kDigits[draw() % 36];
    return token;
}

// A name for a file written in the download folder itself: no other file of this or any other
// program bears it (the process, a random number drawn once, and a serial), and it is no ".txt"
// name, so no download takes it for a resume.
std::filesystem::path TemporaryName()
{
    static const std::string prefix = std::string(kWritingPrefix) + std::to_string(::getpid()) + "-"
        + std::to_string(std::random_device {}()) + "-";
    static std::atomic<unsigned long long> serial {0};
    return PathFromUtf8(prefix + std::to_string(serial++) + std::string(kWritingSuffix));
}

// How long what a download left without a mark must stand untouched before it is taken for left
// behind: a download that goes on renames a file out of its place every few milliseconds.
constexpr std::chrono::hours kLeftBehindAfter {1};

bool UntouchedForLong(const std::filesystem::path& path)
{
    std::error_code error;
    const auto touched = std::filesystem::last_write_time(path, error);
    return !error && std::filesystem::file_time_type::clock::now() - touched > kLeftBehindAfter;
}

} // namespace

WritingPlace::WritingPlace(const std::filesystem::path& folder) : dir_(folder)
{
    constexpr int kMostNames = 20;
    for (int tries = 0; tries < kMostNames; ++tries) {
        const std::filesystem::path dir
            = folder / PathFromUtf8(std::string(kWritingPrefix) + RandomToken() + std::string(kWritingSuffix));
        std::error_code error;
        const bool made = std::filesystem::create_directory(dir, error);
        if (error)
            break;
        if (!made)
            continue; // another download's name: draw again
        // Marked before anything goes in. Another download that took the new place for a leftover
        // and its mark first may be removing it: it is left to that download.
        FileLock mark = FileLock::Take(dir / PathFromUtf8(kPlaceMark));
        if (!mark) {
            std::filesystem::remove(dir, error); // only while empty
            break;
        }
        dir_ = dir;
        mark_ = std::move(mark);
        return;
    }
}

WritingPlace::~WritingPlace()
{
    if (!mark_)
        return;
    mark_.Release();
    std::error_code ignored;
    std::filesystem::remove(dir_ / PathFromUtf8(kPlaceMark), ignored);
    std::filesystem::remove(dir_, ignored); // only when empty: never another's file
}

std::filesystem::path WritingPlace::NewFile()
{
    if (!mark_)
        return dir_ / TemporaryName();
    return dir_ / std::to_string(serial_++); // the place is this download's alone
}

void RemoveLeftBehind(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& leftovers)
{
    const std::filesystem::path markName = PathFromUtf8(kPlaceMark);
    for (const std::filesystem::path& name : leftovers) {
        const std::filesystem::path place = folder / name;
        std::error_code error;
        if (!std::filesystem::is_directory(place, error)) {
            if (!error && UntouchedForLong(place))
                std::filesystem::remove(place, error);
            continue;
        }
        if (!std::filesystem::exists(place / markName, error) && !UntouchedForLong(place))
            continue;
        FileLock mark = FileLock::Take(place / markName);
        if (!mark)
            continue; // a download writes there now
        for (std::filesystem::directory_iterator entry(place, error), end; !error && entry != end;
             entry.increment(error)) {
            std::error_code ignored;
            if (entry->path().filename() != markName)
                std::filesystem::remove_all(entry->path(), ignored);
        }
        mark.Release();
        std::filesystem::remove(place / markName, error);
        std::filesystem::remove(place, error);
    }
}

} // namespace quillmarsh
