#include "net/sockets.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "frame/socket_library.h"
#include "net/secret_send.h"

namespace net {
namespace {

const qnf::SocketEntryPoints& Entry() {
    return qnf::SocketEntries();
}

// Read by every wrapper on any thread. The release store and the acquire loads make sure that a
// table's contents are visible before its pointer is followed.
std::atomic<const TraceHooks*> g_hooks{nullptr};

// Calls a bound operation, then its trace hook when one is set.
template <typename Result, typename Op, typename Hook, typename... Args>
Result Call(Op op, Hook TraceHooks::*slot, Result unbound, Args... args) {
    // With no entry neither the operation nor the hook runs, so a hook is not told of a call that
    // did not take place.
    if (op == nullptr) return unbound;
    // The operation comes first: a hook gets the same pointers and finds output parameters and
    // receive buffers already filled.
    Result result = op(args...);
    const TraceHooks* hooks = g_hooks.load(std::memory_order_acquire);
    if (hooks == nullptr || hooks->*slot == nullptr) return result;
    // The hook's return value replaces the result, so a hook that only records must return the
    // result it was given.
    return (hooks->*slot)(result, args...);
}

// The send hooks get a copy with any password masked; the bytes on the wire
// are the caller's.
template <typename Hook, typename... Rest>
int CallSendHook(Hook hook, int result, SOCKET s, const char* buf, int len, Rest... rest) {
    if (!SendingSecret()) return hook(result, s, buf, len, rest...);
    std::string masked = MaskSecret(buf, len);
    return hook(result, s, masked.data(), len, rest...);
}

}  // namespace

// Swaps the pointer and copies nothing. A call on another thread that has already loaded the old
// pointer goes on using the old table after this returns.
void SetTraceHooks(const TraceHooks* hooks) {
    g_hooks.store(hooks, std::memory_order_release);
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
    return Call<SOCKET>(Entry().accept, &TraceHooks::accept, ws::INVALID_SOCKET, s, addr, addrlen);
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    return Call<int>(Entry().bind, &TraceHooks::bind, ws::SOCKET_ERROR, s, name, namelen);
}

int closesocket(SOCKET s) {
    // SO_ACCEPTCONN tells a listening socket from the others. Only when the query succeeds and
    // answers 0 is the sending side shut down; if the query fails or an entry is missing, the
    // socket is simply closed.
    if (Entry().getsockopt != nullptr) {
        int listening = 0;
        int length = sizeof listening;
        if (Entry().getsockopt(s, ws::SOL_SOCKET, ws::SO_ACCEPTCONN,
                               reinterpret_cast<char*>(&listening), &length) == 0 &&
            listening == 0 && Entry().shutdown != nullptr)
            Entry().shutdown(s, ws::SD_SEND);  // straight on the layer, not traced
    }
    // The outcome of the shutdown is ignored; the caller learns only how the close went.
    return Call<int>(Entry().closesocket, &TraceHooks::closesocket, ws::SOCKET_ERROR, s);
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
    return Call<int>(Entry().connect, &TraceHooks::connect, ws::SOCKET_ERROR, s, name, namelen);
}

int ioctlsocket(SOCKET s, long cmd, unsigned long* argp) {
    return Call<int>(Entry().ioctlsocket, &TraceHooks::ioctlsocket, ws::SOCKET_ERROR, s, cmd, argp);
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
    return Call<int>(Entry().getsockname, &TraceHooks::getsockname, ws::SOCKET_ERROR, s, name,
                     namelen);
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) {
    return Call<int>(Entry().getpeername, &TraceHooks::getpeername, ws::SOCKET_ERROR, s, name,
                     namelen);
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    return Call<int>(Entry().getsockopt, &TraceHooks::getsockopt, ws::SOCKET_ERROR, s, level,
                     optname, optval, optlen);
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    return Call<int>(Entry().setsockopt, &TraceHooks::setsockopt, ws::SOCKET_ERROR, s, level,
                     optname, optval, optlen);
}

int listen(SOCKET s, int backlog) {
    return Call<int>(Entry().listen, &TraceHooks::listen, ws::SOCKET_ERROR, s, backlog);
}

int recv(SOCKET s, char* buf, int len, int flags) {
    return Call<int>(Entry().recv, &TraceHooks::recv, ws::SOCKET_ERROR, s, buf, len, flags);
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    return Call<int>(Entry().recvfrom, &TraceHooks::recvfrom, ws::SOCKET_ERROR, s, buf, len, flags,
                     from, fromlen);
}

int select(int nfds, ws::fd_set* readfds, ws::fd_set* writefds, ws::fd_set* exceptfds,
           const timeval* timeout) {
    // The layer rewrites the sets before the hook runs, so the hook sees the sockets that are
    // ready, not the ones that were asked about.
    return Call<int>(Entry().select, &TraceHooks::select, ws::SOCKET_ERROR, nfds, readfds, writefds,
                     exceptfds, timeout);
}

int send(SOCKET s, const char* buf, int len, int flags) {
    if (Entry().send == nullptr) return ws::SOCKET_ERROR;
    // The caller's bytes go out unchanged. Call is not used here because it would hand the hook
    // this same buffer, password included.
    int result = Entry().send(s, buf, len, flags);
    const TraceHooks* hooks = g_hooks.load(std::memory_order_acquire);
    if (hooks == nullptr || hooks->send == nullptr) return result;
    return CallSendHook(hooks->send, result, s, buf, len, flags);
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    if (Entry().sendto == nullptr) return ws::SOCKET_ERROR;
    int result = Entry().sendto(s, buf, len, flags, to, tolen);
    const TraceHooks* hooks = g_hooks.load(std::memory_order_acquire);
    if (hooks == nullptr || hooks->sendto == nullptr) return result;
    // The destination travels in the trailing arguments of CallSendHook, so only the data is ever
    // replaced.
    return CallSendHook(hooks->sendto, result, s, buf, len, flags, to, tolen);
}

int shutdown(SOCKET s, int how) {
    return Call<int>(Entry().shutdown, &TraceHooks::shutdown, ws::SOCKET_ERROR, s, how);
}

SOCKET socket(int af, int type, int protocol) {
    return Call<SOCKET>(Entry().socket, &TraceHooks::socket, ws::INVALID_SOCKET, af, type,
                        protocol);
}

hostent* gethostbyaddr(const char* addr, int len, int type) {
    // The unbound value is null, as for a lookup that found nothing; callers need just one check.
    // The service and protocol lookups below do the same.
    return Call<hostent*>(Entry().gethostbyaddr, &TraceHooks::gethostbyaddr, nullptr, addr, len,
                          type);
}

hostent* gethostbyname(const char* name) {
    return Call<hostent*>(Entry().gethostbyname, &TraceHooks::gethostbyname, nullptr, name);
}

int gethostname(char* name, int namelen) {
    return Call<int>(Entry().gethostname, &TraceHooks::gethostname, ws::SOCKET_ERROR, name,
                     namelen);
}

servent* getservbyport(int port, const char* proto) {
    return Call<servent*>(Entry().getservbyport, &TraceHooks::getservbyport, nullptr, port, proto);
}

servent* getservbyname(const char* name, const char* proto) {
    return Call<servent*>(Entry().getservbyname, &TraceHooks::getservbyname, nullptr, name, proto);
}

protoent* getprotobynumber(int number) {
    return Call<protoent*>(Entry().getprotobynumber, &TraceHooks::getprotobynumber, nullptr,
                           number);
}

protoent* getprotobyname(const char* name) {
    return Call<protoent*>(Entry().getprotobyname, &TraceHooks::getprotobyname, nullptr, name);
}

int WSAAsyncSelect(SOCKET s, QNFHWND hWnd, unsigned wMsg, long lEvent) {
    return Call<int>(Entry().WSAAsyncSelect, &TraceHooks::WSAAsyncSelect, ws::SOCKET_ERROR, s, hWnd,
                     wMsg, lEvent);
}

int getaddrinfo(const char* node, const char* service, const ws::ADDRINFOA* hints,
                ws::ADDRINFOA** result) {
    // Cleared before the entry is checked, so a layer without it leaves the caller an empty list
    // instead of an unset pointer. freeaddrinfo below accepts that null.
    if (result != nullptr) *result = nullptr;
    if (Entry().getaddrinfo == nullptr) return ws::WSANO_RECOVERY;
    return Entry().getaddrinfo(node, service, hints, result);
}

bool HasAddressLookup() {
    // Both entries are required, since a list that could be fetched but not released would leak.
    return Entry().getaddrinfo != nullptr && Entry().freeaddrinfo != nullptr;
}

void freeaddrinfo(ws::ADDRINFOA* list) {
    if (list != nullptr && Entry().freeaddrinfo != nullptr) Entry().freeaddrinfo(list);
}

const char* inet_ntop(int family, const void* address, char* text, std::size_t size) {
    if (Entry().inet_ntop == nullptr) return nullptr;
    return Entry().inet_ntop(family, address, text, size);
}

int WSAIsBlocking() {
    // The unbound value is 0, meaning that no blocking call is in progress. SOCKET_ERROR is
    // non-zero and would read as yes.
    return Call<int>(Entry().WSAIsBlocking, &TraceHooks::WSAIsBlocking, 0);
}

int WSAUnhookBlockingHook() {
    return Call<int>(Entry().WSAUnhookBlockingHook, &TraceHooks::WSAUnhookBlockingHook,
                     ws::SOCKET_ERROR);
}

ws::FARPROC WSASetBlockingHook(ws::FARPROC lpBlockFunc) {
    return Call<ws::FARPROC>(Entry().WSASetBlockingHook, &TraceHooks::WSASetBlockingHook, nullptr,
                             lpBlockFunc);
}

int WSACancelBlockingCall() {
    return Call<int>(Entry().WSACancelBlockingCall, &TraceHooks::WSACancelBlockingCall,
                     ws::SOCKET_ERROR);
}

ws::HANDLE WSAAsyncGetServByName(QNFHWND hWnd, unsigned wMsg, const char* name, const char* proto,
                                 char* buf, int buflen) {
    // The request only starts here: the layer fills buf later and announces it by sending wMsg to
    // hWnd, so buf must stay valid until then and the hook sees no answer yet. Null means the
    // request was not started. The asynchronous lookups that follow work alike.
    return Call<ws::HANDLE>(Entry().WSAAsyncGetServByName, &TraceHooks::WSAAsyncGetServByName,
                            nullptr, hWnd, wMsg, name, proto, buf, buflen);
}

ws::HANDLE WSAAsyncGetServByPort(QNFHWND hWnd, unsigned wMsg, int port, const char* proto,
                                 char* buf, int buflen) {
    return Call<ws::HANDLE>(Entry().WSAAsyncGetServByPort, &TraceHooks::WSAAsyncGetServByPort,
                            nullptr, hWnd, wMsg, port, proto, buf, buflen);
}

ws::HANDLE WSAAsyncGetProtoByName(QNFHWND hWnd, unsigned wMsg, const char* name, char* buf,
                                  int buflen) {
    return Call<ws::HANDLE>(Entry().WSAAsyncGetProtoByName, &TraceHooks::WSAAsyncGetProtoByName,
                            nullptr, hWnd, wMsg, name, buf, buflen);
}

ws::HANDLE WSAAsyncGetProtoByNumber(QNFHWND hWnd, unsigned wMsg, int number, char* buf,
                                    int buflen) {
    return Call<ws::HANDLE>(Entry().WSAAsyncGetProtoByNumber, &TraceHooks::WSAAsyncGetProtoByNumber,
                            nullptr, hWnd, wMsg, number, buf, buflen);
}

ws::HANDLE WSAAsyncGetHostByName(QNFHWND hWnd, unsigned wMsg, const char* name, char* buf,
                                 int buflen) {
    return Call<ws::HANDLE>(Entry().WSAAsyncGetHostByName, &TraceHooks::WSAAsyncGetHostByName,
                            nullptr, hWnd, wMsg, name, buf, buflen);
}

ws::HANDLE WSAAsyncGetHostByAddr(QNFHWND hWnd, unsigned wMsg, const char* addr, int len, int type,
                                 char* buf, int buflen) {
    return Call<ws::HANDLE>(Entry().WSAAsyncGetHostByAddr, &TraceHooks::WSAAsyncGetHostByAddr,
                            nullptr, hWnd, wMsg, addr, len, type, buf, buflen);
}

int WSACancelAsyncRequest(ws::HANDLE hAsyncTaskHandle) {
    // Takes the handle one of the asynchronous lookups above returned.
    return Call<int>(Entry().WSACancelAsyncRequest, &TraceHooks::WSACancelAsyncRequest,
                     ws::SOCKET_ERROR, hAsyncTaskHandle);
}

int WSAGetLastError() {
    // A missing entry is reported as an error of its own, because 0 would tell the caller that
    // nothing had failed.
    return Entry().WSAGetLastError ? Entry().WSAGetLastError() : ws::WSANOTINITIALISED;
}

void WSASetLastError(int error) {
    if (Entry().WSASetLastError) Entry().WSASetLastError(error);
}

void SendAtOnce(SOCKET s) {
    int on = 1;
    // Goes through the wrapper above, so the option shows up in a trace. The result is dropped on
    // purpose, as the connection works without it.
    setsockopt(s, ws::IPPROTO_TCP, ws::TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

std::uint16_t htons(std::uint16_t value) {
    if (Entry().htons) return Entry().htons(value);
    // Swaps the two bytes, as a little-endian host needs: port 21 is 0x0015 and becomes 0x1500.
    // The cast drops the bits that the left shift pushes above 16.
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint16_t ntohs(std::uint16_t value) {
    if (Entry().ntohs) return Entry().ntohs(value);
    // The same swap undoes itself: 0x1500 becomes 0x0015 again.
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t htonl(std::uint32_t value) {
    if (Entry().htonl) return Entry().htonl(value);
    // Reverses the four bytes: 0x01020304 gives 0x01, 0x0200, 0x030000 and 0x04000000, together
    // 0x04030201.
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

std::uint32_t ntohl(std::uint32_t value) {
    if (Entry().ntohl) return Entry().ntohl(value);
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

const char* inet_ntoa(in_addr address) {
    if (Entry().inet_ntoa) return Entry().inet_ntoa(address);
    static char text[16];
    // The address is in network order, so its bytes lie in memory in reading order, whatever the
    // host: 127, 0, 0, 1 for the loopback address.
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

std::uint32_t inet_addr(const char* text) {
    // The layer is not asked, so which texts count as an address does not depend on it.
    return ParseDottedAddress(text);
}

}  // namespace net
