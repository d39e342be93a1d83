/*
 * Runs tinyproxy as a child of the test. The constructor writes a config into a folder named by
 * process id and port, forks and execs the binary, then probes until it answers. The destructor
 * sends SIGTERM, reaps the child and deletes the folder. Without the binary, every field keeps its
 * default.
 */
#include "support/Tinyproxy.h"

#include "support/RawServer.h"

#include "web/HttpRequest.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

Tinyproxy::Tinyproxy(const std::string& config)
{
    const char* binary = "/usr/bin/tinyproxy";
    if (!std::filesystem::exists(binary))
        return;
    port_ = RawServer::ClosedPort();
    dir_ = std::filesystem::temp_directory_path()
        / ("quillmarsh-tinyproxy-" + std::to_string(getpid()) + "-" + std::to_string(port_));
    std::filesystem::create_directories(dir_);
    {
        std::ofstream conf(dir_ / "tinyproxy.conf");
        conf << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\n"
             << "LogLevel Critical\n"
             << config << "\n";
        if (getuid() == 0)
            conf << "User nobody\nGroup nogroup\n";
    }
    pid_ = fork();
    if (pid_ == 0) {
        execl(binary, binary, "-d", "-c", (dir_ / "tinyproxy.conf").c_str(), static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit skips the destructors and exit handlers copied from
        // the parent.
        _exit(127);
    }
    // At most 100 probes 50 ms apart, about five seconds in all.
    for (int i = 0; i < 100 && !started_; ++i) { // until it listens
        quillmarsh::HttpRequestOptions probe;
        probe.url = "http://" + Address() + "/";
        started_ = quillmarsh::HttpRequest(probe).error.empty(); // any answer will do
        if (!started_)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Tinyproxy::~Tinyproxy()
{
    // Skips both a missing binary and a failed fork, where pid_ is -1.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!dir_.empty())
        std::filesystem::remove_all(dir_, ignored);
}

} // namespace testing_support
