#include "collect/ResumeExport.h"

#include "collect/Controls.h"
#include "collect/ExportJobs.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"

#include <fstream>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace quillmarsh {

namespace {

// The labels of a kind's files, one per column from the first field on: the column's title and a
// full-width colon, in GBK.
const std::vector<std::string>& LabelsOf(ResumeKind kind)
{
    auto make = [](ResumeKind k) {
        std::vector<std::string> labels;
        for (const Column& column : Traits(k).columns.subspan(kFirstFieldColumn))
            labels.push_back(GbkFromUtf8(std::string(column.title) + "："));
        return labels;
    };
    static const std::vector<std::string> labels[] = {make(kKinds[0]), make(kKinds[1])};
    return labels[KindIndex(kind)];
}

// Creates or truncates the file and writes all of `content`; false when any step fails, and then
// nothing is left under that name: a cut-off resume reads as a whole one.
bool WriteWholeFile(const std::filesystem::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close(); // a full disk may only show when the file is closed
    if (!out.fail())
        return true;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return false;
}

} // namespace

std::filesystem::path ExportFolder(ResumeKind kind, const std::filesystem::path& baseDir, std::string_view keyword)
{
    std::filesystem::path folder = baseDir / PathFromUtf8(Traits(kind).exportFolder);
    std::string component = SafeNameComponent(keyword);
    if (!component.empty())
        folder /= PathFromUtf8(component);
    return folder;
}

std::vector<std::string> UniqueFileNames(const std::vector<std::string>& stems)
{
    std::unordered_set<std::string> used;
    // The next suffix to try per stem: every lower one is taken already. A large collection lists
    // thousands of 王女士, and trying each suffix from (2) again would grow with the square.
    std::unordered_map<std::string, int> nextSuffix;
    std::vector<std::string> names;
    names.reserve(stems.size());
    used.reserve(stems.size());
    for (const std::string& raw : stems) {
        std::string stem = SafeNameComponent(raw);
        if (stem.empty())
            stem.push_back('_'); // a row without a name still gets a file
        std::string name = stem;
        if (used.count(name) != 0) {
            int& k = nextSuffix.try_emplace(stem, 2).first->second;
            do
                name = stem + " (" + std::to_string(k++) + ")";
            while (used.count(name) != 0);
        }
        used.insert(name);
        names.push_back(name + ".txt");
    }
    return names;
}

std::string ResumeFileContent(ResumeKind kind, const ListRows& rows, std::size_t row)
{
    static const std::string kNone = GbkFromUtf8("暂无");
    const std::vector<std::string>& labels = LabelsOf(kind);
    const auto columns = Traits(kind).columns.subspan(kFirstFieldColumn);
    std::string content;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        std::string_view value = i < rows.Columns() ? rows.Cell(row, i) : std::string_view();
        if (value.empty() && columns[i].placeholder)
            value = kNone;
        content += labels[i];
        content.append(value);
        content += "\r\n";
    }
    return content;
}

std::string ExportStartText(const std::filesystem::path& elsewhere)
{
    std::string text = GbkFromUtf8("   正在下载简历,请稍等...");
    if (!elsewhere.empty())
        text += GbkFromUtf8("保存到") + FolderText(elsewhere);
    return text;
}

std::string ExportDoneText(int written, int failed, const std::filesystem::path& folder, bool elsewhere)
{
    std::string text = GbkFromUtf8("   下载简历完成,共下载了") + std::to_string(written);
    if (failed == 0) {
        text += GbkFromUtf8("份简历！");
        if (elsewhere)
            text += GbkFromUtf8("保存在") + FolderText(folder);
        return text;
    }
    text += GbkFromUtf8("份简历,") + std::to_string(failed);
    if (folder.empty())
        return text + GbkFromUtf8("份未能保存！");
    return text + GbkFromUtf8("份未能保存到") + FolderText(folder) + GbkFromUtf8("！");
}

std::string ExportNowhereText(ResumeKind kind, const ExportPlaces& places)
{
    return GbkFromUtf8("   下载简历失败：") + NeitherPlaceText(kind, places);
}

ExportOutcome WriteResumeFiles(ResumeKind kind, const std::filesystem::path& folder, const ListRows& rows)
{
    std::vector<std::string> stems;
    stems.reserve(rows.Rows());
    for (std::size_t r = 0; r < rows.Rows(); ++r) // the stem is the 姓名 cell
        stems.emplace_back(rows.Columns() == 0 ? std::string_view() : rows.Cell(r, 0));
    const std::vector<std::string> names = UniqueFileNames(stems);
    ExportOutcome outcome;
    for (std::size_t r = 0; r < rows.Rows(); ++r) {
        if (FileJobsCancelled()) { // the rest stays unwritten
            outcome.failed += static_cast<int>(rows.Rows() - r);
            break;
        }
        if (WriteWholeFile(folder / PathFromUtf8(names[r]), ResumeFileContent(kind, rows, r)))
            ++outcome.written;
        else
            ++outcome.failed;
    }
    return outcome;
}

void StartExport(
    ResumeKind kind, Controls& controls, const ExportPlaces& places, std::function<void(const ExportOutcome&)> done)
{
    const KindTraits& t = Traits(kind);
    // Everything a download writes is read here, at the press, on the window's thread: the keyword
    // and every row, names and contents together. Whatever happens to the box or the list later
    // (an edit, a new collection clearing it), the files are the list as it stood now.
    struct Download {
        std::filesystem::path folder;
        bool elsewhere;
        ListRows rows;
    };
    const ExportBase base = ChooseExportBase(kind, places);
    auto download = std::make_shared<Download>(Download {ExportFolder(kind, base.dir, controls.Text(t.keywordBox)),
        base.elsewhere, ReadListRows(kind, controls, kFirstFieldColumn)});
    std::error_code ignored; // a folder that cannot be made shows as files that could not be saved
    std::filesystem::create_directories(download->folder, ignored);

    const int rows = static_cast<int>(download->rows.Rows());
    // Where no place takes files, a download that wrote none says so, naming both places.
    const std::string nowhere = base.takesFiles ? std::string() : ExportNowhereText(kind, places);
    const bool queued = QueueFileJob(
        controls, ExportStartText(base.elsewhere ? download->folder : std::filesystem::path()),
        [kind, download, done, nowhere] {
            const ExportOutcome outcome = WriteResumeFiles(kind, download->folder, download->rows);
            if (done)
                done(outcome);
            if (!nowhere.empty() && outcome.written == 0)
                return nowhere;
            return ExportDoneText(outcome.written, outcome.failed, download->folder, download->elsewhere);
        },
        ExportDoneText(0, rows, download->folder, download->elsewhere));
    // A writer that could not be started wrote nothing; QueueFileJob has said so in the pane.
    if (!queued && done)
        done(ExportOutcome {0, rows});
}

} // namespace quillmarsh
