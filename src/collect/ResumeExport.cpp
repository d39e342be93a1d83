#include "collect/ResumeExport.h"

#include "base/SystemFiles.h"
#include "collect/Controls.h"
#include "collect/DownloadFolder.h"
#include "collect/ExportJobs.h"
#include "collect/RepeatKey.h"
#include "collect/WritingPlace.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"

#include <memory>
#include <system_error>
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

const std::string& NoneText()
{
    static const std::string none = GbkFromUtf8("暂无");
    return none;
}

// The labelled lines of a resume whose field i (from column kFirstFieldColumn) is cellAt(i), for
// the first `count` fields; the others are empty.
template <typename CellAt> std::string FileContent(ResumeKind kind, std::size_t count, CellAt cellAt)
{
    const std::vector<std::string>& labels = LabelsOf(kind);
    const auto columns = Traits(kind).columns.subspan(kFirstFieldColumn);
    std::string content;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        std::string_view value = i < count ? cellAt(i) : std::string_view();
        if (value.empty() && columns[i].placeholder)
            value = NoneText();
        content += labels[i];
        content.append(value);
        content += "\r\n";
    }
    return content;
}

// Puts the finished file `temporary` in `folder` under the first name free for `stem`: a name that
// another program took since the folder was read stays taken, and the next is tried.
bool PlaceNewFile(const std::filesystem::path& folder, const std::filesystem::path& temporary, std::string_view stem,
    FreeNames& names)
{
    constexpr int kMostTries = 1000;
    for (int tries = 0; tries < kMostTries; ++tries) {
        const MoveResult moved = MoveToFreeName(temporary, folder / PathFromUtf8(names.Next(stem)));
        if (moved == MoveResult::Moved)
            return true;
        if (moved == MoveResult::Failed)
            break;
    }
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
}

// The repeat key of row `row` (cells from column kFirstFieldColumn).
std::string RowKey(ResumeKind kind, const ListRows& rows, std::size_t row)
{
    return RepeatKeyOf(kind, [&rows, row](int column) {
        const std::size_t field = static_cast<std::size_t>(column - kFirstFieldColumn);
        return std::string(field < rows.Columns() ? rows.Cell(row, field) : std::string_view());
    });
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

std::string ResumeFileContent(ResumeKind kind, const ListRows& rows, std::size_t row)
{
    return FileContent(kind, rows.Columns(), [&rows, row](std::size_t i) { return rows.Cell(row, i); });
}

std::string ResumeFileContent(ResumeKind kind, const std::vector<std::string>& cells)
{
    return FileContent(kind, cells.size(), [&cells](std::size_t i) { return std::string_view(cells[i]); });
}

std::optional<ResumeFile> ReadResumeFile(ResumeKind kind, std::string_view bytes)
{
    const std::vector<std::string>& labels = LabelsOf(kind);
    ResumeFile file;
    file.cells.resize(labels.size());
    std::size_t next = 0;
    for (std::size_t at = 0; at < bytes.size() && next < labels.size();) {
        const std::size_t end = bytes.find('\n', at);
        std::string_view line = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, labels[next].size()) == labels[next]) {
            file.cells[next] = line.substr(labels[next].size());
            ++next;
        }
        at = end == std::string_view::npos ? bytes.size() : end + 1;
    }
    if (next < labels.size())
        return std::nullopt;
    const auto columns = Traits(kind).columns.subspan(kFirstFieldColumn);
    bool unfilledEmpty = true;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].placeholder && file.cells[i] == NoneText()) {
            file.cells[i].clear();
            file.noneShown |= std::uint32_t {1} << i;
        }
        if (!columns[i].fromSite && !file.cells[i].empty())
            unfilledEmpty = false; // typed in by hand: no listing fills it
    }
    file.exact = unfilledEmpty && ResumeFileContent(kind, file.cells) == bytes;
    return file;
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

std::string ExportDoneText(const ExportOutcome& outcome, const std::filesystem::path& folder, bool elsewhere)
{
    std::string text = ExportDoneText(outcome.written, outcome.failed, folder, elsewhere);
    if (outcome.refused > 0)
        text += GbkFromUtf8("(其中") + std::to_string(outcome.refused) + GbkFromUtf8("份的原文件只读或无权修改)");
    if (outcome.inUse > 0)
        text += GbkFromUtf8("(其中") + std::to_string(outcome.inUse) + GbkFromUtf8("份的文件正被其他程序使用)");
    if (outcome.already > 0)
        text += GbkFromUtf8("(新简历") + std::to_string(outcome.fresh) + GbkFromUtf8("份)");
    return text;
}

std::string ExportNowhereText(ResumeKind kind, const ExportPlaces& places)
{
    return GbkFromUtf8("   下载简历失败：") + NeitherPlaceText(kind, places);
}

ExportOutcome WriteResumeFiles(ResumeKind kind, const std::filesystem::path& folder, const ListRows& rows)
{
    DownloadFolder known = DownloadFolder::Read(kind, folder);
    return WriteResumeFiles(kind, folder, rows, known);
}

ExportOutcome WriteResumeFiles(
    ResumeKind kind, const std::filesystem::path& folder, const ListRows& rows, DownloadFolder& known)
{
    // One file per resume: a later row of a key already listed writes nothing.
    struct Job {
        std::size_t row;
        const DownloadFolder::File* file; // the folder's file of the resume, if any
    };
    std::vector<Job> jobs;
    jobs.reserve(rows.Rows());
    {
        std::unordered_set<std::string> listed;
        std::unordered_set<const DownloadFolder::File*> claimed; // two keys may name one file
        listed.reserve(rows.Rows());
        for (std::size_t r = 0; r < rows.Rows(); ++r) {
            std::string key = RowKey(kind, rows, r);
            const DownloadFolder::File* file = known.Holding(key);
            if (listed.insert(std::move(key)).second && (!file || claimed.insert(file).second))
                jobs.push_back({r, file});
        }
    }
    ExportOutcome outcome;
    RemoveLeftBehind(folder, known.Leftovers());
    WritingPlace writing(folder);
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        if (FileJobsCancelled()) { // the rest stays unwritten
            outcome.failed += static_cast<int>(jobs.size() - j);
            break;
        }
        const Job& job = jobs[j];
        if (job.file && !job.file->exact) { // edited by hand: the user's copy stays as it is
            ++outcome.already;
            ++outcome.written;
            ++outcome.kept;
            continue;
        }
        const std::string stem = FileStem(rows.Columns() == 0 ? std::string_view() : rows.Cell(job.row, 0));
        if (!job.file && known.MayBeHeldThere(stem)) { // the next download, which can read it, tells
            ++outcome.failed;
            ++outcome.inUse;
            continue;
        }
        const std::filesystem::path temporary = writing.NewFile();
        if (!WriteNewFile(temporary, ResumeFileContent(kind, rows, job.row))) {
            outcome.already += job.file ? 1 : 0;
            ++outcome.failed;
            continue;
        }
        std::error_code ignored;
        // The file as the folder was read may have changed since (a large download, a run in the
        // background, an editor saving while the replace waits for another program to let go):
        // it is replaced only while it holds what the reading found, asked right before each try.
        // One edited since is the user's, as one edited before; where it has gone, or now holds
        // another resume, the resume takes a name of its own.
        DownloadFolder::Now now = DownloadFolder::Now::Elsewhere;
        if (job.file) {
            const std::string key = RowKey(kind, rows, job.row);
            const ReplaceOutcome replaced
                = RenameOnto(temporary, folder / job.file->name, [&](const std::filesystem::path& file) {
                      now = known.Recheck(kind, file, *job.file, key);
                      return now == DownloadFolder::Now::AsRead;
                  });
            if (replaced != ReplaceOutcome::Kept) {
                if (replaced != ReplaceOutcome::Replaced)
                    std::filesystem::remove(temporary, ignored);
                ++outcome.already;
                ++(replaced == ReplaceOutcome::Replaced ? outcome.written : outcome.failed);
                outcome.refused += replaced == ReplaceOutcome::Refused ? 1 : 0;
                outcome.inUse += replaced == ReplaceOutcome::InUse ? 1 : 0;
                continue;
            }
        }
        if (now == DownloadFolder::Now::Unreadable || now == DownloadFolder::Now::InUse) {
            std::filesystem::remove(temporary, ignored);
            ++outcome.already;
            ++outcome.failed;
            outcome.inUse += now == DownloadFolder::Now::InUse ? 1 : 0;
        } else if (now != DownloadFolder::Now::Elsewhere) {
            // Edited, or brought up to date by another program in the moment of a swap: as it is.
            std::filesystem::remove(temporary, ignored);
            ++outcome.already;
            ++outcome.written;
            ++outcome.kept;
        } else {
            const bool placed = PlaceNewFile(folder, temporary, stem, known.Names());
            outcome.fresh += placed ? 1 : 0;
            ++(placed ? outcome.written : outcome.failed);
        }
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
            return ExportDoneText(outcome, download->folder, download->elsewhere);
        },
        ExportDoneText(0, rows, download->folder, download->elsewhere));
    // A writer that could not be started wrote nothing; QueueFileJob has said so in the pane.
    if (!queued && done)
        done(ExportOutcome {0, rows});
}

} // namespace quillmarsh
