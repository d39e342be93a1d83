/*
 * Converts between std::filesystem::path and the program's texts through UTF-16. On Windows the
 * path's native wide units are copied unit for unit; elsewhere UTF-16 goes to and from UTF-8, and
 * the GBK and UTF-8 forms are built from these two.
 */
#include "text/NativePath.h"

#include "text/TextEncoding.h"

namespace quillmarsh {

std::filesystem::path PathFromUtf16(std::u16string_view utf16)
{
#ifdef _WIN32
    // wchar_t is 16 bits on Windows, so each unit carries over unchanged.
    return std::filesystem::path(std::wstring(utf16.begin(), utf16.end()));
#else
    return std::filesystem::path(Utf8FromUtf16(utf16));
#endif
}

std::u16string Utf16FromPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::wstring& units = path.native();
    return std::u16string(units.begin(), units.end());
#else
    return Utf16FromUtf8(path.native());
#endif
}

std::filesystem::path PathFromUtf8(std::string_view utf8) { return PathFromUtf16(Utf16FromUtf8(utf8)); }

std::filesystem::path PathFromGbk(std::string_view gbk) { return PathFromUtf16(GbkToUtf16(gbk)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8FromUtf16(Utf16FromPath(path)); }

} // namespace quillmarsh
