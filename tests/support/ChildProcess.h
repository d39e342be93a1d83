#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

// How a child process ended.
struct ChildOutcome {
    bool ended = false;  // before the time limit (else it was killed)
    bool exited = false; // by exit rather than by a signal
    int code = -1;       // the exit code, or minus the signal
    std::string errors;  // what it wrote to standard error
};

// Runs `program` with `arguments` as a child process and waits at most `limit` for it to end,
// killing it after that.
ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments,
    std::chrono::seconds limit = std::chrono::seconds(60));

} // namespace testing_support
