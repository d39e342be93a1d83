#pragma once

#include "collect/ExportPlace.h"
#include "collect/ListRows.h"
#include "collect/ResumeKind.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

class Controls;
class DownloadFolder;

// The folder that a download of the kind writes to: in `baseDir` (the program's folder, or what
// stands in for it, ChooseExportBase), "已下载简历" (full-time) or "已下载兼职简历" (part-time), then
// the keyword's folder (none for an empty keyword).
std::filesystem::path ExportFolder(ResumeKind kind, const std::filesystem::path& baseDir, std::string_view keyword);

// The labelled lines of one resume file, in GBK with CR LF: row `row` of `rows`, which hold columns
// 2 onwards of the kind's list. The 手机号 and 简介 lines read "暂无" when their cell is empty.
std::string ResumeFileContent(ResumeKind kind, const ListRows& rows, std::size_t row);
// The same for one resume's cells (columns 2 onwards).
std::string ResumeFileContent(ResumeKind kind, const std::vector<std::string>& cells);

// A resume file read back: the kind's fields (columns 2 onwards, program text) from the lines that
// begin with the kind's labels, in their order (other lines are passed over, a line may end in LF
// alone). A placeholder column that reads "暂无" is empty here, as the list held it, and its bit
// (1 << field) is set in `noneShown`. `exact` when the file is byte for byte what ResumeFileContent
// writes for these cells and the columns that no listing fills (手机号) are empty, as in every
// list: a download wrote it, and nobody has edited it since.
struct ResumeFile {
    std::vector<std::string> cells;
    std::uint32_t noneShown = 0;
    bool exact = false;
};
// Nothing when the bytes hold no line for one of the kind's labels: no resume of this kind.
std::optional<ResumeFile> ReadResumeFile(ResumeKind kind, std::string_view bytes);

// How a download went: the listed resumes it has in the folder now (`written`: written, or found
// there as edited by hand and left so) and those it could not save (`failed`); of the written,
// those that got a file of their own (`fresh`), and how many listed resumes the folder held in a
// file still theirs when their turn came (`already`); of the failed, those whose file in the
// folder may not be replaced, being read-only or another account's (`refused`), and those whose
// file another program held longer than the waits for it (`inUse`); of the already there, those
// left as they were because they had been edited (by hand, or by another download in the same
// moment: `kept`). Rows of one resume count once.
struct ExportOutcome {
    int written = 0;
    int failed = 0;
    int fresh = 0;
    int already = 0;
    int refused = 0;
    int inUse = 0;
    int kept = 0;
};

// Writes the rows' resumes into `folder`, in row order, reading first what it holds
// (DownloadFolder): a resume whose key a file there holds replaces that file under its name (one
// edited by hand is left as it is, and so is one edited since the reading); another, and one whose
// file has gone or holds another resume by its turn, gets a file of its own named after its 姓名
// cell, made safe, under the first name free in the folder (FreeNames); a later row of a resume
// already written writes nothing. A file is replaced only while it holds what the reading found,
// so no file holding another resume or an edit is ever replaced, and none is removed; one that
// cannot be read by its turn is left as it is, and its resume counts as failed; so does a resume
// whose file another program holds (DownloadFolder::MayBeHeldThere), which the next download gets.
// Every file is written under a temporary name and renamed into place, so another program
// writing the folder at the same time sees only whole files and takes no name this one takes.
// `rows` hold columns 2 onwards of the kind's list. A file that cannot be created or written
// completely counts as failed, and nothing is left of it; the others are still written.
ExportOutcome WriteResumeFiles(ResumeKind kind, const std::filesystem::path& folder, const ListRows& rows);
// The same with the folder as read before.
ExportOutcome WriteResumeFiles(
    ResumeKind kind, const std::filesystem::path& folder, const ListRows& rows, DownloadFolder& known);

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
// gone, when there are any, and how many of them were refused as read-only or another account's
// or held by another program.
std::string ExportStartText(const std::filesystem::path& elsewhere = {});
std::string ExportDoneText(
    int written, int failed = 0, const std::filesystem::path& folder = {}, bool elsewhere = false);
// The completion text of a download that went so: where the folder held some of the listed
// resumes already, it ends with how many are new.
std::string ExportDoneText(const ExportOutcome& outcome, const std::filesystem::path& folder, bool elsewhere);
// A download that could write nothing because neither place takes files (ChooseExportBase).
std::string ExportNowhereText(ResumeKind kind, const ExportPlaces& places);

} // namespace quillmarsh
