/*
 * Runs a loopback listener on a port the system chooses, with an acceptor thread and one thread
 * per connection. Each connection thread reads until the head and the body its Content-Length
 * announces are in, records the bytes, calls the handler, then half-closes. All waits last 50 ms,
 * so threads notice running_ turning false. The destructor joins the threads, using shutdown to
 * wake connections still blocked.
 */
#include "support/RawServer.h"

#include "Loopback.h"

#include <cstdlib>
#include <cstring>

namespace testing_support {

namespace sample = quillmarsh::sample;

namespace {

std::size_t ContentLength(const std::string& head)
{
    // The lowercase copy matches the header name in any case; the leading CR LF makes it match
    // only at a line start, never in the request line.
    std::string lower = head;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    // 17 is the length of "\r\ncontent-length:"; strtoul skips spaces after the colon, and a
    // missing header gives 0.
    return std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

} // namespace

RawServer::RawServer(Handler handler) : handler_(std::move(handler))
{
    // Port 0 lets the system pick; port_ receives the port chosen.
    listener_ = quillmarsh::sample::ListenOnLoopback(0, &port_);
    acceptor_ = std::thread([this] { Accept(); });
}

RawServer::~RawServer()
{
    running_ = false;
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // Shutdown under the lock wakes handlers that hold a connection open; connections_ no
        // longer changes once the acceptor has been joined.
        for (Socket s : sockets_)
            sample::Shutdown(s);
    }
    for (std::thread& t : connections_)
        t.join();
    // Sockets are closed only after every connection thread has ended, so none uses a closed
    // descriptor.
    for (Socket s : sockets_)
        sample::CloseSocket(s);
    sample::CloseSocket(listener_);
}

std::string RawServer::Url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

bool RawServer::Send(Socket socket, std::string_view bytes) { return sample::SendAll(socket, bytes); }

std::uint16_t RawServer::ClosedPort()
{
    std::uint16_t port = 0;
    // The port was bound and then released, so nothing listens on it when returned.
    sample::CloseSocket(sample::ListenOnLoopback(0, &port));
    return port;
}

void RawServer::Accept()
{
    while (running_) {
        if (!sample::WaitReadable(listener_, 50))
            continue;
        const Socket client = sample::AcceptClient(listener_);
        if (client == sample::kNoSocket)
            continue;
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        connections_.emplace_back([this, client] {
            std::string request;
            char buffer[65536];
            std::size_t headEnd = std::string::npos;
            while (running_) {
                if (!sample::WaitReadable(client, 50))
                    continue;
                const long n = sample::Receive(client, buffer, sizeof buffer);
                // On close or error the bytes received so far are recorded and handled as they
                // are.
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
                if (headEnd == std::string::npos)
                    headEnd = request.find("\r\n\r\n");
                if (headEnd != std::string::npos
                    && request.size() >= headEnd + 4 + ContentLength(request.substr(0, headEnd + 2)))
                    break;
            }
            {
                std::lock_guard inner(mutex_);
                requests_.push_back(request);
            }
            handler_(client, request);
            // Only the sending side closes, so the peer sees the end of the answer; the socket
            // itself is closed in the destructor.
            sample::Shutdown(client, /*both=*/false);
        });
    }
}

} // namespace testing_support
