#include "collect/ResumeExport.h"

#include "collect/Controls.h"
#include "support/Worker.h"
#include "text/TextEncoding.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillmarsh {

namespace {

// Longest name component, in UTF-8 bytes, left for a stem: a suffix and ".txt" still fit in the
// 255 bytes that file systems allow.
constexpr std::size_t kMaxStemBytes = 200;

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
    static const std::vector<std::string> fullTime = make(ResumeKind::FullTime);
    static const std::vector<std::string> partTime = make(ResumeKind::PartTime);
    return kind == ResumeKind::FullTime ? fullTime : partTime;
}

// Creates or truncates the file and writes all of `content`; false when any step fails.
bool WriteWholeFile(const std::filesystem::path& path, std::string_view content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    while (ok && !content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            content.remove_prefix(static_cast<std::size_t>(n));
    }
    // A full disk may only show when the file is closed.
    return ::close(fd) == 0 && ok;
}

} // namespace

std::string SafeNameComponent(std::string_view gbk)
{
    std::u16string units = GbkToUtf16(gbk);
    for (char16_t& u : units) {
        bool bad = u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u'<' || u == u'>' || u == u':' || u == u'"'
            || u == u'|' || u == u'?' || u == u'*';
        if (bad)
            u = u'_';
    }
    std::string name = Utf8FromUtf16(units);
    if (name.size() > kMaxStemBytes) {
        std::size_t cut = kMaxStemBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // never split a character
        name.resize(cut);
    }
    if (name == "." || name == "..")
        name.assign(name.size(), '_');
    return name;
}

std::filesystem::path ExportFolder(ResumeKind kind, const std::filesystem::path& programDir, std::string_view keyword)
{
    std::filesystem::path folder = programDir / std::filesystem::path(Traits(kind).exportFolder);
    std::string component = SafeNameComponent(keyword);
    if (!component.empty())
        folder /= component;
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

std::string ResumeFileContent(ResumeKind kind, const std::vector<std::string>& cells)
{
    static const std::string kNone = GbkFromUtf8("暂无");
    const std::vector<std::string>& labels = LabelsOf(kind);
    const auto columns = Traits(kind).columns.subspan(kFirstFieldColumn);
    std::string content;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        std::string_view value = i < cells.size() ? std::string_view(cells[i]) : std::string_view();
        if (value.empty() && columns[i].placeholder)
            value = kNone;
        content += labels[i];
        content.append(value);
        content += "\r\n";
    }
    return content;
}

std::string ExportStartText() { return GbkFromUtf8("   正在下载简历,请稍等..."); }

std::string ExportDoneText(int written, int failed)
{
    std::string text = GbkFromUtf8("   下载简历完成,共下载了") + std::to_string(written);
    if (failed == 0)
        return text + GbkFromUtf8("份简历！");
    return text + GbkFromUtf8("份简历,") + std::to_string(failed) + GbkFromUtf8("份未能保存！");
}

ExportOutcome WriteResumeFiles(
    ResumeKind kind, const std::filesystem::path& folder, const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::string> stems;
    stems.reserve(rows.size());
    for (const auto& cells : rows)
        stems.push_back(cells.empty() ? std::string() : cells[0]); // the stem is the 姓名 cell
    const std::vector<std::string> names = UniqueFileNames(stems);
    ExportOutcome outcome;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (WriteWholeFile(folder / names[r], ResumeFileContent(kind, rows[r])))
            ++outcome.written;
        else
            ++outcome.failed;
    }
    return outcome;
}

std::vector<std::vector<std::string>> ReadListRows(ResumeKind kind, Controls& controls, int firstColumn)
{
    const KindTraits& t = Traits(kind);
    const int count = std::max(controls.RowCount(t.list), 0);
    const int columns = static_cast<int>(t.columns.size());
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        auto& cells = rows[static_cast<std::size_t>(r)];
        cells.reserve(static_cast<std::size_t>(columns - firstColumn));
        for (int c = firstColumn; c < columns; ++c)
            cells.push_back(controls.GetCellText(t.list, r, c));
    }
    return rows;
}

void StartExport(ResumeKind kind, Controls& controls, const std::filesystem::path& programDir)
{
    const KindTraits& t = Traits(kind);
    // Everything a download writes is read here, at the press, on the window's thread: the keyword
    // and every row, names and contents together. Whatever happens to the box or the list later
    // (an edit, a new collection clearing it), the files are the list as it stood now.
    struct Download {
        std::filesystem::path folder;
        std::vector<std::vector<std::string>> rows;
    };
    auto download = std::make_shared<Download>();
    download->folder = ExportFolder(kind, programDir, controls.Text(t.keywordBox));
    std::error_code ignored; // a folder that cannot be made shows as files that could not be saved
    std::filesystem::create_directories(download->folder, ignored);

    download->rows = ReadListRows(kind, controls, kFirstFieldColumn);
    const int rows = static_cast<int>(download->rows.size());

    controls.SetPaneText(control::kStatusBar, control::kDownloadPane, ExportStartText());
    const bool queued = RunInOrder([kind, download, &controls] {
        const ExportOutcome outcome = WriteResumeFiles(kind, download->folder, download->rows);
        controls.SetPaneText(
            control::kStatusBar, control::kDownloadPane, ExportDoneText(outcome.written, outcome.failed));
    });
    if (!queued)
        controls.SetPaneText(control::kStatusBar, control::kDownloadPane, ExportDoneText(0, rows));
}

} // namespace quillmarsh
