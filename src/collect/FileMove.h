#pragma once

#include <filesystem>
#include <string_view>

// Files put in place whole: a file is written under a temporary name near its place and then
// renamed, so nobody ever sees a name holding part of a file. What differs between
// the systems is one file each (FileMovePosix.cpp, FileMoveWindows.cpp).
namespace quillmarsh {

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

// Gives the file `from` the name `to` (in the same folder), replacing the file of that name in one
// step: whoever opens `to` finds the old file or the new one, whole.
bool MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace quillmarsh
