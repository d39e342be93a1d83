#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Small socket helpers shared by the sample site and the test and benchmark servers, the same on
// Linux and Windows.
namespace quillmarsh::sample {

#ifdef _WIN32
using Socket = std::uintptr_t; // the system's SOCKET
inline constexpr Socket kNoSocket = ~Socket {0};
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
#endif

// A listening TCP socket on 127.0.0.1 (`port` 0 picks a free one, written to `actualPort`);
// kNoSocket on failure. With `nonBlocking`, accept returns at once when another thread took the
// client.
Socket ListenOnLoopback(std::uint16_t port, std::uint16_t* actualPort, bool nonBlocking = false);

// A TCP connection to 127.0.0.1:`port`; kNoSocket when none can be made.
Socket ConnectToLoopback(std::uint16_t port);

// Whether `socket` has something to read (or a client to accept) within `ms` milliseconds.
bool WaitReadable(Socket socket, int ms);

// The next client of `listener`, kNoSocket when none. With `timeoutSeconds`, a send or receive
// on it that waits longer fails.
Socket AcceptClient(Socket listener, int timeoutSeconds = 0);

// Receives what has arrived, at most `size` bytes: the count, 0 when the peer has closed, below 0
// on failure.
long Receive(Socket socket, char* buffer, std::size_t size);

// Sends all of `bytes`; false when the peer went away first.
bool SendAll(Socket socket, std::string_view bytes);

// Makes the socket's close reset the connection (SO_LINGER of 0) rather than end it in order.
void ResetOnClose(Socket socket);

// Ends sending (`both`: receiving too) on the socket; a thread blocked on it returns.
void Shutdown(Socket socket, bool both = true);
void CloseSocket(Socket socket);

} // namespace quillmarsh::sample
