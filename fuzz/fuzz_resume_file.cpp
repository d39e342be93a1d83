// A resume file read back from a download folder, on any bytes: the fields it gives write a file
// that reads back to the same fields and the same repeat key, and a file read as exactly what a
// download writes is byte for byte that.
#include "collect/RepeatKey.h"
#include "collect/ResumeExport.h"
#include "collect/ResumeKind.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace quillmarsh;

namespace {

// The key of a resume read from a file, its fields standing for the list's columns from the first
// field on, as the download folder makes it.
std::string KeyOf(ResumeKind kind, const ResumeFile& file)
{
    return RepeatKeyOf(kind, [&file](int column) {
        const std::size_t field = static_cast<std::size_t>(column - kFirstFieldColumn);
        return field < file.cells.size() ? file.cells[field] : std::string();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (ResumeKind kind : kKinds) {
        const std::optional<ResumeFile> file = ReadResumeFile(kind, bytes);
        if (!file)
            continue;
        if (file->cells.size() != Traits(kind).columns.size() - kFirstFieldColumn)
            std::abort();
        const std::string key = KeyOf(kind, *file);
        if (key.empty() || (key.front() != 'L' && key.front() != 'C'))
            std::abort();
        const std::string written = ResumeFileContent(kind, file->cells);
        if (file->exact && written != bytes)
            std::abort();
        const std::optional<ResumeFile> again = ReadResumeFile(kind, written);
        if (!again || again->cells != file->cells || KeyOf(kind, *again) != key)
            std::abort();
    }
    return 0;
}
