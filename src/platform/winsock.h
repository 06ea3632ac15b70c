// The socket library: Winsock 1.1 names, numbers and behaviour over POSIX
// sockets. The library reaches it only through the module table returned by
// SocketModule(), so every entry point here has the classic signature.
//
// Sockets are POSIX descriptors. Each is blocking by default as far as the
// caller can tell; underneath the descriptor is always non-blocking, and a
// blocking call waits on the socket and on the calling thread's message queue
// at once, running the blocking hook while messages are pending.
//
// The host headers define many of these names as macros with other values
// (SOL_SOCKET, SO_*, FIONBIO, FD_SETSIZE, ...). This header removes those
// macros after keeping the host values in ws::sys, so that ws::SOL_SOCKET and
// the like mean the Winsock numbers. Write them qualified (ws::AF_INET).
#pragma once

#ifdef _WIN32
#include "platform/windows/winsock.h"
#else

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>

#include "platform/module.h"
#include "qnfwin.h"

// The host's values of the names redefined below, for the implementation.
namespace ws::sys {
inline constexpr int kAfInet = AF_INET;
inline constexpr int kAfInet6 = AF_INET6;
inline constexpr int kSolSocket = SOL_SOCKET;
inline constexpr int kSoDebug = SO_DEBUG;
inline constexpr int kSoAcceptConn = SO_ACCEPTCONN;
inline constexpr int kSoReuseAddr = SO_REUSEADDR;
inline constexpr int kSoKeepAlive = SO_KEEPALIVE;
inline constexpr int kSoDontRoute = SO_DONTROUTE;
inline constexpr int kSoBroadcast = SO_BROADCAST;
inline constexpr int kSoLinger = SO_LINGER;
inline constexpr int kSoOobInline = SO_OOBINLINE;
inline constexpr int kSoSndBuf = SO_SNDBUF;
inline constexpr int kSoRcvBuf = SO_RCVBUF;
inline constexpr int kSoError = SO_ERROR;
inline constexpr int kSoType = SO_TYPE;
inline constexpr int kTcpNoDelay = TCP_NODELAY;
inline constexpr int kTcpKeepIdle = TCP_KEEPIDLE;
inline constexpr int kTcpKeepInterval = TCP_KEEPINTVL;
inline constexpr unsigned long kFionRead = FIONREAD;
}  // namespace ws::sys

#undef FD_SETSIZE
#undef AF_INET
#undef AF_INET6
#undef SOL_SOCKET
#undef SO_DEBUG
#undef SO_ACCEPTCONN
#undef SO_REUSEADDR
#undef SO_KEEPALIVE
#undef SO_DONTROUTE
#undef SO_BROADCAST
#undef SO_LINGER
#undef SO_OOBINLINE
#undef SO_SNDBUF
#undef SO_RCVBUF
#undef SO_SNDLOWAT
#undef SO_RCVLOWAT
#undef SO_SNDTIMEO
#undef SO_RCVTIMEO
#undef SO_ERROR
#undef SO_TYPE
#undef TCP_NODELAY
#undef TCP_KEEPIDLE
#undef TCP_KEEPINTVL
#undef INADDR_NONE
#undef FIONBIO
#undef FIONREAD
#undef SIOCATMARK
#undef htonl
#undef htons
#undef ntohl
#undef ntohs

namespace ws {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

using FARPROC = int (*)();
using HANDLE = void*;

// A set is a count and an array, so descriptor numbers are not limited.
constexpr unsigned FD_SETSIZE = 64;
struct fd_set {
    unsigned fd_count;
    SOCKET fd_array[FD_SETSIZE];
};

void FD_ZERO_(fd_set* set);
void FD_SET_(SOCKET s, fd_set* set);  // ignored when the set is full
void FD_CLR_(SOCKET s, fd_set* set);
int FD_ISSET_(SOCKET s, const fd_set* set);

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;
struct WSADATA {
    uint16_t wVersion;
    uint16_t wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};

// The linger record of SO_LINGER, as Winsock has it.
struct linger {
    unsigned short l_onoff;
    unsigned short l_linger;
};

// Error numbers.
constexpr int WSABASEERR = 10000;
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETOOMANYREFS = 10059;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAELOOP = 10062;
constexpr int WSAENAMETOOLONG = 10063;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAENOTEMPTY = 10066;
constexpr int WSAEPROCLIM = 10067;
constexpr int WSAEUSERS = 10068;
constexpr int WSAEDQUOT = 10069;
constexpr int WSAESTALE = 10070;
constexpr int WSAEREMOTE = 10071;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAEDISCON = 10101;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;
constexpr int WSANO_ADDRESS = WSANO_DATA;

// ioctlsocket commands.
constexpr long FIONBIO = static_cast<long>(0x8004667EUL);
constexpr long FIONREAD = static_cast<long>(0x4004667FUL);
constexpr long SIOCATMARK = static_cast<long>(0x40047307UL);

// Levels and options.
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_DEBUG = 0x0001;
constexpr int SO_ACCEPTCONN = 0x0002;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_KEEPALIVE = 0x0008;
constexpr int SO_DONTROUTE = 0x0010;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_OOBINLINE = 0x0100;
constexpr int SO_DONTLINGER = ~SO_LINGER;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int SO_ERROR = 0x1007;
constexpr int SO_TYPE = 0x1008;
constexpr int IPPROTO_TCP = 6;
constexpr int TCP_NODELAY = 0x0001;
// Seconds of idleness before the first keepalive probe, and between probes
// (the numbers of later Winsock versions).
constexpr int TCP_KEEPIDLE = 3;
constexpr int TCP_KEEPINTVL = 17;

constexpr int AF_INET = 2;
constexpr int AF_INET6 = 23;  // sockaddr_in6 records carry this family number
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr uint32_t INADDR_NONE = 0xFFFFFFFFu;

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

constexpr int MSG_OOB = 0x1;
constexpr int MSG_PEEK = 0x2;
constexpr int MSG_DONTROUTE = 0x4;

// WSAAsyncSelect events; a notification's lParam is WSAMAKESELECTREPLY.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr long WSAMAKESELECTREPLY(long event, long error) {
    return (error << 16) | event;
}
constexpr long WSAGETSELECTEVENT(long lParam) {
    return lParam & 0xFFFF;
}
constexpr long WSAGETSELECTERROR(long lParam) {
    return (lParam >> 16) & 0xFFFF;
}

// The record of getaddrinfo, laid out as Winsock has it. AI_PASSIVE,
// AI_CANONNAME and AI_NUMERICHOST have the host's values.
struct ADDRINFOA {
    int ai_flags;
    int ai_family;  // AF_INET or AF_INET6
    int ai_socktype;
    int ai_protocol;
    std::size_t ai_addrlen;
    char* ai_canonname;
    sockaddr* ai_addr;
    ADDRINFOA* ai_next;
};

// The 46 entry points of version 1.1, and three of version 2 that know
// IPv6 (after WSAAsyncSelect).
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
int bind(SOCKET s, const sockaddr* name, int namelen);
int closesocket(SOCKET s);
int connect(SOCKET s, const sockaddr* name, int namelen);
int ioctlsocket(SOCKET s, long cmd, unsigned long* argp);
int getpeername(SOCKET s, sockaddr* name, int* namelen);
int getsockname(SOCKET s, sockaddr* name, int* namelen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
uint32_t htonl(uint32_t hostlong);
uint16_t htons(uint16_t hostshort);
uint32_t inet_addr(const char* cp);
char* inet_ntoa(in_addr in);  // per-thread buffer
int listen(SOCKET s, int backlog);
uint32_t ntohl(uint32_t netlong);
uint16_t ntohs(uint16_t netshort);
int recv(SOCKET s, char* buf, int len, int flags);
int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen);
// nfds is ignored; a null timeout waits without limit, a zero one only polls.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);
int send(SOCKET s, const char* buf, int len, int flags);
int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int shutdown(SOCKET s, int how);
SOCKET socket(int af, int type, int protocol);
// The look-ups return per-thread storage, valid until the thread's next call.
hostent* gethostbyaddr(const char* addr, int len, int type);
hostent* gethostbyname(const char* name);
int gethostname(char* name, int namelen);
servent* getservbyport(int port, const char* proto);
servent* getservbyname(const char* name, const char* proto);
protoent* getprotobynumber(int proto);
protoent* getprotobyname(const char* name);
int WSAStartup(uint16_t wVersionRequired, WSADATA* lpWSAData);
int WSACleanup();
void WSASetLastError(int iError);
int WSAGetLastError();
int WSAIsBlocking();
int WSAUnhookBlockingHook();
// One hook for the whole process; returns the previous one.
FARPROC WSASetBlockingHook(FARPROC lpBlockFunc);
int WSACancelBlockingCall();
// The asynchronous look-ups are not offered: they fail with WSAEOPNOTSUPP.
HANDLE WSAAsyncGetServByName(QNFHWND hWnd, unsigned wMsg, const char* name, const char* proto,
                             char* buf, int buflen);
HANDLE WSAAsyncGetServByPort(QNFHWND hWnd, unsigned wMsg, int port, const char* proto, char* buf,
                             int buflen);
HANDLE WSAAsyncGetProtoByName(QNFHWND hWnd, unsigned wMsg, const char* name, char* buf, int buflen);
HANDLE WSAAsyncGetProtoByNumber(QNFHWND hWnd, unsigned wMsg, int number, char* buf, int buflen);
HANDLE WSAAsyncGetHostByName(QNFHWND hWnd, unsigned wMsg, const char* name, char* buf, int buflen);
HANDLE WSAAsyncGetHostByAddr(QNFHWND hWnd, unsigned wMsg, const char* addr, int len, int type,
                             char* buf, int buflen);
int WSACancelAsyncRequest(HANDLE hAsyncTaskHandle);
int WSAAsyncSelect(SOCKET s, QNFHWND hWnd, unsigned wMsg, long lEvent);
// Returns 0 or a Winsock error number (also the thread's last error).
int getaddrinfo(const char* node, const char* service, const ADDRINFOA* hints, ADDRINFOA** result);
void freeaddrinfo(ADDRINFOA* list);
const char* inet_ntop(int family, const void* address, char* text, std::size_t size);

}  // namespace ws

#endif  // !_WIN32

#include "platform/winsock_entries.h"
