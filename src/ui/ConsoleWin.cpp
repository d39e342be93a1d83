#include "ui/Console.h"

#include "ui/ConsoleProgram.h"

#include <QObject>
#include <QWinEventNotifier>

#include <atomic>
#include <cwchar>
#include <string>

#include <windows.h>

namespace quillmarsh {

namespace {

// How one of the two streams reaches its reader.
enum class Sink {
    None,     // nowhere: no console, nothing redirected (a task that keeps no output)
    Utf8,     // the console program's pipe
    CodePage, // a file or pipe the output was sent to: the console's code page
    Console,  // the console itself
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
    DWORD mode = 0;
    if (Usable(given) && GetFileType(given) != FILE_TYPE_UNKNOWN)
        return {given, GetConsoleMode(given, &mode) ? Sink::Console : Sink::CodePage};
    if (attached) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
            nullptr, OPEN_EXISTING, 0, nullptr);
        if (Usable(console))
            return {console, Sink::Console};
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

void WriteAll(HANDLE handle, const char* bytes, DWORD size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes, size, &written, nullptr) || written == 0)
            return;
        bytes += written;
        size -= written;
    }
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
    switch (stream.sink) {
    case Sink::None:
        return;
    case Sink::Utf8: {
        const QByteArray bytes = line.toUtf8() + '\n';
        WriteAll(stream.handle, bytes.constData(), static_cast<DWORD>(bytes.size()));
        return;
    }
    case Sink::Console: {
        const QString text = line + QStringLiteral("\r\n");
        DWORD written = 0;
        WriteConsoleW(stream.handle, text.utf16(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    case Sink::CodePage: {
        const QString text = line + QStringLiteral("\r\n");
        const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
        const int size
            = WideCharToMultiByte(gCodePage, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        if (size <= 0)
            return;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(gCodePage, 0, wide, static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
        WriteAll(stream.handle, bytes.data(), static_cast<DWORD>(bytes.size()));
        return;
    }
    }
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
