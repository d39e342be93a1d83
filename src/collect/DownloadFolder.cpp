#include "collect/DownloadFolder.h"

#include "collect/ExportJobs.h"
#include "collect/RepeatKey.h"
#include "collect/ResumeExport.h"
#include "text/NameCase.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <system_error>

namespace quillmarsh {

namespace {

// The longest file taken for a resume; a larger one is something else (and its name is taken).
constexpr std::size_t kMostResumeBytes = std::size_t {1} << 20;

// Reads the first kMostResumeBytes + 1 bytes of the file `path` into `bytes`; their count, nothing
// when the file cannot be opened.
std::optional<std::size_t> ReadHead(const std::filesystem::path& path, std::string& bytes)
{
    bytes.resize(kMostResumeBytes + 1);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<std::size_t>(in.gcount());
}

// Reads every entry of `folder` once: `onName` hears each entry's name (files and folders alike),
// `onResume` each `.txt` file (any case) that reads as a resume of the kind.
template <typename OnName, typename OnResume>
void ReadFolder(ResumeKind kind, const std::filesystem::path& folder, OnName onName, OnResume onResume)
{
    std::string bytes;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::filesystem::path name = entry->path().filename();
        const std::u16string blind = CaseBlindName(Utf16FromPath(name));
        onName(name, blind);
        std::error_code typeError;
        if (!blind.ends_with(u".TXT") || !entry->is_regular_file(typeError))
            continue;
        const std::size_t size = ReadHead(entry->path(), bytes).value_or(0);
        if (size > kMostResumeBytes)
            continue;
        const std::string_view read(bytes.data(), size);
        const std::optional<ResumeFile> resume = ReadResumeFile(kind, read);
        if (resume)
            onResume(name, blind, *resume, read);
    }
}

// The keys a resume read from a file goes by (RepeatKeyOf over the kind's list columns). Its
// cells are the kind's fields, as ReadResumeFile gives them: a placeholder column that read "暂无"
// is empty there, which is what the list held for it, unless the site gave "暂无" itself; a key
// made of cells is given both ways then.
std::vector<std::string> FileKeys(ResumeKind kind, const std::vector<std::string>& cells, std::uint32_t noneShown)
{
    static const std::string none = GbkFromUtf8("暂无");
    std::vector<std::string> keys;
    // Every way of reading the placeholder columns that showed "暂无": empty, or the site's own.
    for (std::uint32_t shown = noneShown;; shown = (shown - 1) & noneShown) {
        std::string key = RepeatKeyOf(kind, [&cells, shown](int column) {
            const std::size_t field = static_cast<std::size_t>(column - kFirstFieldColumn);
            if (field >= cells.size())
                return std::string();
            return (shown >> field & 1) != 0 ? none : cells[field];
        });
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(std::move(key));
        if (shown == 0 || keys.back().starts_with('L')) // a link alone makes the key: one way
            break;
    }
    return keys;
}

} // namespace

void FreeNames::Take(std::u16string blind) { taken_.insert(std::move(blind)); }

std::string FreeNames::Next(std::string_view stem)
{
    const std::u16string blind = CaseBlindName(Utf16FromUtf8(stem));
    if (taken_.insert(blind + u".TXT").second)
        return std::string(stem) + ".txt";
    int& k = nextSuffix_.try_emplace(blind, 2).first->second;
    for (;; ++k) {
        const std::string suffix = " (" + std::to_string(k) + ")";
        if (taken_.insert(blind + Utf16FromUtf8(suffix) + u".TXT").second) {
            ++k;
            return std::string(stem) + suffix + ".txt";
        }
    }
}

std::string FileStem(std::string_view name)
{
    std::string stem = SafeNameComponent(name);
    if (stem.empty())
        stem.push_back('_'); // a row without a name still gets a file
    return stem;
}

DownloadFolder DownloadFolder::Read(ResumeKind kind, const std::filesystem::path& folder)
{
    DownloadFolder read;
    ReadFolder(
        kind, folder,
        [&read](const std::filesystem::path& name, const std::u16string& blind) {
            read.names_.Take(blind);
            const std::string text = Utf8FromPath(name);
            if (text.starts_with(kWritingPrefix) && text.ends_with(kWritingSuffix))
                read.leftovers_.push_back(name);
        },
        [&](const std::filesystem::path& name, const std::u16string& blind, const ResumeFile& resume,
            std::string_view bytes) {
            const std::size_t index = read.files_.size();
            read.files_.push_back({name, resume.exact, bytes.size(), std::hash<std::string_view> {}(bytes)});
            for (std::string& key : FileKeys(kind, resume.cells, resume.noneShown)) {
                auto [at, added] = read.byKey_.try_emplace(std::move(key), index);
                if (added)
                    continue;
                // Two files of one resume (two programs wrote it new at once, or the user copied
                // it): the one a download wrote, then the first name, whatever order the folder
                // lists them in.
                const File& held = read.files_[at->second];
                if (resume.exact != held.exact ? resume.exact : blind < CaseBlindName(Utf16FromPath(held.name)))
                    at->second = index;
            }
        });
    return read;
}

const DownloadFolder::File* DownloadFolder::Holding(const std::string& key) const
{
    const auto at = byKey_.find(key);
    return at == byKey_.end() ? nullptr : &files_[at->second];
}

DownloadFolder::Now DownloadFolder::Recheck(
    ResumeKind kind, const std::filesystem::path& folder, const File& file, const std::string& key) const
{
    thread_local std::string bytes;
    const std::optional<std::size_t> read = ReadHead(folder / file.name, bytes);
    if (!read) {
        // Gone, or there and closed to reading (another program holds it so, or its rights).
        std::error_code error;
        const bool gone = std::filesystem::symlink_status(folder / file.name, error).type()
            == std::filesystem::file_type::not_found;
        return gone ? Now::Elsewhere : Now::Unreadable;
    }
    const std::size_t size = *read;
    const std::string_view now(bytes.data(), size);
    if (size == file.size && std::hash<std::string_view> {}(now) == file.hash)
        return Now::AsRead;
    const std::optional<ResumeFile> resume
        = size > kMostResumeBytes ? std::nullopt : ReadResumeFile(kind, std::string_view(bytes.data(), size));
    if (!resume)
        return Now::Elsewhere; // no resume of the kind
    const std::vector<std::string> keys = FileKeys(kind, resume->cells, resume->noneShown);
    return std::find(keys.begin(), keys.end(), key) != keys.end() ? Now::Edited : Now::Elsewhere;
}

std::unordered_set<std::string> DownloadedKeys(ResumeKind kind, const std::filesystem::path& folder)
{
    std::unordered_set<std::string> keys;
    ReadFolder(
        kind, folder, [](const std::filesystem::path&, const std::u16string&) {},
        [&keys, kind](const std::filesystem::path&, const std::u16string&, const ResumeFile& resume, std::string_view) {
            for (std::string& key : FileKeys(kind, resume.cells, resume.noneShown))
                keys.insert(std::move(key));
        });
    return keys;
}

} // namespace quillmarsh
