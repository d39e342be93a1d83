#include "ui/Console.h"

#include "ui/ConsoleProgram.h"

#include <QObject>
#include <QWinEventNotifier>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <memory>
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
HANDLE gStops[kStopCauses] = {}; // one event for each cause of a stop (ConsoleProgram.h)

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

// Ctrl+C and Ctrl+Break stop the program; when the console closes, or the system shuts down,
// Windows ends the process once this returns, so it waits meanwhile for the program to end on its
// own. A user's logoff stops nothing: a task run whether the user is logged on or not hears of
// every user's.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const int cause = StopCauseOf(event);
    if (cause == kStopCauses)
        return TRUE;
    SetEvent(gStops[cause]);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    Sleep(4500);
    return TRUE;
}

// A program that loads the window system's library hears of a shutdown only through a top-level
// window, and the command line has none (Qt's offscreen platform): a hidden one, on a thread of
// its own so that the window's thread can finish the run meanwhile. A shutdown stops the run and
// holds the system back for as long as a console's closing does; a logoff stops nothing.
LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUERYENDSESSION)
        return TRUE;
    if (message == WM_ENDSESSION) {
        if (wParam && !(lParam & ENDSESSION_LOGOFF)) {
            SetEvent(gStops[kStopShutdown]);
            Sleep(4500); // the process ends meanwhile, once the file being written is whole
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI WatchSession(void*)
{
    WNDCLASSW type = {};
    type.lpfnWndProc = OnSessionMessage;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"QuillmarshSessionWatch";
    if (!RegisterClassW(&type))
        return 0;
    if (!CreateWindowExW(0, type.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, type.hInstance, nullptr))
        return 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}

// The events of kStopEventVariable's numbers, when it names one for each cause.
bool ReadStopEvents(const wchar_t* numbers)
{
    HANDLE read[kStopCauses] = {};
    for (HANDLE& event : read) {
        wchar_t* end = nullptr;
        const unsigned long long number = std::wcstoull(numbers, &end, 10);
        if (end == numbers || number == 0)
            return false;
        event = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
        numbers = end;
    }
    std::copy(std::begin(read), std::end(read), std::begin(gStops));
    return true;
}

} // namespace

void OpenConsole()
{
    const HANDLE given[2] = {GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
    wchar_t numbers[128] = {};
    const DWORD length = GetEnvironmentVariableW(kStopEventVariable, numbers, static_cast<DWORD>(std::size(numbers)));
    SetEnvironmentVariableW(kStopEventVariable, nullptr); // nothing this program starts inherits it
    if (length > 0 && length < std::size(numbers) && ReadStopEvents(numbers)) {
        // Started by the console program: its pipes, in UTF-8, and its stop events.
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
    for (HANDLE& stop : gStops)
        stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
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
    auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(stop));
    for (int cause = 0; cause < kStopCauses; ++cause) {
        if (!Usable(gStops[cause]))
            continue;
        auto* notifier = new QWinEventNotifier(gStops[cause], context);
        QObject::connect(notifier, &QWinEventNotifier::activated, context, [shared, cause] {
            ResetEvent(gStops[cause]);
            (*shared)(QString::fromUtf8(kStopCauseTexts[cause]));
        });
    }
    if (HANDLE watch = CreateThread(nullptr, 0, WatchSession, nullptr, 0, nullptr))
        CloseHandle(watch);
}

} // namespace quillmarsh
