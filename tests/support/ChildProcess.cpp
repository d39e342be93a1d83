#include "support/ChildProcess.h"

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments, std::chrono::seconds limit,
    const ChildOptions& options)
{
    std::vector<char*> argv {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const std::string& name : options.unset)
            unsetenv(name.c_str());
        for (const auto& [name, value] : options.set)
            setenv(name.c_str(), value.c_str(), 1);
        if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0)
            _exit(126);
        for (const int ignored : options.ignoredSignals)
            signal(ignored, SIG_IGN);
        for (const auto& [resource, value] : options.limits) {
            const rlimit bound {value, value};
            if (setrlimit(resource, &bound) != 0)
                _exit(125);
        }
        if (options.uid != 0 && (setgroups(0, nullptr) != 0 || setgid(options.uid) != 0 || setuid(options.uid) != 0))
            _exit(124);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);

    ChildOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point signalled {};
    bool sent = false;
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&outcome.output, &outcome.errors};
    int open = 2;
    // Reads both streams until they close (the child and whatever inherited them ended), so that
    // a child writing much never blocks on a full pipe.
    while (open > 0) {
        const auto left = limit - (std::chrono::steady_clock::now() - start);
        if (left <= std::chrono::seconds(0)) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(streams, 2, 50) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(streams[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
        if (!sent && options.signalWhen) {
            if (const int signal = options.signalWhen(outcome.output); signal != 0) {
                kill(pid, signal);
                signalled = std::chrono::steady_clock::now();
                sent = true;
            }
        }
    }
    for (pollfd& stream : streams)
        if (stream.fd >= 0)
            close(stream.fd);
    int status = 0;
    while (true) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            outcome.ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() - start > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(5000);
    }
    if (sent)
        outcome.endedAfterSignal
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    outcome.exited = WIFEXITED(status);
    outcome.code = outcome.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    return outcome;
}

} // namespace testing_support
