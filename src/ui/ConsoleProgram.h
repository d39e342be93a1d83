#pragma once

// What the Windows console program (quillmarsh.com) and the program it starts (quillmarsh.exe)
// agree on, and how both write text where a console program writes it. The console program
// starts the program with its standard output and standard error as pipes, which the program
// fills with UTF-8 lines ended by a line feed, and with kStopEventVariable in its environment:
// the number of an inherited event that the console program sets when the program is to stop
// (Ctrl+C, Ctrl+Break, the console closed). Windows only.
#include <string>
#include <string_view>

#ifndef NOMINMAX
#define NOMINMAX // std::min and std::max stay functions
#endif
#include <windows.h>

namespace quillmarsh {

inline constexpr wchar_t kStopEventVariable[] = L"QUILLMARSH_STOP_EVENT";

// Writes all of `bytes`, or as much as the handle takes.
inline void WriteBytes(HANDLE to, std::string_view bytes)
{
    DWORD written = 0;
    while (!bytes.empty() && WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
        && written > 0)
        bytes.remove_prefix(written);
}

// Writes `text` as a console program does: into a console as its characters, into a file or a
// pipe in `codePage` (the console's, or the system's when there is no console).
inline void WriteText(HANDLE to, std::wstring_view text, UINT codePage)
{
    if (to == nullptr || to == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD mode = 0;
    if (GetConsoleMode(to, &mode)) {
        DWORD written = 0;
        WriteConsoleW(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const int units = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), units, bytes.data(), size, nullptr, nullptr);
    WriteBytes(to, bytes);
}

} // namespace quillmarsh
