// The socket operations as the rest of the library reaches them: each wrapper
// calls the bound entry point of the socket layer, fails with the operation's
// ordinary failure value when the layer lacks it, and hands the call to the
// trace hook when one is bound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/winsock.h"

namespace net {

using ws::SOCKET;

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
int bind(SOCKET s, const sockaddr* name, int namelen);
// Shuts the sending side of a connected (non-listening) socket down first.
int closesocket(SOCKET s);
int connect(SOCKET s, const sockaddr* name, int namelen);
int ioctlsocket(SOCKET s, long cmd, unsigned long* argp);
int getsockname(SOCKET s, sockaddr* name, int* namelen);
int getpeername(SOCKET s, sockaddr* name, int* namelen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int listen(SOCKET s, int backlog);
int recv(SOCKET s, char* buf, int len, int flags);
int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen);
int select(int nfds, ws::fd_set* readfds, ws::fd_set* writefds, ws::fd_set* exceptfds,
           const timeval* timeout);
// The hook sees a copy with any password masked (see SecretSend).
int send(SOCKET s, const char* buf, int len, int flags);
int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen);
int shutdown(SOCKET s, int how);
SOCKET socket(int af, int type, int protocol);
hostent* gethostbyaddr(const char* addr, int len, int type);
hostent* gethostbyname(const char* name);
int gethostname(char* name, int namelen);
servent* getservbyport(int port, const char* proto);
servent* getservbyname(const char* name, const char* proto);
protoent* getprotobynumber(int number);
protoent* getprotobyname(const char* name);
int WSAAsyncSelect(SOCKET s, QNFHWND hWnd, unsigned wMsg, long lEvent);
// 0 or a socket error number; WSANO_RECOVERY when the layer lacks it.
int getaddrinfo(const char* node, const char* service, const ws::ADDRINFOA* hints,
                ws::ADDRINFOA** result);
void freeaddrinfo(ws::ADDRINFOA* list);
// Whether the layer offers getaddrinfo.
bool HasAddressLookup();
// Null when the layer lacks it.
const char* inet_ntop(int family, const void* address, char* text, std::size_t size);
int WSAIsBlocking();
int WSAUnhookBlockingHook();
ws::FARPROC WSASetBlockingHook(ws::FARPROC lpBlockFunc);
int WSACancelBlockingCall();
ws::HANDLE WSAAsyncGetServByName(QNFHWND hWnd, unsigned wMsg, const char* name, const char* proto,
                                 char* buf, int buflen);
ws::HANDLE WSAAsyncGetServByPort(QNFHWND hWnd, unsigned wMsg, int port, const char* proto,
                                 char* buf, int buflen);
ws::HANDLE WSAAsyncGetProtoByName(QNFHWND hWnd, unsigned wMsg, const char* name, char* buf,
                                  int buflen);
ws::HANDLE WSAAsyncGetProtoByNumber(QNFHWND hWnd, unsigned wMsg, int number, char* buf, int buflen);
ws::HANDLE WSAAsyncGetHostByName(QNFHWND hWnd, unsigned wMsg, const char* name, char* buf,
                                 int buflen);
ws::HANDLE WSAAsyncGetHostByAddr(QNFHWND hWnd, unsigned wMsg, const char* addr, int len, int type,
                                 char* buf, int buflen);
int WSACancelAsyncRequest(ws::HANDLE hAsyncTaskHandle);
int WSAGetLastError();
void WSASetLastError(int error);

// Turns off the delay of small writes (TCP_NODELAY): a command line, or the
// last handshake record, must not wait for the peer's delayed acknowledgement
// of what went before. Best effort: a layer without the option sends as before.
void SendAtOnce(SOCKET s);

std::uint16_t htons(std::uint16_t value);
std::uint16_t ntohs(std::uint16_t value);
std::uint32_t htonl(std::uint32_t value);
std::uint32_t ntohl(std::uint32_t value);
// Shared buffer, overwritten by the next call.
const char* inet_ntoa(in_addr address);
// Parsed by the library itself (ParseDottedAddress).
std::uint32_t inet_addr(const char* text);

// A dotted IPv4 address ("a.b.c.d", "a.b.c", "a.b", "a"; parts in decimal or
// 0x-hexadecimal, '.' or ':' between parts) in network byte order, or
// INADDR_NONE (0xFFFFFFFF) for text that is not an address.
std::uint32_t ParseDottedAddress(const char* text);

// A trace hook receives the operation's result followed by its arguments
// and returns the result the caller sees.
template <typename F>
struct HookOf;
template <typename R, typename... A>
struct HookOf<R (*)(A...)> {
    using type = R (*)(R, A...);
};

// One slot per traced operation; null leaves it untraced.
struct TraceHooks {
#define QNF_TRACED(name) HookOf<ws::name##_fn>::type name;
#include "net/traced_calls.inc"
#undef QNF_TRACED
};

// Puts a table of hooks in place for every thread (null: none). The table
// must outlive every socket call made after this.
void SetTraceHooks(const TraceHooks* hooks);

}  // namespace net
