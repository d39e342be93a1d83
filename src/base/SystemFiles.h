#pragma once

#include <filesystem>

// The file-system calls whose answers differ between Windows and Linux, one file per system beside
// this one (SystemFilesWindows.cpp, SystemFilesPosix.cpp); the rest of the program never asks
// which system it runs on for them.
namespace quillmarsh {

// The path as the system names it in full: on Windows, every 8.3 short component ("ADMINI~1", as a
// short %TEMP% holds) of the part that exists in its long form. Where the system cannot say (a path
// that does not exist, a system without short names), as given.
std::filesystem::path LongPathName(const std::filesystem::path& path);

enum class ReplaceOutcome {
    Replaced,
    InUse, // another program holds the file at `to` open and does not let it go (Excel, WPS)
    Failed,
};

// Renames the file `from` onto `to`, in the same folder, replacing a file there.
ReplaceOutcome RenameOnto(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace quillmarsh
