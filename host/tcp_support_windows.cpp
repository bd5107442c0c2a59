/*
 * Blocking TCP over Winsock, which has to be started before the first name lookup; tcpConnect does
 * this, so it comes before the other calls. A SOCKET travels as an intptr_t and is cast back where
 * it is used. Sockets are blocking between calls: tcpReadAvailable makes its socket non-blocking
 * while it drains it and blocking again afterwards, so a write must not run on the same socket
 * meanwhile.
 */
#include "host/tcp_support.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace zqvhost {

namespace {

// Winsock started once for the process, and never stopped: the process
// ends with it.
bool startWinsock() {
    // A local static is initialised once even when threads race here, and it keeps a failed result
    // too: later calls do not try again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

} // namespace

std::intptr_t tcpConnect(const std::string& host, int port, int& error) {
    error = 0;
    if (port <= 0 || port > 65535) {
        error = kSocketInvalidPort;
        return kNoSocket;
    }
    if (!startWinsock()) {
        error = kSocketLostConnection;
        return kNoSocket;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        error = kSocketNameNotResolved;
        return kNoSocket;
    }
    SOCKET connected = INVALID_SOCKET;
    // SOCKET is unsigned, so failure is tested against INVALID_SOCKET; a test for less than zero
    // would never hold.
    for (addrinfo* each = found; each != nullptr && connected == INVALID_SOCKET;
         each = each->ai_next) {
        const SOCKET s = ::socket(each->ai_family, each->ai_socktype, each->ai_protocol);
        if (s == INVALID_SOCKET) {
            continue;
        }
        if (::connect(s, each->ai_addr, static_cast<int>(each->ai_addrlen)) == 0) {
            connected = s;
        } else {
            ::closesocket(s);
        }
    }
    freeaddrinfo(found);
    if (connected == INVALID_SOCKET) {
        error = kSocketLostConnection;
        return kNoSocket;
    }
    return static_cast<std::intptr_t>(connected);
}

bool tcpWrite(std::intptr_t socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = ::send(static_cast<SOCKET>(socket), bytes.data() + sent,
                             static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool tcpReadAvailable(std::intptr_t socket, std::string& into) {
    // Winsock's recv has no per-call flag like MSG_DONTWAIT, so the whole socket is made
    // non-blocking; otherwise the recv after the last waiting byte would block.
    u_long nonBlocking = 1;
    ::ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &nonBlocking);
    char buffer[4096];
    bool open = true;
    for (;;) {
        const int n = ::recv(static_cast<SOCKET>(socket), buffer, sizeof buffer, 0);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // Read before the ioctlsocket below, which can change the last error. Zero bytes means the
        // peer closed, which gives false.
        open = n < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
        break;
    }
    // Back to blocking, because tcpWrite counts a send that would block as a lost connection.
    u_long blocking = 0;
    ::ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &blocking);
    return open;
}

void tcpClose(std::intptr_t socket) {
    if (socket != kNoSocket) {
        ::closesocket(static_cast<SOCKET>(socket));
    }
}

std::string tcpLocalAddress(std::intptr_t socket) {
    sockaddr_storage address{};
    int length = sizeof address;
    if (::getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&address),
                      &length) != 0) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    void* at = address.ss_family == AF_INET6
                   ? static_cast<void*>(&reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr)
                   : static_cast<void*>(&reinterpret_cast<sockaddr_in*>(&address)->sin_addr);
    return ::inet_ntop(address.ss_family, at, text, sizeof text) != nullptr ? text : "";
}

} // namespace zqvhost
