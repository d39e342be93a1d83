#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

// Debian's tinyproxy on a free loopback port, running until destroyed. `config` adds lines to its
// configuration (BasicAuth, Upstream and the like). A Linux program: the tests that use it do not
// run on Windows.
class Tinyproxy {
public:
    explicit Tinyproxy(const std::string& config = {});
    ~Tinyproxy();
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    // False when the program is missing or did not start listening.
    bool Started() const { return started_; }
    std::uint16_t Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    int pid_ = -1;
    bool started_ = false;
};

} // namespace testing_support
