#include "ui/Console.h"

#include "ui/ConsoleProgram.h"

#include <QObject>
#include <QWinEventNotifier>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <string>

namespace quillmarsh {

namespace {

// How one of the two streams reaches its reader.
enum class Sink {
    None, // nowhere: no console, nothing redirected (a task that keeps no output)
    Utf8, // the console program's pipe
    Text, // the console, or a file or pipe the output was sent to (in the console's code page)
};

struct Stream {
    HANDLE handle = INVALID_HANDLE_VALUE;
    Sink sink = Sink::None;
};

Stream gStreams[2];
UINT gCodePage = CP_ACP;
HANDLE gStopEvent = nullptr;
std::atomic<DWORD> gLastEvent {CTRL_C_EVENT};

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Where a standard handle this process was given leads: a console, a file or pipe, or nowhere.
Stream StreamOf(HANDLE given, bool attached)
{
    if (Usable(given) && GetFileType(given) != FILE_TYPE_UNKNOWN)
        return {given, Sink::Text};
    if (attached) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
            nullptr, OPEN_EXISTING, 0, nullptr);
        if (Usable(console))
            return {console, Sink::Text};
    }
    return {};
}

// Ctrl+C and Ctrl+Break stop the program; when the console closes, or the user logs off, Windows
// ends the process once this returns, so it waits meanwhile for the program to end on its own.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    gLastEvent = event;
    SetEvent(gStopEvent);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    Sleep(4500);
    return TRUE;
}

} // namespace

void OpenConsole()
{
    const HANDLE given[2] = {GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
    wchar_t number[32] = {};
    const DWORD length = GetEnvironmentVariableW(kStopEventVariable, number, static_cast<DWORD>(std::size(number)));
    if (length > 0 && length < std::size(number)) {
        // Started by the console program: its pipes, in UTF-8, and its stop event.
        SetEnvironmentVariableW(kStopEventVariable, nullptr); // nothing this program starts inherits it
        gStopEvent = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(number, nullptr, 10)));
        for (int i = 0; i < 2; ++i)
            gStreams[i] = {given[i], Usable(given[i]) ? Sink::Utf8 : Sink::None};
        return;
    }
    // Started from a console (cmd, PowerShell) directly, or by Task Scheduler: that console, if
    // any, takes the lines and the keys that stop the program.
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    const UINT console = attached ? GetConsoleOutputCP() : 0;
    gCodePage = console != 0 ? console : GetACP();
    for (int i = 0; i < 2; ++i)
        gStreams[i] = StreamOf(given[i], attached);
    gStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (attached)
        SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WriteConsoleLine(ConsoleStream which, const QString& line)
{
    const Stream& stream = gStreams[which == ConsoleStream::Output ? 0 : 1];
    if (stream.sink == Sink::Utf8)
        WriteBytes(stream.handle, (line + u'\n').toStdString());
    else if (stream.sink == Sink::Text) // a Windows text: CR LF ends every line of it
        WriteText(stream.handle,
            QString(line).replace(u'\n', QStringLiteral("\r\n")).append(QStringLiteral("\r\n")).toStdWString(),
            gCodePage);
}

void WatchStopRequests(QObject* context, std::function<void(const QString& what)> stop)
{
    if (!Usable(gStopEvent))
        return;
    auto* notifier = new QWinEventNotifier(gStopEvent, context);
    QObject::connect(notifier, &QWinEventNotifier::activated, context, [stop = std::move(stop)] {
        ResetEvent(gStopEvent);
        switch (gLastEvent.load()) {
        case CTRL_BREAK_EVENT:
            stop(QStringLiteral("Ctrl+Break"));
            break;
        case CTRL_C_EVENT:
            stop(QStringLiteral("Ctrl+C"));
            break;
        default:
            stop(QStringLiteral("关闭控制台"));
            break;
        }
    });
}

} // namespace quillmarsh
