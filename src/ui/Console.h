#pragma once

#include <QString>

#include <functional>

class QObject;

// Where the command line writes, and how it hears that it is to stop: the one part of it that
// differs between the systems (ConsoleNix.cpp, ConsoleWin.cpp).
namespace quillmarsh {

enum class ConsoleStream { Output, Errors };

// Finds where standard output and standard error go, before the first line is written. On Windows
// the program, a window program, writes into the pipes of the console program that started it
// (quillmarsh.com), into a file or pipe its output was sent to, or into the console it was
// started from.
void OpenConsole();

// Writes `line` and a line end, at once, in the encoding its reader expects: UTF-8 on Linux; on
// Windows the console's code page (a console itself gets the characters as they are).
void WriteConsoleLine(ConsoleStream stream, const QString& line);

// From now on a request to stop (Linux: SIGINT, SIGTERM, or SIGHUP when the terminal closes, each
// unless the program was started with it ignored; Windows: Ctrl+C, Ctrl+Break, the console
// closed or a shutdown, directly or through the console program, never a user's logoff) calls
// `stop` on the thread of `context` with what the log says stopped the run ("收到 SIGTERM",
// "控制台已关闭"), once for each request, instead of ending the process.
void WatchStopRequests(QObject* context, std::function<void(const QString& what)> stop);

} // namespace quillmarsh
