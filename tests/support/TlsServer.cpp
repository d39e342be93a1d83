/*
 * Starts a loopback HTTPS server and learns its port and authority file from one ready line,
 * "<port> <CA file>". On Linux, Start writes the body into a fresh temporary folder, runs python3
 * on the server script with pipes on its standard input and output, and reads that line. The
 * destructor closes the input, which ends the server, then waits for it and removes the folder.
 * Under Windows, Start reads the line from an environment variable instead, and the destructor
 * does nothing.
 */
#include "support/TlsServer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testing_support {

namespace {

// The word passed as --revocation and, upper-cased, the end of the environment variable's name;
// None falls to the default.
const char* RevocationName(TlsServer::Revocation revocation)
{
    switch (revocation) {
    case TlsServer::Revocation::Unreachable:
        return "unreachable";
    case TlsServer::Revocation::Revoked:
        return "revoked";
    default:
        return "none";
    }
}

// Reads "<port> <CA file>", the line the server prints once it listens.
bool ReadReadyLine(const std::string& line, std::uint16_t& port, std::filesystem::path& caFile)
{
    // "40123 /tmp/a/ca.pem" gives port 40123 and that path; std::ws drops the blanks before the
    // path, and getline keeps the rest of the line, inner spaces included.
    std::istringstream in(line);
    unsigned number = 0;
    std::string file;
    if (!(in >> number >> std::ws) || !std::getline(in, file) || number == 0 || number > 65535 || file.empty())
        return false;
    port = static_cast<std::uint16_t>(number);
    caFile = file;
    return true;
}

} // namespace

TlsServer::TlsServer(std::string body, Revocation revocation) : body_(std::move(body)), revocation_(revocation) { }

std::string TlsServer::Url(std::string_view path) const
{
    // By name: Schannel (curl 7.88) matches a host to the certificate's DNS names only.
    return "https://localhost:" + std::to_string(port_) + std::string(path);
}

#ifdef _WIN32

bool TlsServer::Start()
{
    // with_tls_servers.sh names each server in QUILLMARSH_TLS_<REVOCATION>: "<port> <CA file>".
    std::string name = "QUILLMARSH_TLS_";
    // ASCII lower case minus 32 is upper case, so "revoked" becomes QUILLMARSH_TLS_REVOKED.
    for (const char* c = RevocationName(revocation_); *c; ++c)
        name += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 32 : *c);
    const char* line = std::getenv(name.c_str());
    if (!line) {
        error_ = name + " is not set: the test command starts the servers (tests/support/with_tls_servers.sh)";
        return false;
    }
    if (body_ != kDefaultBody) {
        error_ = "under Wine the servers serve the default body only";
        return false;
    }
    if (!ReadReadyLine(line, port_, caFile_)) {
        error_ = name + " does not read \"<port> <CA file>\"";
        return false;
    }
    return true;
}

TlsServer::~TlsServer() = default;

#else

bool TlsServer::Start()
{
    char folder[] = "/tmp/quillmarsh-tls-body-XXXXXX";
    if (!mkdtemp(folder)) {
        error_ = "no folder for the body";
        return false;
    }
    bodyFile_ = std::filesystem::path(folder) / "body";
    std::ofstream(bodyFile_, std::ios::binary) << body_;

    // Closed on exec: no other child of the test holds the server's input open.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error_ = "no pipe";
        return false;
    }
    const std::string script = QUILLMARSH_TLS_SERVER_SCRIPT;
    const std::string bodyPath = bodyFile_.string();
    const pid_t pid = fork();
    // dup2 leaves the copies without close-on-exec, so only standard input and output survive
    // execlp.
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        execlp("python3", "python3", script.c_str(), "--body", bodyPath.c_str(), "--revocation",
            RevocationName(revocation_), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the child's write end lets read return 0 once the child exits without writing a
    // line.
    close(in[0]);
    close(out[1]);
    pid_ = pid;
    input_ = in[1];
    if (pid < 0) {
        close(out[0]);
        error_ = "cannot start python3";
        return false;
    }
    // The line comes once the certificates are made and the port listens.
    std::string line;
    pollfd ready {out[0], POLLIN, 0};
    // Each wait lasts up to 60 s; the loop stops at the first newline, a timeout, end of file or a
    // read error.
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 60000) > 0) {
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    // With no newline, find gives npos and the whole output is parsed.
    if (!ReadReadyLine(line.substr(0, line.find('\n')), port_, caFile_)) {
        error_ = "tls_server.py did not start (it needs python3 and openssl): " + line;
        return false;
    }
    return true;
}

TlsServer::~TlsServer()
{
    // Close before waiting: the server ends when its input ends, so waiting first would block.
    if (input_ >= 0)
        close(input_);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
    if (!bodyFile_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(bodyFile_.parent_path(), ignored);
    }
}

#endif

} // namespace testing_support
