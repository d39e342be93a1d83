#pragma once

// What the Windows console program (quillmarsh.com) and the program it starts (quillmarsh.exe)
// agree on, and how both write text where a console program writes it. The console program
// starts the program with its standard output and standard error as pipes, which the program
// fills with UTF-8 lines ended by a line feed, and with kStopEventVariable in its environment:
// the numbers of inherited events, one for each StopCause in its order, separated by blanks; the
// console program sets the one of the cause when the program is to stop. Windows only.
#include <string>
#include <string_view>

#ifndef NOMINMAX
#define NOMINMAX // std::min and std::max stay functions
#endif
#include <windows.h>

namespace quillmarsh {

inline constexpr wchar_t kStopEventVariable[] = L"QUILLMARSH_STOP_EVENT";

// What asks a run from the command line to stop, and how its log names it.
enum StopCause { kStopCtrlC, kStopCtrlBreak, kStopConsoleClosed, kStopShutdown, kStopCauses };
inline constexpr const char* kStopCauseTexts[kStopCauses]
    = {"收到 Ctrl+C", "收到 Ctrl+Break", "控制台已关闭", "系统关机"}; // UTF-8

// The cause of a console's event, or kStopCauses for an event that stops nothing: a user's logoff,
// which a task run whether the user is logged on or not receives when any user logs off.
inline int StopCauseOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        return kStopCtrlC;
    case CTRL_BREAK_EVENT:
        return kStopCtrlBreak;
    case CTRL_CLOSE_EVENT:
        return kStopConsoleClosed;
    case CTRL_SHUTDOWN_EVENT:
        return kStopShutdown;
    default:
        return kStopCauses;
    }
}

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
