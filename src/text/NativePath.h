#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// File-system paths from and to the program's texts. The conversion goes through UTF-16 with the
// program's own tables, never through the process's code page: on Windows a path is UTF-16, so a
// Chinese folder works whatever the system's code page; elsewhere it is UTF-8.
namespace quillmarsh {

std::filesystem::path PathFromUtf16(std::u16string_view utf16);
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::filesystem::path PathFromGbk(std::string_view gbk);
std::u16string Utf16FromPath(const std::filesystem::path& path);
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace quillmarsh
