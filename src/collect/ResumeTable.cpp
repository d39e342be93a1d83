#include "collect/ResumeTable.h"

#include "base/Owned.h"
#include "collect/Controls.h"
#include "collect/ResumeExport.h"
#include "support/Worker.h"
#include "text/TextEncoding.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace quillmarsh {

namespace {

using Workbook = Owned<lxw_workbook, workbook_close>;

// Excel holds at most this many characters in a cell; a longer text is cut there.
constexpr std::size_t kMaxCellCharacters = 32767;
// Widths in Excel's character units: the rows looked at to fit a column, and the bounds.
constexpr std::size_t kRowsToMeasure = 500;
constexpr double kMinWidth = 6;
constexpr double kMaxWidth = 60;

// The text as UTF-8, no longer than a cell may be.
std::string CellText(std::string_view gbk)
{
    std::u16string units = GbkToUtf16(gbk);
    if (units.size() > kMaxCellCharacters) {
        std::size_t cut = kMaxCellCharacters;
        if (cut > 0 && units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF)
            --cut; // never half a surrogate pair
        units.resize(cut);
    }
    return Utf8FromUtf16(units);
}

// How wide a text shows, in Excel's character units: East Asian characters take two.
double DisplayWidth(std::string_view utf8)
{
    double width = 0;
    for (unsigned char c : utf8) {
        if (c < 0x80)
            width += 1;
        else if ((c & 0xC0) != 0x80)
            width += c >= 0xE0 ? 2 : 1;
    }
    return width;
}

bool IsSerialNumber(std::string_view text, double& value)
{
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return false;
    value = static_cast<double>(n);
    return true;
}

bool WriteWorkbook(ResumeKind kind, const std::string& path, const std::vector<std::vector<std::string>>& rows)
{
    const auto columns = Traits(kind).columns.subspan(kSerialColumn);
    const auto count = static_cast<lxw_col_t>(columns.size());
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    Workbook workbook(workbook_new_opt(path.c_str(), &options));
    if (!workbook)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
    lxw_format* bold = workbook_add_format(workbook.get());
    if (!sheet || !bold)
        return false;
    format_set_bold(bold);

    std::vector<double> widths(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c)
        widths[c] = DisplayWidth(columns[c].title);
    for (std::size_t r = 0; r < rows.size() && r < kRowsToMeasure; ++r)
        for (std::size_t c = 0; c < columns.size() && c < rows[r].size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(Utf8FromGbk(rows[r][c])));
    for (lxw_col_t c = 0; c < count; ++c)
        if (worksheet_set_column(sheet, c, c, std::clamp(widths[c] + 2, kMinWidth, kMaxWidth), nullptr) != LXW_NO_ERROR)
            return false;
    worksheet_freeze_panes(sheet, 1, 0);
    if (worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows.size()), count - 1) != LXW_NO_ERROR)
        return false;

    for (lxw_col_t c = 0; c < count; ++c)
        if (worksheet_write_string(sheet, 0, c, std::string(columns[c].title).c_str(), bold) != LXW_NO_ERROR)
            return false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (lxw_col_t c = 0; c < count; ++c) {
            const std::string_view cell = c < rows[r].size() ? std::string_view(rows[r][c]) : std::string_view();
            double number = 0;
            lxw_error error = LXW_NO_ERROR;
            if (c == 0 && IsSerialNumber(cell, number))
                error = worksheet_write_number(sheet, row, c, number, nullptr);
            else if (!cell.empty())
                error = worksheet_write_string(sheet, row, c, CellText(cell).c_str(), nullptr);
            if (error != LXW_NO_ERROR)
                return false;
        }
    }
    return workbook_close(workbook.release()) == LXW_NO_ERROR;
}

} // namespace

bool WriteResumeTable(
    ResumeKind kind, const std::filesystem::path& file, const std::vector<std::vector<std::string>>& rows)
{
    std::filesystem::path aside = file;
    aside += ".part-" + std::to_string(::getpid());
    std::error_code error;
    bool written = false;
    try {
        written = WriteWorkbook(kind, aside.string(), rows);
    } catch (const std::bad_alloc&) {
        std::filesystem::remove(aside, error);
        throw;
    }
    if (written)
        std::filesystem::rename(aside, file, error);
    if (!written || error) {
        std::filesystem::remove(aside, error);
        return false;
    }
    return true;
}

std::filesystem::path ProposedTableFile(
    ResumeKind kind, const std::filesystem::path& programDir, std::string_view keyword)
{
    std::string name = SafeNameComponent(keyword);
    if (name.empty())
        name = Traits(kind).tabCaption;
    return programDir / std::filesystem::path(Traits(kind).exportFolder) / (name + ".xlsx");
}

std::string TableStartText() { return GbkFromUtf8("   正在导出表格..."); }

std::string TableDoneText(int rows)
{
    return GbkFromUtf8("   表格已导出,共") + std::to_string(rows) + GbkFromUtf8("份简历！");
}

std::string TableFailedText() { return GbkFromUtf8("   表格导出失败！"); }

void StartTableExport(
    ResumeKind kind, Controls& controls, const std::filesystem::path& file, std::vector<std::vector<std::string>> rows)
{
    controls.SetPaneText(control::kStatusBar, control::kDownloadPane, TableStartText());
    auto shared = std::make_shared<const std::vector<std::vector<std::string>>>(std::move(rows));
    const bool queued = RunInOrder([kind, file, shared, &controls] {
        const bool written = WriteResumeTable(kind, file, *shared);
        controls.SetPaneText(control::kStatusBar, control::kDownloadPane,
            written ? TableDoneText(static_cast<int>(shared->size())) : TableFailedText());
    });
    if (!queued)
        controls.SetPaneText(control::kStatusBar, control::kDownloadPane, TableFailedText());
}

} // namespace quillmarsh
