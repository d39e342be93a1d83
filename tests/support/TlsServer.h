#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// A loopback HTTPS server for tests (tests/support/tls_server.py): a certificate authority made for
// it when it starts, a certificate for 127.0.0.1 and localhost signed by that authority, and one
// body served to every GET. A client trusts it by the authority's file, CaFile().
//
// On Linux it is a child process of the test. A Windows test runs under Wine, where the test
// command (tests/support/with_tls_servers.sh) has started one server of each Revocation with the
// default body; Start() takes the one asked for.
class TlsServer {
public:
    // Where the server's certificate says its authority's revocation list is: nowhere; at an
    // address where nothing answers (a revocation server a network blocks); or served on loopback,
    // listing the server's certificate as revoked.
    enum class Revocation { None, Unreachable, Revoked };
    static constexpr std::string_view kDefaultBody = "<html><body>Quillmarsh over TLS</body></html>";

    explicit TlsServer(std::string body = std::string(kDefaultBody), Revocation revocation = Revocation::None);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // Makes the certificates and starts serving; false when it could not (Error() says why).
    bool Start();
    std::uint16_t Port() const { return port_; }
    // "https://localhost:<port>" and `path`.
    std::string Url(std::string_view path = "/") const;
    // The authority's certificate, PEM.
    const std::filesystem::path& CaFile() const { return caFile_; }
    // What every GET gets.
    const std::string& Body() const { return body_; }
    const std::string& Error() const { return error_; }

private:
    std::string body_;
    Revocation revocation_;
    std::uint16_t port_ = 0;
    std::filesystem::path caFile_;
    std::string error_;
    std::filesystem::path bodyFile_;
    int pid_ = -1;
    int input_ = -1; // the server's standard input: closing it ends the server
};

} // namespace testing_support
