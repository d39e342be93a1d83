#pragma once

#include <new>
#include <string_view>

namespace quillmarsh {

// The exit code of a fatal error: Windows reports it as -1, Linux as 255.
inline constexpr int kFatalExitCode = -1;

// Ends the program after an error it cannot go on from (memory exhausted, no display to show the
// window on): the reason as one line on standard error, then the reason shown the way the
// program has set (a message box, where one can be seen), then exit code kFatalExitCode. Any
// thread may call it; the other threads end with the process.
[[noreturn]] void FatalError(std::string_view reason);

// Blocks the calling thread until the process ends (another thread ends it).
[[noreturn]] void WaitForTheEnd();

// How the program shows a fatal error besides standard error. Called at most once, on the thread
// that met the error; it may return at once, or never (when another thread ends the process).
using FatalErrorDisplay = void (*)(std::string_view reason);
void SetFatalErrorDisplay(FatalErrorDisplay display);

// Runs `routine`, turning memory exhaustion into a fatal error: the top of every worker.
template <typename Routine> void RunOrFail(Routine&& routine)
{
    try {
        routine();
    } catch (const std::bad_alloc&) {
        FatalError("memory exhausted");
    }
}

} // namespace quillmarsh
