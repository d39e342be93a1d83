#pragma once

#include "base/SystemFiles.h"

#include <filesystem>
#include <string_view>
#include <vector>

// Where a download writes its files before it renames them into place, and how a later download
// tells a writing place that a program ended in the middle of a download left behind from one that
// another program writes in now.
namespace quillmarsh {

// The file in a writing place whose lock (FileLock) the download writing there holds while it
// writes: the system lets the lock go when that program ends, however it ends. Folder times tell
// nothing here: FAT32 and exFAT never change a folder's time, and a clock put back makes a new
// folder look old.
inline constexpr std::string_view kPlaceMark = "lock";

// A folder of the download's own inside the download folder (one file system, so a rename is one
// step), named kWritingPrefix, six random letters and digits, kWritingSuffix, and marked as in use
// (kPlaceMark) before anything is written there; it goes when the download ends. Its names are
// short, so that a file written there has a path hardly longer than the file's own in the download
// folder. Where no such place can be made or marked, the download folder itself, under names that
// no other file bears. The few files in the place are all that a lookup there passes over: a file
// system that finds names without regard to case by reading the whole folder (Wine's) would
// otherwise read the download folder once more for every file.
class WritingPlace {
public:
    explicit WritingPlace(const std::filesystem::path& folder);
    ~WritingPlace();
    WritingPlace(const WritingPlace&) = delete;
    WritingPlace& operator=(const WritingPlace&) = delete;

    // A name for the next file, which nothing bears yet.
    std::filesystem::path NewFile();
    // The place's folder; the download folder where it writes there itself.
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    FileLock mark_; // held while the place is in use; empty where the place is the download folder
    unsigned long long serial_ = 0;
};

// Removes what downloads left behind in `folder` (`leftovers`, the names DownloadFolder found):
// a writing place whose mark this process can take, which nobody then writes in, with all it holds;
// one without a mark (an older version of the program made it, or its maker ended before it could
// mark it) and a file written in the folder itself, only once untouched for an hour by their time,
// and a place only through its mark all the same.
void RemoveLeftBehind(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& leftovers);

} // namespace quillmarsh
