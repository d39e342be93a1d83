#pragma once

#include "collect/ResumeKind.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What a download folder already holds. The folder is the program's only memory: a resume is known
// by its repeat key (RepeatKey.h), read back from the labelled lines of the `.txt` files a download
// wrote there, and every name in the folder is taken, as Windows compares names.
namespace quillmarsh {

// A download writes each file, in a folder of its own, under a name that begins and ends so
// (UTF-8): no ".txt" name, so nothing takes it for a resume.
inline constexpr std::string_view kWritingPrefix = ".quillmarsh-";
inline constexpr std::string_view kWritingSuffix = ".tmp";

// Names a download gives its files: "stem.txt", else "stem (2).txt", "stem (3).txt", ..., the
// first that no file in the folder and no earlier file of the download has, without regard to
// case (CaseBlindName), on every system alike.
class FreeNames {
public:
    // A name in the folder (any file or folder, whatever its extension), made case-blind.
    void Take(std::u16string blind);
    // The first free name for `stem` (a safe name component, UTF-8), with ".txt"; taken from now on.
    std::string Next(std::string_view stem);

private:
    std::unordered_set<std::u16string> taken_; // case-blind
    // The next suffix to try per case-blind stem: every lower one is taken already. A large list
    // holds thousands of 王女士, and trying each suffix from (2) again would grow with the square.
    std::unordered_map<std::u16string, int> nextSuffix_;
};

// The stem of a resume's file: its 姓名 cell (program text) made safe as a name, "_" for none.
std::string FileStem(std::string_view name);

// A download folder as one download finds it: read once, before the download writes, on the thread
// that writes. A folder that does not exist or cannot be read holds nothing.
class DownloadFolder {
public:
    struct File {
        std::filesystem::path name; // as the folder spells it
        // The file is byte for byte what a download writes for its resume, so a download may bring
        // it up to date; a file edited by hand is left as it is.
        bool exact;
        // What the reading found in it: its length and a hash of its bytes (std::hash).
        std::size_t size = 0;
        std::size_t hash = 0;
    };

    // What a file of the folder holds now, some time after the reading.
    enum class Now {
        AsRead,     // the bytes the reading found (their length and hash)
        Edited,     // other bytes, and still the resume of the key asked about: edited since
        Elsewhere,  // gone, or another resume or none now: the resume has no file there any more
        Unreadable, // there, but it cannot be read to tell: it is left as it is
        InUse,      // there, and another program holds it closed to reading longer than a wait
    };

    static DownloadFolder Read(ResumeKind kind, const std::filesystem::path& folder);

    // The file that holds the resume of this key (a file as a download wrote it before one edited
    // by hand, then the first name); null when none does.
    const File* Holding(const std::string& key) const;
    // Reads the file at `path` (`file` of the folder, or what came out of its place) once more and
    // tells whether it still holds what the reading found as `file`, and if not, whether it still
    // holds the resume of `key`. A download looks so right before each try to replace a file, so
    // that a file edited or taken over since the reading is never replaced. A file another program
    // holds for a moment is waited for (HeldWaits).
    Now Recheck(ResumeKind kind, const std::filesystem::path& path, const File& file, const std::string& key) const;
    // Whether a `.txt` file that another program held closed to reading longer than the reading's
    // waits may hold a resume whose file stem (FileStem) is `stem`: it bears that stem, alone or
    // with a suffix " (N)". Its resume is not known, so a resume of that stem gets no file of its
    // own meanwhile: it could be a second file of that resume.
    bool MayBeHeldThere(std::string_view stem) const;
    // Every name in the folder, for the download's new files.
    FreeNames& Names() { return names_; }
    // What downloads left in the folder while they wrote (kWritingPrefix ... kWritingSuffix): a
    // program ended in the middle of a download leaves its writing place behind.
    const std::vector<std::filesystem::path>& Leftovers() const { return leftovers_; }

private:
    std::vector<File> files_;
    std::vector<std::filesystem::path> leftovers_;
    std::unordered_map<std::string, std::size_t> byKey_; // into files_
    std::unordered_set<std::u16string> heldStems_;       // case-blind, of the files held in the reading
    FreeNames names_;
};

// The keys of every resume of the kind in `folder` (its `.txt` files whose labelled lines are the
// kind's, edited by hand or not): the resumes a download into it already holds. Compare with
// RepeatKey of a row. Reads the folder once, on the calling thread; empty for a folder that does
// not exist or cannot be read.
std::unordered_set<std::string> DownloadedKeys(ResumeKind kind, const std::filesystem::path& folder);

} // namespace quillmarsh
