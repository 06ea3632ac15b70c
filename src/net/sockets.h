// The socket operations as the rest of the library reaches them: each wrapper
// calls the bound entry point of the socket layer, fails with the operation's
// ordinary failure value when the layer lacks it, and hands the call to the
// trace hook when tracing is on.
#pragma once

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
int select(int nfds, ws::fd_set* readfds, ws::fd_set* writefds, ws::fd_set* exceptfds,
           const timeval* timeout);
int send(SOCKET s, const char* buf, int len, int flags);
SOCKET socket(int af, int type, int protocol);
hostent* gethostbyname(const char* name);
servent* getservbyname(const char* name, const char* proto);
int WSAAsyncSelect(SOCKET s, QNFHWND hWnd, unsigned wMsg, long lEvent);
int WSAIsBlocking();
int WSACancelBlockingCall();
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

// Trace hooks: each receives the operation's result followed by its
// arguments and returns the result the caller sees. Null: not traced.
struct TraceHooks {
    SOCKET (*accept)(SOCKET, SOCKET, sockaddr*, int*);
    int (*bind)(int, SOCKET, const sockaddr*, int);
    int (*closesocket)(int, SOCKET);
    int (*connect)(int, SOCKET, const sockaddr*, int);
    int (*ioctlsocket)(int, SOCKET, long, unsigned long*);
    int (*getsockname)(int, SOCKET, sockaddr*, int*);
    int (*listen)(int, SOCKET, int);
    int (*recv)(int, SOCKET, char*, int, int);
    int (*select)(int, int, ws::fd_set*, ws::fd_set*, ws::fd_set*, const timeval*);
    int (*send)(int, SOCKET, const char*, int, int);
    SOCKET (*socket)(SOCKET, int, int, int);
    hostent* (*gethostbyname)(hostent*, const char*);
    servent* (*getservbyname)(servent*, const char*, const char*);
    int (*WSAAsyncSelect)(int, SOCKET, QNFHWND, unsigned, long);
    int (*WSAIsBlocking)(int);
    int (*WSACancelBlockingCall)(int);
};
TraceHooks& Trace();

}  // namespace net
