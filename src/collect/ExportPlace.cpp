/*
 * Decides where an export's files go and words those folders for the status bar. ChooseExportBase
 * prefers the program's folder and falls back to the program's folder in Documents, using
 * TakesFiles to check that the kind's top folder can be made and that a file can be created in it.
 * IsInsideFolder compares normalized paths one component at a time through SameComponent, which on
 * Windows folds ASCII case and treats both separators alike.
 */
#include "collect/ExportPlace.h"

#include "text/NativePath.h"
#include "text/TextEncoding.h"

#include <atomic>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace quillmarsh {

namespace {

// Whether a file can be created in `folder`, made first when it is missing: a folder that exists
// may still refuse new files (Program Files, a read-only share or mount).
bool TakesFiles(const std::filesystem::path& folder)
{
    // A missing folder is made first; a plain file of that name then fails the is_directory check.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return false;
    // The process id and a per-process counter keep two processes, or two threads, from probing
    // under one name, as in ".quillmarsh-probe-4120-0" and then "-1".
    static std::atomic<unsigned> serial {0};
    const std::filesystem::path probe
        = folder / PathFromUtf8(".quillmarsh-probe-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    bool made = false;
    {
        // The stream is closed at the end of this block, before the probe is removed.
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        made = static_cast<bool>(out);
    }
    if (made)
        std::filesystem::remove(probe, error);
    return made;
}

#ifdef _WIN32
// Only ASCII letters are folded: 'a' becomes 'A', and any other character stays as it is.
wchar_t FoldCase(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }
#endif

bool SameComponent(const std::filesystem::path& a, const std::filesystem::path& b)
{
#ifdef _WIN32
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Any two separators match, so "/" equals "\\" here.
        const bool separators = (x[i] == L'/' || x[i] == L'\\') && (y[i] == L'/' || y[i] == L'\\');
        if (!separators && FoldCase(x[i]) != FoldCase(y[i]))
            return false;
    }
    return true;
#else
    return a == b;
#endif
}

} // namespace

ExportBase ChooseExportBase(ResumeKind kind, const ExportPlaces& places)
{
    const std::filesystem::path top = PathFromUtf8(Traits(kind).exportFolder);
    // TakesFiles runs only when files may go beside the program. Without a Documents folder, the
    // program's folder is reported as taking files even though it was never probed.
    if (places.documentsDir.empty() || (places.besideProgram && TakesFiles(places.programDir / top)))
        return {places.programDir, false, true};
    const std::filesystem::path documents = places.documentsDir / PathFromUtf8(kDocumentsFolder);
    // Documents is returned even when it refuses files; takesFiles then carries false.
    return {documents, true, TakesFiles(documents / top)};
}

std::string NeitherPlaceText(ResumeKind kind, const ExportPlaces& places)
{
    const std::filesystem::path top = PathFromUtf8(Traits(kind).exportFolder);
    return GbkFromUtf8("程序旁的") + FolderText(places.programDir / top) + GbkFromUtf8("和文档中的")
        + FolderText(places.documentsDir / PathFromUtf8(kDocumentsFolder) / top) + GbkFromUtf8("都不能保存文件！");
}

bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    // Normalizing removes "." and "x/.." first, so "/a/x/../b/f" counts as inside "/a/b".
    const std::filesystem::path p = path.lexically_normal();
    const std::filesystem::path f = folder.lexically_normal();
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi) {
        // A trailing separator leaves an empty last component ("/a/b/"), and it must not demand an
        // empty component in `path`.
        if (fi->empty() && std::next(fi) == f.end())
            break; // a trailing separator
        if (pi == p.end() || !SameComponent(*pi, *fi))
            return false;
        ++pi;
    }
    // An empty folder contains nothing. Otherwise every component of `folder` has matched, so
    // "/a/b/c" is inside "/a/b", while "/a/bc" fails at "bc".
    return !f.empty();
}

std::string FolderText(const std::filesystem::path& folder)
{
    std::filesystem::path shown = folder;
    shown.make_preferred();
    return GbkFromUtf8(Utf8FromPath(shown));
}

} // namespace quillmarsh
