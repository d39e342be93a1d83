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

enum class TableOutcome {
    Written,
    InUse, // another program (Excel, WPS) holds the file open, so it could not be replaced
    Failed,
};

// Writes a kind's list as an Excel workbook (.xlsx) at `file`: one sheet whose first row holds
// the titles of every column from 序号 on (bold, frozen, with an auto-filter), then one row per
// resume, 序号 as a number and every other cell as text (as TableCellText reads it), columns as wide as their titles
// and typical contents. `rows` hold the list's cells from 序号 (kSerialColumn) on, program text. Memory stays flat
// whatever the number of rows. The workbook is written beside `file` (TableAsideFile) and renamed onto it only when
// complete, so a failure leaves nothing under that name (and an earlier file there as it was).
TableOutcome WriteResumeTable(ResumeKind kind, const std::filesystem::path& file, const ListRows& rows);

// Where a table is written before it takes the place of `file`: beside it, under its name and ".part-" with the
// process number, with a "_" in front where that would be a device's name ("CON.xlsx.part-1").
std::filesystem::path TableAsideFile(const std::filesystem::path& file);

// The file a table goes to when the save dialog names `chosen`: in the same folder, its name made
// safe as a download's names are (SafeFileName), with the ".xlsx" suffix kept, or added when it has
// another one. "CON.xlsx" becomes "_CON.xlsx".
std::filesystem::path SafeTableFile(const std::filesystem::path& chosen);

// A list cell as the table shows it, UTF-8: a <br> tag becomes a line break, other tags are
// removed, and character references (nbsp, amp, lt, gt, quot, apos; decimal and hex numbers) are
// decoded once; one that names no character stays as written. No longer than a cell may be.
std::string TableCellText(std::string_view gbk);

// The table a kind's export proposes: in the export's top folder in `baseDir` (the program's folder
// or what stands in for it, ChooseExportBase), named after the keyword (made safe as the export
// folder is), or after the tab when there is no keyword.
std::filesystem::path ProposedTableFile(
    ResumeKind kind, const std::filesystem::path& baseDir, std::string_view keyword);

// The menu's export, on the window thread: shows the start text and writes the rows on the
// background thread that writes downloads; then shows how many resumes the table holds, or why
// it failed. `places` are the program's export places: a table meant for one of them when neither
// takes files says so. `controls` must outlive that thread. `done`, when given, is told on that
// thread whether the table was written.
void StartTableExport(ResumeKind kind, Controls& controls, const std::filesystem::path& file, ListRows rows,
    const ExportPlaces& places, std::function<void(bool written)> done = {});

// Status texts of the download pane, program text. The failure names the folder the table was
// meant for; a file another program holds is named with that cause; where neither export place
// takes files, both are named: when the dialog opens, and when a table meant for them failed.
std::string TableStartText();
std::string TableDoneText(int rows);
std::string TableFailedText(const std::filesystem::path& folder);
std::string TableInUseText(const std::filesystem::path& file);
std::string TableElsewhereText(ResumeKind kind, const ExportPlaces& places);
std::string TableNowhereText(ResumeKind kind, const ExportPlaces& places);

} // namespace quillmarsh
