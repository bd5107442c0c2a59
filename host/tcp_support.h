// TCP connections on the platform's sockets, one POSIX and one Windows
// implementation, for the host's TCPSocket objects. Errors are the
// framework's socket codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zqvhost {

// The framework's socket error codes.
inline constexpr int kSocketLostConnection = 102; // lost or refused
inline constexpr int kSocketNameNotResolved = 103;
inline constexpr int kSocketAddressInUse = 105;
inline constexpr int kSocketInvalidPort = 107;

inline constexpr std::intptr_t kNoSocket = -1;

// A connected socket to `host` at `port`, or kNoSocket and `error` set.
std::intptr_t tcpConnect(const std::string& host, int port, int& error);
// Writes all of `bytes`; false when the connection is lost.
bool tcpWrite(std::intptr_t socket, const std::string& bytes);
// Appends what has arrived, without waiting; false when the peer closed the
// connection or it was lost.
bool tcpReadAvailable(std::intptr_t socket, std::string& into);
void tcpClose(std::intptr_t socket);
// The local address of a connected socket ("127.0.0.1"), or "".
std::string tcpLocalAddress(std::intptr_t socket);

// Closes every TCPSocket's connection: the host begins a new scenario.
void resetSockets();

} // namespace zqvhost
