#include "support/ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments, std::chrono::seconds limit)
{
    char errorsPath[] = "/tmp/quillmarsh-child-XXXXXX";
    const int errors = mkstemp(errorsPath);
    std::vector<char*> argv {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(errors, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ChildOutcome outcome;
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!(outcome.ended = waitpid(pid, &status, WNOHANG) == pid)) {
        if (std::chrono::steady_clock::now() - start > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    outcome.exited = WIFEXITED(status);
    outcome.code = outcome.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    char buffer[4096];
    lseek(errors, 0, SEEK_SET);
    for (ssize_t n; (n = read(errors, buffer, sizeof buffer)) > 0;)
        outcome.errors.append(buffer, static_cast<std::size_t>(n));
    close(errors);
    unlink(errorsPath);
    return outcome;
}

} // namespace testing_support
