#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// How a child process ended.
struct ChildOutcome {
    bool ended = false;  // before the time limit (else it was killed)
    bool exited = false; // by exit rather than by a signal
    int code = -1;       // the exit code, or minus the signal
    std::string errors;  // what it wrote to standard error
    std::string output;  // what it wrote to standard output
    // From the signal `ChildOptions::signalWhen` sent to the child's end; negative without one.
    std::chrono::milliseconds endedAfterSignal {-1};
};

// What a child gets besides its arguments.
struct ChildOptions {
    std::vector<std::string> unset;                       // environment variables it goes without
    std::vector<std::pair<std::string, std::string>> set; // and ones it has
    std::filesystem::path workingDir;                     // empty: the test's own
    std::vector<int> ignoredSignals;                      // ignored from its start, as `nohup` does
    // Limits (RLIMIT_NPROC, …) set for it, then the user it runs as (0: the test's own): a limit
    // on processes holds only for a user other than root.
    std::vector<std::pair<int, unsigned long>> limits;
    unsigned uid = 0;
    // Asked every few milliseconds while the child runs, with all it wrote to standard output so
    // far: the signal to send it now (once), or 0 for none yet.
    std::function<int(const std::string& output)> signalWhen;
};

// Runs `program` with `arguments` as a child process and waits at most `limit` for it to end,
// killing it after that.
ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments,
    std::chrono::seconds limit = std::chrono::seconds(60), const ChildOptions& options = {});

} // namespace testing_support
