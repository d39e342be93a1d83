#pragma once

#include "collect/ResumeKind.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmarsh {

// Where downloads and tables may go: beside the program, where the user keeps it and looks first,
// or, when they cannot go there, into a folder of the program's own in the user's Documents.
struct ExportPlaces {
    std::filesystem::path programDir;   // the folder of the program file
    std::filesystem::path documentsDir; // the user's Documents folder; empty: there is no other place
    // False when nothing may go beside the program although it could: Windows runs a program
    // opened inside a zip from a copy in its temporary folder, which it cleans up.
    bool besideProgram = true;
};

// The folder that stands in for the program's folder in one export, and whether it is elsewhere
// than beside the program.
struct ExportBase {
    std::filesystem::path dir;
    bool elsewhere = false;
    // False when neither place takes files: not beside the program, nor in Documents (`dir` is
    // then the one in Documents, where the files cannot go either).
    bool takesFiles = true;
};

// The program's folder in the user's Documents.
inline constexpr std::string_view kDocumentsFolder = "Quillmarsh";

// Chosen at each export: the program's folder when files may go there and it takes them (the
// kind's top folder there exists or can be made, and a file can be created in it, as in Program
// Files it cannot), else "Quillmarsh" in the user's Documents, when that takes them in the same way.
// Without a Documents folder, the program's folder whatever it takes.
ExportBase ChooseExportBase(ResumeKind kind, const ExportPlaces& places);

// Where neither place takes files, the end of a text that says so and names the kind's top folder
// in both, program text: "程序旁的<folder>和文档中的<folder>都不能保存文件！".
std::string NeitherPlaceText(ResumeKind kind, const ExportPlaces& places);

// Whether `path` is `folder` or lies inside it, by name (on Windows without regard to the case of
// ASCII letters or to the kind of separator).
bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

// A folder as the status bar names it: program text, with the system's own separators.
std::string FolderText(const std::filesystem::path& folder);

} // namespace quillmarsh
