/*
 * Wraps POSIX sockets and Winsock behind one set of TCP helpers that only bind or connect to
 * 127.0.0.1. A server calls ListenOnLoopback, waits with WaitReadable, takes a client with
 * AcceptClient, then uses Receive, SendAll, ResetOnClose, Shutdown and CloseSocket on it. A client
 * uses ConnectToLoopback and the same I/O calls. On Windows, both functions that create a socket
 * first start Winsock once through StartSockets.
 */
#include "Loopback.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace quillmarsh::sample {

namespace {

#ifdef _WIN32
using Length = int;
// Winsock has no MSG_NOSIGNAL, so 0 leaves send's flags empty.
constexpr int kNoSignal = 0;
constexpr int kShutBoth = SD_BOTH;
constexpr int kShutWrite = SD_SEND;
bool StartSockets()
{
    // The static local runs WSAStartup once, even with racing threads, and caches the result, so a
    // failed start makes every later call fail too.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#else
using Length = socklen_t;
// Passed to send so that writing to a peer that has gone fails with an error instead of raising
// SIGPIPE in the process.
constexpr int kNoSignal = MSG_NOSIGNAL;
constexpr int kShutBoth = SHUT_RDWR;
constexpr int kShutWrite = SHUT_WR;
bool StartSockets() { return true; }
#endif

} // namespace

Socket ListenOnLoopback(std::uint16_t port, std::uint16_t* actualPort, bool nonBlocking)
{
    if (!StartSockets())
        return kNoSocket;
    const Socket listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener == kNoSocket)
        return kNoSocket;
#ifndef _WIN32
    // Keeps child processes started later from inheriting the listener.
    fcntl(listener, F_SETFD, FD_CLOEXEC);
    int yes = 1; // on Windows this would let another process take the port too
    // Lets a restarted server bind again to a port whose old connections are still closing.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
#endif
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Length len = sizeof addr;
    // getsockname reads back the bound address, which holds the port the system chose when `port`
    // is 0. Any failed step closes the socket before returning.
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 256) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        CloseSocket(listener);
        return kNoSocket;
    }
    // Nonblocking mode is set only after listen succeeds. It makes accept fail at once instead of
    // waiting when no client is queued.
    if (nonBlocking) {
#ifdef _WIN32
        u_long on = 1;
        ioctlsocket(listener, FIONBIO, &on);
#else
        fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
#endif
    }
    if (actualPort)
        *actualPort = ntohs(addr.sin_port);
    return listener;
}

Socket ConnectToLoopback(std::uint16_t port)
{
    if (!StartSockets())
        return kNoSocket;
    const Socket client = socket(AF_INET, SOCK_STREAM, 0);
    if (client == kNoSocket)
        return kNoSocket;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        CloseSocket(client);
        return kNoSocket;
    }
    return client;
}

bool WaitReadable(Socket socket, int ms)
{
#ifdef _WIN32
    WSAPOLLFD p {socket, POLLRDNORM, 0};
    return WSAPoll(&p, 1, ms) > 0;
#else
    pollfd p {socket, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
#endif
}

// Timeouts apply only to the accepted client, and 0 or less leaves it blocking without limit.
// Winsock takes the timeout as milliseconds in a DWORD, POSIX as a timeval, so 5 seconds becomes
// 5000 or {5, 0}.
Socket AcceptClient(Socket listener, int timeoutSeconds)
{
    const Socket client = accept(listener, nullptr, nullptr);
    if (client == kNoSocket || timeoutSeconds <= 0)
        return client;
#ifdef _WIN32
    const DWORD timeout = static_cast<DWORD>(timeoutSeconds) * 1000;
#else
    const timeval timeout {timeoutSeconds, 0};
#endif
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    return client;
}

long Receive(Socket socket, char* buffer, std::size_t size)
{
    return static_cast<long>(recv(socket, buffer, static_cast<int>(size), 0));
}

bool SendAll(Socket socket, std::string_view bytes)
{
    // send may take only part of the buffer, so the loop resends the rest. An empty view returns
    // true without a call.
    for (std::size_t sent = 0; sent < bytes.size();) {
        const auto n = send(socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), kNoSignal);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void ResetOnClose(Socket socket)
{
    // Linger on with a zero time makes close discard unsent data and send a reset.
    linger hard {};
    hard.l_onoff = 1;
    hard.l_linger = 0;
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
}

// The write-only form ends the outgoing stream while still letting the socket read what the peer
// sends back.
void Shutdown(Socket socket, bool both) { shutdown(socket, both ? kShutBoth : kShutWrite); }

void CloseSocket(Socket socket)
{
#ifdef _WIN32
    closesocket(socket);
#else
    close(socket);
#endif
}

} // namespace quillmarsh::sample
