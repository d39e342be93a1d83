#include "base/Fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <unistd.h>

namespace quillmarsh {

namespace {

std::atomic<FatalErrorDisplay> gDisplay {nullptr};

} // namespace

void SetFatalErrorDisplay(FatalErrorDisplay display) { gDisplay.store(display); }

void FatalError(std::string_view reason)
{
    // The first thread to fail reports; any other one waits for the process to end.
    static std::atomic_flag reporting = ATOMIC_FLAG_INIT;
    if (reporting.test_and_set()) {
        while (true)
            pause();
    }
    // Written in one call, with no allocation: memory may be what ran out.
    char line[512];
    const int n = std::snprintf(line, sizeof line, "quillmarsh: fatal error: %.*s\n",
        static_cast<int>(reason.size() > 400 ? 400 : reason.size()), reason.data());
    if (n > 0)
        (void)!::write(
            STDERR_FILENO, line, static_cast<std::size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
    if (FatalErrorDisplay display = gDisplay.load()) {
        try {
            display(reason);
        } catch (...) {
            // Nothing more can be shown.
        }
    }
    std::fflush(nullptr);
    std::_Exit(255);
}

} // namespace quillmarsh
