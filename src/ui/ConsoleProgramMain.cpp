// quillmarsh.com: the console program beside quillmarsh.exe. cmd finds it first when "quillmarsh"
// is typed, and a console program keeps the console until it ends, so the prompt waits for the
// run and %ERRORLEVEL% gets its status. With an option among its arguments it starts
// quillmarsh.exe (a window program, which Windows starts without waiting) with the same arguments,
// passes its output through in the console's code page, passes a stop on to it (Ctrl+C,
// Ctrl+Break, the console closed, a shutdown; never a user's logoff) and ends with its exit
// status. Without one (a double click, "quillmarsh" typed alone) it starts the window on its own
// and returns at once: the window never ends with this console. Only Win32 here: no Qt, nothing
// of the program's own but the header-only rule of which arguments make the command line.
#include "ui/ConsoleProgram.h"
#include "ui/StartArguments.h"

#include <cstdint>
#include <string>

#include <windows.h>

namespace {

HANDLE gStops[quillmarsh::kStopCauses] = {}; // the stop events the program watches, one a cause
HANDLE gChild = nullptr;                     // the program, once started

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const int cause = quillmarsh::StopCauseOf(event);
    if (cause == quillmarsh::kStopCauses)
        return TRUE; // a user logs off, maybe another one: the run goes on
    SetEvent(gStops[cause]);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // The console is closing, or the system shuts down: Windows ends this process once this
    // returns, and the program with it (its job), so it waits for the program to finish its file
    // first.
    if (gChild)
        WaitForSingleObject(gChild, 4500);
    return TRUE;
}

// One output stream of the program: its pipe, read on a thread of its own, and where it goes.
struct Relay {
    HANDLE from = nullptr;
    HANDLE to = nullptr;
};

// Where this program writes text: the console's code page, or the system's without a console.
UINT CodePage()
{
    const UINT console = GetConsoleOutputCP();
    return console != 0 ? console : GetACP();
}

// One line of the program's output (UTF-8) where this program's own output goes.
void Write(HANDLE to, const std::string& utf8Line)
{
    std::wstring wide(utf8Line.size() + 2, L'\0');
    const int units = MultiByteToWideChar(
        CP_UTF8, 0, utf8Line.data(), static_cast<int>(utf8Line.size()), wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(units > 0 ? units : 0));
    quillmarsh::WriteText(to, wide + L"\r\n", CodePage());
}

// Passes the program's lines on, whole: a character is never cut between two reads.
DWORD WINAPI PassThrough(void* parameter)
{
    const Relay& relay = *static_cast<const Relay*>(parameter);
    std::string pending;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(relay.from, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        pending.append(buffer, read);
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            Write(relay.to, line);
            pending.erase(0, end + 1);
        }
    }
    if (!pending.empty())
        Write(relay.to, pending);
    return 0;
}

// The arguments as this program was given them, unchanged: its command line after its own name
// (quoted or not, as Windows reads the first argument).
std::wstring ArgumentsOf(const wchar_t* commandLine)
{
    const wchar_t* at = commandLine;
    if (*at == L'"') {
        for (++at; *at && *at != L'"'; ++at) { }
        if (*at)
            ++at;
    } else {
        while (*at && *at != L' ' && *at != L'\t')
            ++at;
    }
    return at;
}

// The program could not be started: says so on standard error and ends as the program's fatal
// errors end it (-1).
int Fail(const wchar_t* what, const std::wstring& program)
{
    quillmarsh::WriteText(GetStdHandle(STD_ERROR_HANDLE),
        L"quillmarsh: " + std::wstring(what) + L" " + program + L" (" + std::to_wstring(GetLastError()) + L")\r\n",
        CodePage());
    return -1;
}

// No option among the arguments: the window, started on its own. It shares nothing with this
// program (no handle, no console, no job, where this program's job lets it go), so closing this
// console never ends it; this program ends at once with 0.
int StartWindow(const std::wstring& program, const std::wstring& arguments)
{
    std::wstring commandLine = L"\"" + program + L"\"" + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    auto start = [&](DWORD flags) {
        return CreateProcessW(
            program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &started);
    };
    if (!start(CREATE_BREAKAWAY_FROM_JOB | CREATE_NEW_PROCESS_GROUP) && !start(CREATE_NEW_PROCESS_GROUP))
        return Fail(L"cannot start", program);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 0;
}

} // namespace

int main()
{
    // The program beside this one: the same name, ".exe" for ".com".
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::size_t dot = program.find_last_of(L".\\/");
    if (dot != std::wstring::npos && program[dot] == L'.')
        program.resize(dot);
    program += L".exe";

    const std::wstring arguments = ArgumentsOf(GetCommandLineW());
    if (!quillmarsh::HasProgramOption(quillmarsh::SplitWindowsCommandLine(std::wstring_view(GetCommandLineW()))))
        return StartWindow(program, arguments);

    SECURITY_ATTRIBUTES inherited {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    std::wstring numbers;
    for (HANDLE& stop : gStops) {
        stop = CreateEventW(&inherited, TRUE, FALSE, nullptr);
        if (!stop)
            return Fail(L"cannot prepare to start", program);
        numbers += (numbers.empty() ? L"" : L" ") + std::to_wstring(reinterpret_cast<std::uintptr_t>(stop));
    }
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherited, 0) || !CreatePipe(&errRead, &errWrite, &inherited, 0))
        return Fail(L"cannot prepare to start", program);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    SetEnvironmentVariableW(quillmarsh::kStopEventVariable, numbers.c_str());
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);

    // The program ends with this one, whatever ends it (a task ended in Task Scheduler): no run
    // goes on unseen.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    std::wstring commandLine = L"\"" + program + L"\"" + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
            &startup, &started))
        return Fail(L"cannot start", program);
    if (job)
        AssignProcessToJobObject(job, started.hProcess);
    gChild = started.hProcess;
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    // Only the program holds the pipes' writing ends now: they close when it ends.
    CloseHandle(outWrite);
    CloseHandle(errWrite);

    Relay relays[2] = {{outRead, GetStdHandle(STD_OUTPUT_HANDLE)}, {errRead, GetStdHandle(STD_ERROR_HANDLE)}};
    HANDLE threads[2] = {CreateThread(nullptr, 0, PassThrough, &relays[0], 0, nullptr),
        CreateThread(nullptr, 0, PassThrough, &relays[1], 0, nullptr)};
    for (int i = 0; i < 2; ++i)
        if (!threads[i])
            CloseHandle(relays[i].from); // the program's writes fail rather than wait for a reader
    WaitForSingleObject(started.hProcess, INFINITE);
    for (HANDLE thread : threads)
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    return static_cast<int>(status);
}
