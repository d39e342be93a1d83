/*
 * Turns a kind's result list into an .xlsx workbook and names the files it goes to. List cells
 * arrive as GBK page text. TableCellText converts each one to UTF-8, strips tags and decodes
 * character references, and WriteWorkbook uses that text both to measure column widths and to fill
 * cells. WriteResumeTable writes into the file that TableAsideFile names and renames it onto the
 * target only when the workbook closed without error. StartTableExport runs that on the file-job
 * thread and turns the outcome into a GBK status text for the download pane.
 */
#include "collect/ResumeTable.h"

#include "base/Owned.h"
#include "base/SystemFiles.h"
#include "collect/Controls.h"
#include "collect/ExportJobs.h"
#include "collect/ExportPlace.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace quillmarsh {

namespace {

// A workbook that is not complete is freed without being written; a complete one is closed
// (written) explicitly.
using Workbook = Owned<lxw_workbook, lxw_workbook_free>;

// Excel holds at most this many characters in a cell; a longer text is cut there.
constexpr std::size_t kMaxCellCharacters = 32767;
// Widths in Excel's character units: the rows looked at to fit a column, and the bounds.
constexpr std::size_t kRowsToMeasure = 500;
constexpr double kMinWidth = 6;
constexpr double kMaxWidth = 60;

// Folds case only for ASCII A to Z: each upper-case letter of `text` is lowered by adding 32
// before the compare, so `lowerPrefix` must already be lower case. A text shorter than the prefix
// never matches.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        const char16_t u = text[i] >= u'A' && text[i] <= u'Z' ? static_cast<char16_t>(text[i] + 32) : text[i];
        if (u != lowerPrefix[i])
            return false;
    }
    return true;
}

bool IsAsciiLetter(char16_t u) { return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'); }

// The markup of a page's text as a reader sees it: a <br> tag becomes a line break, any other tag
// goes. A "<" that starts no tag ("a < b", or one never closed) stays.
std::u16string WithoutTags(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::u16string_view rest = text.substr(i);
        // A tag starts only at a '<' followed by a letter, by '!' (comments, doctype) or by '/'
        // and a letter, so in "a < b" or "<3" the '<' is copied as text.
        const bool startsTag = rest.size() > 1 && rest[0] == u'<'
            && (IsAsciiLetter(rest[1]) || rest[1] == u'!'
                || (rest[1] == u'/' && rest.size() > 2 && IsAsciiLetter(rest[2])));
        // A '<' that would start a tag but has no '>' after it is kept, and the loop goes on
        // copying character by character.
        const std::size_t close = startsTag ? rest.find(u'>') : std::u16string_view::npos;
        if (close == std::u16string_view::npos) {
            out += text[i];
            continue;
        }
        const std::u16string_view tag = rest.substr(1, close - 1);
        const auto endsName = [](char16_t u) { return u == u'/' || u == u' ' || (u >= u'\t' && u <= u'\r'); };
        // Only the name br counts, ended by the tag's end, a '/', a space or a control from tab to
        // CR. So "<br>", "<BR/>" and "<br class=x>" give a line break, while "<bread>" and "</br>"
        // give nothing.
        if (StartsWithNoCase(tag, u"br") && (tag.size() == 2 || endsName(tag[2])))
            out += u'\n';
        // Jumps to the '>', and the loop's ++i steps past it.
        i += close;
    }
    return out;
}

// The character a reference names, or none (0) for one that names no character.
char32_t ReferencedCharacter(std::u16string_view name)
{
    static constexpr std::pair<std::u16string_view, char32_t> kNamed[]
        = {{u"nbsp", 0xA0}, {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
    for (const auto& [n, c] : kNamed)
        if (name == n)
            return c;
    // Numeric forms start with '#', hex ones with "#x" or "#X": "&#65;" and "&#x41;" both give
    // 'A'.
    if (name.size() < 2 || name[0] != u'#')
        return 0;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    const std::u16string_view digits = name.substr(hex ? 2 : 1);
    // At most eight digits: 99999999 and 0xFFFFFFFF both fit in char32_t, so the sum below cannot
    // wrap before the range check.
    if (digits.empty() || digits.size() > 8)
        return 0;
    char32_t code = 0;
    for (char16_t d : digits) {
        int value = -1;
        if (d >= u'0' && d <= u'9')
            value = d - u'0';
        else if (hex && d >= u'a' && d <= u'f')
            value = d - u'a' + 10;
        else if (hex && d >= u'A' && d <= u'F')
            value = d - u'A' + 10;
        if (value < 0)
            return 0;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(value);
    }
    // Zero, code points above U+10FFFF and surrogate values name no character, so 0 is returned
    // and the reference stays as written.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return code;
}

// Character references decoded once, left to right; one that names no character stays as written.
std::u16string WithReferencesDecoded(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A reference runs from '&' to the next ';' and its name may take at most 11 units (end -
        // i <= 12), which still fits "#x" and eight hex digits. A longer stretch is copied as
        // text.
        const std::size_t end = text[i] == u'&' ? text.find(u';', i + 1) : std::u16string_view::npos;
        const char32_t code = end == std::u16string_view::npos || end - i > 12
            ? 0
            : ReferencedCharacter(text.substr(i + 1, end - i - 1));
        if (code == 0) {
            out += text[i];
            continue;
        }
        // Code points above U+FFFF become a surrogate pair: U+1F600 gives 0xD800 + (0xF600 >> 10)
        // = 0xD83D, then 0xDC00 + (0xF600 & 0x3FF) = 0xDE00.
        if (code < 0x10000) {
            out += static_cast<char16_t>(code);
        } else {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        // Going on after the ';' decodes each reference once: "&amp;lt;" gives "&lt;", not '<'.
        i = end;
    }
    return out;
}

// How wide a text shows, in Excel's character units: East Asian characters take two.
double DisplayWidth(std::string_view utf8)
{
    double width = 0;
    // Counts each character by its lead byte, and continuation bytes (10xxxxxx) add nothing. ASCII
    // and two-byte sequences add 1, three- and four-byte sequences (CJK among them) add 2, so "张a"
    // measures 3.
    for (unsigned char c : utf8) {
        if (c < 0x80)
            width += 1;
        else if ((c & 0xC0) != 0x80)
            width += c >= 0xE0 ? 2 : 1;
    }
    return width;
}

// True only when the whole text is a decimal integer, sign allowed: "12" gives 12, while "", "12a"
// or " 12" fail and the cell is written as text.
bool IsSerialNumber(std::string_view text, double& value)
{
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return false;
    value = static_cast<double>(n);
    return true;
}

bool WriteWorkbook(ResumeKind kind, const std::string& path, const ListRows& rows)
{
    // Skips the hidden first column, so sheet column 0 is 序号 and column c of `rows` matches sheet
    // column c.
    const auto columns = Traits(kind).columns.subspan(kSerialColumn);
    const auto count = static_cast<lxw_col_t>(columns.size());
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    Workbook workbook(workbook_new_opt(path.c_str(), &options));
    if (!workbook)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), nullptr);
    lxw_format* bold = workbook_add_format(workbook.get());
    lxw_format* wrapped = workbook_add_format(workbook.get()); // cells with line breaks
    if (!sheet || !bold || !wrapped)
        return false;
    format_set_bold(bold);
    format_set_text_wrap(wrapped);

    // Each column gets the widest of its title and its first 500 cells, plus 2, held between 6 and
    // 60. For example, 序号 (width 4) over serials of up to three digits gets 6.
    std::vector<double> widths(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c)
        widths[c] = DisplayWidth(columns[c].title);
    for (std::size_t r = 0; r < rows.Rows() && r < kRowsToMeasure; ++r)
        for (std::size_t c = 0; c < columns.size() && c < rows.Columns(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(TableCellText(rows.Cell(r, c))));
    for (lxw_col_t c = 0; c < count; ++c)
        if (worksheet_set_column(sheet, c, c, std::clamp(widths[c] + 2, kMinWidth, kMaxWidth), nullptr) != LXW_NO_ERROR)
            return false;
    worksheet_freeze_panes(sheet, 1, 0);
    // The filter spans the header row and every data row; data starts at sheet row 1, so
    // rows.Rows() is the last row.
    if (worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows.Rows()), count - 1) != LXW_NO_ERROR)
        return false;

    for (lxw_col_t c = 0; c < count; ++c)
        if (worksheet_write_string(sheet, 0, c, std::string(columns[c].title).c_str(), bold) != LXW_NO_ERROR)
            return false;
    // In constant_memory mode a row is flushed once a later one is begun, so rows go out in
    // ascending order after the header, and all column setup comes before them.
    for (std::size_t r = 0; r < rows.Rows(); ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (lxw_col_t c = 0; c < count; ++c) {
            // Columns beyond those `rows` holds read as empty, and empty cells are not written at
            // all.
            const std::string_view cell = c < rows.Columns() ? rows.Cell(r, c) : std::string_view();
            double number = 0;
            lxw_error error = LXW_NO_ERROR;
            if (c == 0 && IsSerialNumber(cell, number)) {
                error = worksheet_write_number(sheet, row, c, number, nullptr);
            } else if (!cell.empty()) {
                const std::string text = TableCellText(cell);
                error = worksheet_write_string(
                    sheet, row, c, text.c_str(), text.find('\n') == std::string::npos ? nullptr : wrapped);
            }
            if (error != LXW_NO_ERROR)
                return false;
        }
    }
    // release() hands the workbook to workbook_close, which writes the file and frees it. Every
    // earlier return leaves the Owned to free it unwritten.
    return workbook_close(workbook.release()) == LXW_NO_ERROR;
}

} // namespace

std::string TableCellText(std::string_view gbk)
{
    // Tags are removed before references are decoded, so an encoded "&lt;br&gt;" ends as the
    // literal text "<br>" rather than a line break.
    std::u16string units = WithReferencesDecoded(WithoutTags(GbkToUtf16(gbk)));
    if (units.size() > kMaxCellCharacters) {
        std::size_t cut = kMaxCellCharacters;
        // When the last kept unit is a high surrogate, the cut moves back one, leaving 32766
        // units.
        if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF)
            --cut; // never half a surrogate pair
        units.resize(cut);
    }
    return Utf8FromUtf16(units);
}

std::filesystem::path TableAsideFile(const std::filesystem::path& file)
{
    // "CON.xlsx.part-1" would be the device CON on Windows: such a name gets a "_" in front.
    std::u16string name = Utf16FromPath(file.filename()) + Utf16FromUtf8(".part-" + std::to_string(::getpid()));
    // The process number keeps two running copies from sharing one aside file: "a.xlsx" becomes
    // "a.xlsx.part-1234".
    if (IsDeviceName(name))
        name.insert(0, 1, u'_');
    return file.parent_path() / PathFromUtf16(name);
}

TableOutcome WriteResumeTable(ResumeKind kind, const std::filesystem::path& file, const ListRows& rows)
{
    const std::filesystem::path aside = TableAsideFile(file);
    std::error_code error;
    bool written = false;
    try {
        // A bad_alloc removes the partly written aside file before passing on. Every outcome other
        // than Replaced also removes it below, so only the target name ever keeps a workbook.
        written = WriteWorkbook(kind, Utf8FromPath(aside), rows);
    } catch (const std::bad_alloc&) {
        std::filesystem::remove(aside, error);
        throw;
    }
    // Nothing is renamed unless the workbook closed without error, so a file already at `file`
    // stays as it was.
    const ReplaceOutcome replaced = written ? RenameOnto(aside, file) : ReplaceOutcome::Failed;
    if (replaced == ReplaceOutcome::Replaced)
        return TableOutcome::Written;
    std::filesystem::remove(aside, error);
    return replaced == ReplaceOutcome::InUse ? TableOutcome::InUse : TableOutcome::Failed;
}

std::filesystem::path SafeTableFile(const std::filesystem::path& chosen)
{
    static constexpr std::u16string_view kSuffix = u".xlsx";
    std::u16string name = Utf16FromPath(chosen.filename());
    std::u16string suffix(kSuffix);
    // The last five units are compared with ".xlsx" ignoring ASCII case. A name shorter than that
    // gets stemSize 0, is compared whole and never matches. "data.csv" keeps ".csv" in its stem
    // and gets ".xlsx" appended.
    const std::size_t stemSize = name.size() >= kSuffix.size() ? name.size() - kSuffix.size() : 0;
    if (StartsWithNoCase(std::u16string_view(name).substr(stemSize), kSuffix)) {
        suffix = name.substr(stemSize); // as it was typed, ".XLSX" too
        name.erase(stemSize);
    }
    std::string stem = SafeFileName(name);
    // An empty stem becomes "_", so the name is never the suffix alone.
    if (stem.empty())
        stem.push_back('_');
    return chosen.parent_path() / PathFromUtf16(Utf16FromUtf8(stem) + suffix);
}

std::filesystem::path ProposedTableFile(ResumeKind kind, const std::filesystem::path& baseDir, std::string_view keyword)
{
    std::string name = SafeNameComponent(keyword);
    // An empty keyword, or one that SafeNameComponent empties, names the file after the tab
    // caption, for example 全职简历.xlsx.
    if (name.empty())
        name = Traits(kind).tabCaption;
    return baseDir / PathFromUtf8(Traits(kind).exportFolder) / PathFromUtf8(name + ".xlsx");
}

std::string TableStartText() { return GbkFromUtf8("   正在导出表格..."); }

std::string TableDoneText(int rows)
{
    // The count is ASCII digits, which read the same in GBK, so it joins the converted texts
    // unchanged.
    return GbkFromUtf8("   表格已导出,共") + std::to_string(rows) + GbkFromUtf8("份简历！");
}

std::string TableFailedText(const std::filesystem::path& folder)
{
    return GbkFromUtf8("   表格导出失败,未能保存到") + FolderText(folder) + GbkFromUtf8("！");
}

std::string TableInUseText(const std::filesystem::path& file)
{
    return GbkFromUtf8("   表格导出失败,文件正被其他程序使用：") + FolderText(file) + GbkFromUtf8("！");
}

std::string TableElsewhereText(ResumeKind kind, const ExportPlaces& places)
{
    return GbkFromUtf8("   请另选文件夹保存表格：") + NeitherPlaceText(kind, places);
}

std::string TableNowhereText(ResumeKind kind, const ExportPlaces& places)
{
    return GbkFromUtf8("   表格导出失败：") + NeitherPlaceText(kind, places);
}

void StartTableExport(ResumeKind kind, Controls& controls, const std::filesystem::path& file, ListRows rows,
    const ExportPlaces& places, std::function<void(bool written)> done)
{
    // The rows move into a shared_ptr, so copies of the job lambda, which std::function requires
    // to be copyable, copy a pointer rather than every cell.
    auto shared = std::make_shared<const ListRows>(std::move(rows));
    // Why a table could not be written, as the pane says it.
    auto failure = [kind, file, places](TableOutcome outcome) {
        if (outcome == TableOutcome::InUse)
            return TableInUseText(file);
        const std::filesystem::path top = PathFromUtf8(Traits(kind).exportFolder);
        // A file under either place's top folder (the program's, or the one under documents) was
        // meant for an export place. When ChooseExportBase then finds no place that takes files,
        // the text names both places rather than one folder.
        const bool meantForAPlace = IsInsideFolder(file, places.programDir / top)
            || (!places.documentsDir.empty()
                && IsInsideFolder(file, places.documentsDir / PathFromUtf8(kDocumentsFolder) / top));
        if (meantForAPlace && !ChooseExportBase(kind, places).takesFiles)
            return TableNowhereText(kind, places);
        return TableFailedText(file.parent_path());
    };
    const bool queued = QueueFileJob(
        controls, TableStartText(),
        [kind, file, shared, done, failure] {
            const TableOutcome outcome = WriteResumeTable(kind, file, *shared);
            // `done` hears the outcome on the job thread before the status text goes back to
            // QueueFileJob.
            if (done)
                done(outcome == TableOutcome::Written);
            return outcome == TableOutcome::Written ? TableDoneText(static_cast<int>(shared->Rows()))
                                                    : failure(outcome);
        },
        TableFailedText(file.parent_path()));
    // When the job could not be queued, nothing will run it, so `done` is told false here.
    if (!queued && done)
        done(false);
}

} // namespace quillmarsh
