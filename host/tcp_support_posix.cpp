/*
 * Blocking TCP over POSIX descriptors, with no state kept between calls. tcpConnect resolves a
 * name and hands back a descriptor, which the caller passes to the other functions and finally to
 * tcpClose. Writes wait until the system has taken all the bytes; reads ask per call not to wait,
 * so the socket itself stays blocking.
 */
#include "host/tcp_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zqvhost {

std::intptr_t tcpConnect(const std::string& host, int port, int& error) {
    error = 0;
    if (port <= 0 || port > 65535) {
        error = kSocketInvalidPort;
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
    int connected = -1;
    for (addrinfo* each = found; each != nullptr && connected < 0; each = each->ai_next) {
        const int fd = ::socket(each->ai_family, each->ai_socktype, each->ai_protocol);
        if (fd < 0) {
            continue;
        }
        if (::connect(fd, each->ai_addr, each->ai_addrlen) == 0) {
            connected = fd;
        } else {
            ::close(fd);
        }
    }
    freeaddrinfo(found);
    if (connected < 0) {
        error = kSocketLostConnection;
        return kNoSocket;
    }
    return connected;
}

bool tcpWrite(std::intptr_t socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only a part: of 10000 bytes it might take 6000, and the next round starts
        // at 6000. Without MSG_NOSIGNAL, writing after the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(static_cast<int>(socket), bytes.data() + sent, bytes.size() - sent,
                                 MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool tcpReadAvailable(std::intptr_t socket, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(static_cast<int>(socket), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero from recv means the peer closed, so the answer is false; an empty queue gives
        // EAGAIN and true. Bytes appended in earlier rounds stay in `into` either way.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void tcpClose(std::intptr_t socket) {
    if (socket != kNoSocket) {
        ::close(static_cast<int>(socket));
    }
}

std::string tcpLocalAddress(std::intptr_t socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&address), &length) !=
        0) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    const void* at =
        address.ss_family == AF_INET6
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&address)->sin_addr);
    return ::inet_ntop(address.ss_family, at, text, sizeof text) != nullptr ? text : "";
}

} // namespace zqvhost
