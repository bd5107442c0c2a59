// The entry points of sockets: an instance of the framework's TCPSocket a
// plug-in made, connected on a real TCP socket, written to and read from,
// with the framework's error codes.
#include "host/substitute_host.h"
#include "host/tcp_support.h"

#include <algorithm>
#include <map>
#include <string>

namespace zqvhost {

namespace {

SubstituteHost& h() {
    return SubstituteHost::instance();
}

// The bytes in received have left the network but have not yet been consumed by the plug-in. They
// and the error outlive the connection.
struct SocketState {
    std::intptr_t socket = kNoSocket;
    int error = 0;
    std::string received;
};

// Each TCPSocket's connection, closed when the host resets or the socket
// closes.
struct Sockets {
    std::map<HostObject, SocketState> states;
    ~Sockets() {
        for (auto& [object, state] : states) {
            tcpClose(state.socket);
        }
    }
};

Sockets& sockets() {
    static Sockets all;
    return all;
}

// The state of a socket an entry point was handed; null (misuse noted) for
// an object that is no TCPSocket.
SocketState* socketOf(const char* name, HostObject socket) {
    // The call is noted before the object is checked, so a fault follows the call it belongs to.
    h().enter(name, h().describe(socket));
    h().checkUse(name, socket);
    const ObjectRecord* record = socket != nullptr ? h().findObject(socket) : nullptr;
    if (record == nullptr || record->className != "TCPSocket") {
        h().fault(std::string(name) + " of " + h().describe(socket) + ", which is no TCPSocket");
        return nullptr;
    }
    // The first use of a TCPSocket creates its state, unconnected and without error. A map does
    // not move its entries, so the pointer holds until resetSockets clears them.
    return &sockets().states[socket];
}

// Moves waiting bytes into received. When the read reports failure, the connection is closed and
// the error set, but bytes that had already arrived stay readable. Without a connection nothing
// happens.
void poll(SocketState& state) {
    if (state.socket != kNoSocket && !tcpReadAvailable(state.socket, state.received)) {
        tcpClose(state.socket);
        state.socket = kNoSocket;
        state.error = kSocketLostConnection;
    }
}

// Polls first, so bytes that have just arrived count too, then gives at most what is there: a
// count of 10 with 4 bytes held returns 4. Without consume the same bytes come again at the next
// call.
HostString taken(SocketState& state, std::size_t count, bool consume) {
    poll(state);
    const std::size_t n = std::min(count, state.received.size());
    HostString out = h().newString(state.received.substr(0, n), kREALTextEncodingUnknown);
    if (consume) {
        state.received.erase(0, n);
    }
    return out;
}

} // namespace

// Every pointer that socketOf gave out before this is invalid afterwards.
void resetSockets() {
    for (auto& [object, state] : sockets().states) {
        tcpClose(state.socket);
    }
    sockets().states.clear();
}

namespace entry {

void PluginMarkSocketUsage() {
    const auto held = h().lock();
    h().enter("PluginMarkSocketUsage", "");
}

void socketDirectConnect(HostObject socket, HostString address, int port) {
    const auto held = h().lock();
    SocketState* state = socketOf("socketDirectConnect", socket);
    h().checkUse("socketDirectConnect", address);
    if (state == nullptr) {
        return;
    }
    // A socket can be connected again: the former connection is closed and its unread bytes
    // dropped, so that they do not mix with those of the new peer.
    tcpClose(state->socket);
    state->received.clear();
    state->socket = tcpConnect(stringBytes(address).value_or(""), port, state->error);
}

void socketClose(HostObject socket) {
    const auto held = h().lock();
    if (SocketState* state = socketOf("socketClose", socket)) {
        tcpClose(state->socket);
        // Marks the state as unconnected, so that later polls and writes leave the closed handle
        // alone. The received bytes are kept and can still be read.
        state->socket = kNoSocket;
    }
}

HostString pluginSocketReadAll(HostObject socket) {
    const auto held = h().lock();
    SocketState* state = socketOf("pluginSocketReadAll", socket);
    // A nil result returns before anything is taken, so the waiting bytes stay for the next read.
    if (state == nullptr || h().nilResult("pluginSocketReadAll")) {
        return nullptr;
    }
    // The count is worked out before taken polls, so the extra 1 MiB makes room for what that poll
    // adds. With 200 bytes held and 5000 arriving, the limit is 1048776 and all 5200 are returned.
    // Anything beyond the margin waits for the next call.
    return taken(*state, state->received.size() + (1 << 20), true);
}

HostString pluginSocketRead(HostObject socket, int count) {
    const auto held = h().lock();
    SocketState* state = socketOf("pluginSocketRead", socket);
    if (state == nullptr || h().nilResult("pluginSocketRead")) {
        return nullptr;
    }
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size
    // and empty the buffer.
    return taken(*state, static_cast<std::size_t>(std::max(count, 0)), true);
}

HostString pluginSocketLookahead(HostObject socket, int /*encoding*/) {
    const auto held = h().lock();
    SocketState* state = socketOf("pluginSocketLookahead", socket);
    if (state == nullptr || h().nilResult("pluginSocketLookahead")) {
        return nullptr;
    }
    return taken(*state, state->received.size() + (1 << 20), false);
}

void SocketWrite(HostObject socket, HostString data) {
    const auto held = h().lock();
    SocketState* state = socketOf("SocketWrite", socket);
    h().checkUse("SocketWrite", data);
    if (state == nullptr) {
        return;
    }
    // Without a connection tcpWrite is not called at all. A failed write sets only the error;
    // closing is left to poll or socketClose.
    if (state->socket == kNoSocket || !tcpWrite(state->socket, stringBytes(data).value_or(""))) {
        state->error = kSocketLostConnection;
    }
}

int socketLastErrorCode(HostObject socket, int /*unused*/) {
    const auto held = h().lock();
    SocketState* state = socketOf("socketLastErrorCode", socket);
    // Reading the error does not clear it, so the same code is returned until another call changes
    // it.
    return state != nullptr ? state->error : 0;
}

HostString socketLocalAddressGetter(HostObject socket) {
    const auto held = h().lock();
    SocketState* state = socketOf("socketLocalAddressGetter", socket);
    if (state == nullptr || h().nilResult("socketLocalAddressGetter")) {
        return nullptr;
    }
    return h().newString(state->socket != kNoSocket ? tcpLocalAddress(state->socket) : "",
                         kREALTextEncodingASCII);
}

void socketPoll(HostObject socket) {
    const auto held = h().lock();
    if (SocketState* state = socketOf("socketPoll", socket)) {
        poll(*state);
    }
}

// The bytes waiting to be read.
int socketGetEvents(HostObject socket, int /*unused*/) {
    const auto held = h().lock();
    SocketState* state = socketOf("socketGetEvents", socket);
    if (state == nullptr) {
        return 0;
    }
    // Polling first brings the count up to date; nothing is consumed, so a read can follow for
    // that many bytes.
    poll(*state);
    return static_cast<int>(state->received.size());
}

// Listening is not offered by this host's sockets: the address is taken.
void pluginSocketListen(HostObject socket) {
    const auto held = h().lock();
    if (SocketState* state = socketOf("pluginSocketListen", socket)) {
        state->error = kSocketAddressInUse;
    }
}

} // namespace entry

} // namespace zqvhost
