#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillmarsh {

class Controls;

// A file-name component made from program text, for a download's files and folders and a table's
// name: UTF-8, with path separators, "." and "..", control characters and the characters that
// Windows or Linux file names cannot hold replaced by "_", cut so that it stays a valid name, without
// trailing dots and blanks, and with a "_" before a name Windows keeps for a device ("NUL", "com1.txt").
// The same on every system, so both write the same files. The result can never leave the folder it
// is put in.
std::string SafeNameComponent(std::string_view gbk);

// The same for a name that is not program text (one typed into a save dialog), which keeps every
// character it has, GBK or not.
std::string SafeFileName(std::u16string name);

// Whether Windows takes the name for a device rather than a file: CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM1-COM9 and LPT1-LPT9, in any case, alone or before an extension or trailing blanks
// ("nul.txt", "con .tar.gz" and "CON.xlsx.part-1" name the devices too).
bool IsDeviceName(std::u16string_view name);

// Hands `write` to the program's one background writer, behind every download and table handed
// over before it; `controls` must outlive the writer. The download pane shows `startText` from
// now on, and again when the writer takes the job up. The text that `write` returns is shown
// when it ends, unless another job waits behind it: the pane never tells of a finished export
// while one that was asked for is still unwritten. When the writer cannot be started, the pane
// shows `cannotStartText` at once, and the result is false.
bool QueueFileJob(
    Controls& controls, std::string startText, std::function<std::string()> write, std::string cannotStartText);

// Asks the file jobs to end after the file each is writing, for good: the process is about to end,
// and every file on disk must be a whole one. Any thread may ask.
void CancelFileJobs();
bool FileJobsCancelled();

} // namespace quillmarsh
