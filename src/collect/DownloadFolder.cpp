#include "collect/DownloadFolder.h"

#include "base/SystemFiles.h"
#include "collect/ExportJobs.h"
#include "collect/RepeatKey.h"
#include "collect/ResumeExport.h"
#include "text/NameCase.h"
#include "text/NativePath.h"
#include "text/TextEncoding.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <system_error>

namespace quillmarsh {

namespace {

// The longest file taken for a resume; a larger one is something else (and its name is taken).
constexpr std::size_t kMostResumeBytes = std::size_t {1} << 20;

// Reads the first kMostResumeBytes + 1 bytes of the file `path` into `bytes`, in one try.
ReadOutcome ReadHead(const std::filesystem::path& path, std::string& bytes)
{
    return ReadFileStart(path, kMostResumeBytes + 1, bytes);
}

// Reads every entry of `folder` once: `onName` hears each entry's name (files and folders alike),
// `onResume` each `.txt` file (any case) that reads as a resume of the kind. A file that another
// program holds for a moment is read again after the others, with growing waits (HeldWaits) for
// all such files together, so that a folder of many costs no more waiting than one of one;
// `onHeld` hears each that is held still after them.
template <typename OnName, typename OnResume, typename OnHeld>
void ReadFolder(ResumeKind kind, const std::filesystem::path& folder, OnName onName, OnResume onResume, OnHeld onHeld)
{
    std::string bytes;
    struct Held {
        std::filesystem::path name;
        std::u16string blind;
    };
    std::vector<Held> held;
    // Reads the file `name` once: false when it is held.
    auto readFile = [&](const std::filesystem::path& name, const std::u16string& blind) {
        const ReadOutcome outcome = ReadHead(folder / name, bytes);
        if (outcome == ReadOutcome::Held)
            return false;
        if (outcome != ReadOutcome::Read || bytes.size() > kMostResumeBytes)
            return true;
        const std::optional<ResumeFile> resume = ReadResumeFile(kind, bytes);
        if (resume)
            onResume(name, blind, *resume, std::string_view(bytes));
        return true;
    };
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::filesystem::path name = entry->path().filename();
        std::u16string blind = CaseBlindName(Utf16FromPath(name));
        onName(name, blind);
        std::error_code typeError;
        if (!blind.ends_with(u".TXT") || !entry->is_regular_file(typeError))
            continue;
        if (!readFile(name, blind))
            held.push_back({name, std::move(blind)});
    }
    for (HeldWaits waits; !held.empty() && waits.Next();)
        std::erase_if(held, [&](const Held& file) { return readFile(file.name, file.blind); });
    for (const Held& file : held)
        onHeld(file.name, file.blind);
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
        },
        [&read](const std::filesystem::path&, const std::u16string& blind) {
            // "STEM.TXT" or "STEM (N).TXT"
            std::u16string_view stem(blind);
            stem.remove_suffix(4);
            if (stem.ends_with(u')')) {
                const std::size_t open = stem.rfind(u" (");
                const bool number = open != std::u16string_view::npos && open + 3 < stem.size()
                    && std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(open) + 2, stem.end() - 1,
                        [](char16_t u) { return u >= u'0' && u <= u'9'; });
                if (number)
                    read.heldStems_.emplace(stem.substr(0, open));
            }
            read.heldStems_.emplace(stem);
        });
    return read;
}

const DownloadFolder::File* DownloadFolder::Holding(const std::string& key) const
{
    const auto at = byKey_.find(key);
    return at == byKey_.end() ? nullptr : &files_[at->second];
}

bool DownloadFolder::MayBeHeldThere(std::string_view stem) const
{
    return !heldStems_.empty() && heldStems_.contains(CaseBlindName(Utf16FromUtf8(stem)));
}

DownloadFolder::Now DownloadFolder::Recheck(
    ResumeKind kind, const std::filesystem::path& path, const File& file, const std::string& key) const
{
    thread_local std::string bytes;
    ReadOutcome read;
    for (HeldWaits waits; (read = ReadHead(path, bytes)) == ReadOutcome::Held && waits.Next();) { }
    if (read == ReadOutcome::Held)
        return Now::InUse;
    if (read != ReadOutcome::Read) {
        // Gone, or there and closed to reading (its rights, a link to nothing).
        std::error_code error;
        const bool gone = std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found;
        return gone ? Now::Elsewhere : Now::Unreadable;
    }
    const std::size_t size = bytes.size();
    if (size == file.size && std::hash<std::string_view> {}(bytes) == file.hash)
        return Now::AsRead;
    const std::optional<ResumeFile> resume
        = size > kMostResumeBytes ? std::nullopt : ReadResumeFile(kind, std::string_view(bytes));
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
        },
        [](const std::filesystem::path&, const std::u16string&) {});
    return keys;
}

} // namespace quillmarsh
