#include "net/sockets.h"

#include <cstdio>

#include "frame/socket_library.h"

namespace net {
namespace {

const qnf::SocketEntryPoints& Entry() {
    return qnf::SocketEntries();
}

TraceHooks g_trace{};

// Calls a bound operation, then its trace hook when one is set.
template <typename Result, typename Op, typename Hook, typename... Args>
Result Call(Op op, Hook hook, Result unbound, Args... args) {
    if (op == nullptr) return unbound;
    Result result = op(args...);
    if (hook != nullptr) return hook(result, args...);
    return result;
}

}  // namespace

TraceHooks& Trace() {
    return g_trace;
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
    return Call<SOCKET>(Entry().accept, g_trace.accept, ws::INVALID_SOCKET, s, addr, addrlen);
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    return Call<int>(Entry().bind, g_trace.bind, ws::SOCKET_ERROR, s, name, namelen);
}

int closesocket(SOCKET s) {
    if (Entry().getsockopt != nullptr) {
        int listening = 0;
        int length = sizeof listening;
        if (Entry().getsockopt(s, ws::SOL_SOCKET, ws::SO_ACCEPTCONN,
                               reinterpret_cast<char*>(&listening), &length) == 0 &&
            listening == 0 && Entry().shutdown != nullptr)
            Entry().shutdown(s, ws::SD_SEND);  // straight on the layer, not traced
    }
    return Call<int>(Entry().closesocket, g_trace.closesocket, ws::SOCKET_ERROR, s);
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
    return Call<int>(Entry().connect, g_trace.connect, ws::SOCKET_ERROR, s, name, namelen);
}

int ioctlsocket(SOCKET s, long cmd, unsigned long* argp) {
    return Call<int>(Entry().ioctlsocket, g_trace.ioctlsocket, ws::SOCKET_ERROR, s, cmd, argp);
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
    return Call<int>(Entry().getsockname, g_trace.getsockname, ws::SOCKET_ERROR, s, name, namelen);
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) {
    if (Entry().getpeername == nullptr) return ws::SOCKET_ERROR;
    return Entry().getpeername(s, name, namelen);
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    if (Entry().getsockopt == nullptr) return ws::SOCKET_ERROR;
    return Entry().getsockopt(s, level, optname, optval, optlen);
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    if (Entry().setsockopt == nullptr) return ws::SOCKET_ERROR;
    return Entry().setsockopt(s, level, optname, optval, optlen);
}

int listen(SOCKET s, int backlog) {
    return Call<int>(Entry().listen, g_trace.listen, ws::SOCKET_ERROR, s, backlog);
}

int recv(SOCKET s, char* buf, int len, int flags) {
    return Call<int>(Entry().recv, g_trace.recv, ws::SOCKET_ERROR, s, buf, len, flags);
}

int select(int nfds, ws::fd_set* readfds, ws::fd_set* writefds, ws::fd_set* exceptfds,
           const timeval* timeout) {
    return Call<int>(Entry().select, g_trace.select, ws::SOCKET_ERROR, nfds, readfds, writefds,
                     exceptfds, timeout);
}

int send(SOCKET s, const char* buf, int len, int flags) {
    return Call<int>(Entry().send, g_trace.send, ws::SOCKET_ERROR, s, buf, len, flags);
}

SOCKET socket(int af, int type, int protocol) {
    return Call<SOCKET>(Entry().socket, g_trace.socket, ws::INVALID_SOCKET, af, type, protocol);
}

hostent* gethostbyname(const char* name) {
    return Call<hostent*>(Entry().gethostbyname, g_trace.gethostbyname, nullptr, name);
}

servent* getservbyname(const char* name, const char* proto) {
    return Call<servent*>(Entry().getservbyname, g_trace.getservbyname, nullptr, name, proto);
}

int WSAAsyncSelect(SOCKET s, QNFHWND hWnd, unsigned wMsg, long lEvent) {
    return Call<int>(Entry().WSAAsyncSelect, g_trace.WSAAsyncSelect, ws::SOCKET_ERROR, s, hWnd,
                     wMsg, lEvent);
}

int WSAIsBlocking() {
    return Call<int>(Entry().WSAIsBlocking, g_trace.WSAIsBlocking, 0);
}

int WSACancelBlockingCall() {
    return Call<int>(Entry().WSACancelBlockingCall, g_trace.WSACancelBlockingCall,
                     ws::SOCKET_ERROR);
}

int WSAGetLastError() {
    return Entry().WSAGetLastError ? Entry().WSAGetLastError() : ws::WSANOTINITIALISED;
}

void WSASetLastError(int error) {
    if (Entry().WSASetLastError) Entry().WSASetLastError(error);
}

void SendAtOnce(SOCKET s) {
    int on = 1;
    setsockopt(s, ws::IPPROTO_TCP, ws::TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

std::uint16_t htons(std::uint16_t value) {
    if (Entry().htons) return Entry().htons(value);
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint16_t ntohs(std::uint16_t value) {
    if (Entry().ntohs) return Entry().ntohs(value);
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t htonl(std::uint32_t value) {
    if (Entry().htonl) return Entry().htonl(value);
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

std::uint32_t ntohl(std::uint32_t value) {
    if (Entry().ntohl) return Entry().ntohl(value);
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

const char* inet_ntoa(in_addr address) {
    if (Entry().inet_ntoa) return Entry().inet_ntoa(address);
    static char text[16];
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

std::uint32_t inet_addr(const char* text) {
    return ParseDottedAddress(text);
}

}  // namespace net
