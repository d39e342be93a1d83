#include "base/Fatal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace quillmarsh {

namespace {

std::atomic<FatalErrorDisplay> gDisplay {nullptr};

} // namespace

void SetFatalErrorDisplay(FatalErrorDisplay display) { gDisplay.store(display); }

void FatalError(std::string_view reason)
{
    // The first thread to fail reports; any other one waits for the process to end.
    static std::atomic_flag reporting = ATOMIC_FLAG_INIT;
    if (reporting.test_and_set())
        WaitForTheEnd();
    // Written in one call, with no allocation: memory may be what ran out.
    char line[512];
    const int n = std::snprintf(line, sizeof line, "quillmarsh: fatal error: %.*s\n",
        static_cast<int>(reason.size() > 400 ? 400 : reason.size()), reason.data());
    if (n > 0) {
        std::fwrite(line, 1, static_cast<std::size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1), stderr);
        std::fflush(stderr);
    }
    if (FatalErrorDisplay display = gDisplay.load()) {
        try {
            display(reason);
        } catch (...) {
            // Nothing more can be shown.
        }
    }
    std::fflush(nullptr);
    std::_Exit(kFatalExitCode);
}

void WaitForTheEnd()
{
    while (true)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace quillmarsh
