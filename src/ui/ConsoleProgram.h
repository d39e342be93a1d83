#pragma once

// What the Windows console program (quillmarsh.com) and the program it starts (quillmarsh.exe)
// agree on. The console program starts the program with its standard output and standard error
// as pipes, which the program fills with UTF-8 lines ended by a line feed, and with this variable
// in its environment: the number of an inherited event that the console program sets when the
// program is to stop (Ctrl+C, Ctrl+Break, the console closed).
namespace quillmarsh {

inline constexpr wchar_t kStopEventVariable[] = L"QUILLMARSH_STOP_EVENT";

} // namespace quillmarsh
