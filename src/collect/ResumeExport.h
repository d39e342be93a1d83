#pragma once

#include "collect/ExportPlace.h"
#include "collect/ListRows.h"
#include "collect/ResumeKind.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

class Controls;

// The folder that a download of the kind writes to: in `baseDir` (the program's folder, or what
// stands in for it, ChooseExportBase), "已下载简历" (full-time) or "已下载兼职简历" (part-time), then
// the keyword's folder (none for an empty keyword).
std::filesystem::path ExportFolder(ResumeKind kind, const std::filesystem::path& baseDir, std::string_view keyword);

// File names (with ".txt") for rows with these stems, in row order: the first row of a stem keeps
// the plain name, later ones get " (2)", " (3)" ... so that no two rows of one download share a file.
std::vector<std::string> UniqueFileNames(const std::vector<std::string>& stems);

// The labelled lines of one resume file, in GBK with CR LF: row `row` of `rows`, which hold columns
// 2 onwards of the kind's list. The 手机号 and 简介 lines read "暂无" when their cell is empty.
std::string ResumeFileContent(ResumeKind kind, const ListRows& rows, std::size_t row);

// How many files of a download were written, and how many could not be.
struct ExportOutcome {
    int written = 0;
    int failed = 0;
};

// Writes one file per row into `folder`, in row order: named after the row's 姓名 cell (made safe
// and unique by UniqueFileNames), holding its labelled lines. `rows` hold columns 2 onwards of the
// kind's list. A file that cannot be created or written completely counts as failed, and nothing
// is left under its name; the others are still written.
ExportOutcome WriteResumeFiles(ResumeKind kind, const std::filesystem::path& folder, const ListRows& rows);

// The download button's routine, on the window thread: reads the keyword and every row of the
// kind's list at once, chooses where the files go (beside the program, or in the user's Documents
// when they cannot go there), creates the export folder and shows the download text; one
// background thread then writes the files (downloads one after another, in the order of their
// presses) and shows the completion text when the last file is written. `controls` must outlive
// that thread. `done`, when given, is told on that thread how the download went, once its files
// are written.
void StartExport(ResumeKind kind, Controls& controls, const ExportPlaces& places,
    std::function<void(const ExportOutcome&)> done = {});

// Status texts, program text. A download elsewhere than beside the program names its folder in
// both; the completion text names the files that could not be saved, and where they should have
// gone, when there are any.
std::string ExportStartText(const std::filesystem::path& elsewhere = {});
std::string ExportDoneText(
    int written, int failed = 0, const std::filesystem::path& folder = {}, bool elsewhere = false);
// A download that could write nothing because neither place takes files (ChooseExportBase).
std::string ExportNowhereText(ResumeKind kind, const ExportPlaces& places);

} // namespace quillmarsh
