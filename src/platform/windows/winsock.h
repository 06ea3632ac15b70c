// The socket library on Windows: the real Winsock 2 (ws2_32) under the names
// the rooms use. The library reaches it only through the module table returned
// by SocketModule(), as on Linux; the blocking-call machinery of Winsock 1.1
// (the blocking hook, WSAIsBlocking, WSACancelBlockingCall, one blocking call
// per thread) is this layer's own, since Winsock 2 dropped it, and select is
// the call that keeps it.
//
// The system headers define the numbers below as macros; they are kept here as
// constants of ws (the same Winsock numbers the Linux side uses) and the macros
// removed, so that ws::AF_INET and the like read the same on both sides.
#pragma once

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <cstddef>
#include <cstdint>

#include "platform/module.h"
#include "qnfwin.h"

namespace ws::sys {
inline constexpr int kAfInet = AF_INET;
inline constexpr int kAfInet6 = AF_INET6;
}  // namespace ws::sys

namespace ws::windows_values {
inline constexpr unsigned kFD_SETSIZE = FD_SETSIZE;
inline constexpr int kAF_INET = AF_INET;
inline constexpr int kAF_INET6 = AF_INET6;
inline constexpr int kSOL_SOCKET = SOL_SOCKET;
inline constexpr int kSO_DEBUG = SO_DEBUG;
inline constexpr int kSO_ACCEPTCONN = SO_ACCEPTCONN;
inline constexpr int kSO_REUSEADDR = SO_REUSEADDR;
inline constexpr int kSO_KEEPALIVE = SO_KEEPALIVE;
inline constexpr int kSO_DONTROUTE = SO_DONTROUTE;
inline constexpr int kSO_BROADCAST = SO_BROADCAST;
inline constexpr int kSO_LINGER = SO_LINGER;
inline constexpr int kSO_OOBINLINE = SO_OOBINLINE;
inline constexpr int kSO_DONTLINGER = SO_DONTLINGER;
inline constexpr int kSO_SNDBUF = SO_SNDBUF;
inline constexpr int kSO_RCVBUF = SO_RCVBUF;
inline constexpr int kSO_ERROR = SO_ERROR;
inline constexpr int kSO_TYPE = SO_TYPE;
inline constexpr int kIPPROTO_TCP = IPPROTO_TCP;
inline constexpr int kTCP_NODELAY = TCP_NODELAY;
// Seconds of idleness before the first keepalive probe, and between probes (the
// numbers of later Winsock versions; not all system headers name them).
inline constexpr int kTCP_KEEPIDLE = 3;
inline constexpr int kTCP_KEEPINTVL = 17;
inline constexpr int kSOCK_STREAM = SOCK_STREAM;
inline constexpr int kSOCK_DGRAM = SOCK_DGRAM;
inline constexpr uint32_t kINADDR_NONE = INADDR_NONE;
inline constexpr int kSD_RECEIVE = SD_RECEIVE;
inline constexpr int kSD_SEND = SD_SEND;
inline constexpr int kSD_BOTH = SD_BOTH;
inline constexpr int kMSG_OOB = MSG_OOB;
inline constexpr int kMSG_PEEK = MSG_PEEK;
inline constexpr int kMSG_DONTROUTE = MSG_DONTROUTE;
inline constexpr long kFD_READ = FD_READ;
inline constexpr long kFD_WRITE = FD_WRITE;
inline constexpr long kFD_OOB = FD_OOB;
inline constexpr long kFD_ACCEPT = FD_ACCEPT;
inline constexpr long kFD_CONNECT = FD_CONNECT;
inline constexpr long kFD_CLOSE = FD_CLOSE;
inline constexpr long kFIONBIO = FIONBIO;
inline constexpr long kFIONREAD = FIONREAD;
inline constexpr long kSIOCATMARK = SIOCATMARK;
inline constexpr ::SOCKET kINVALID_SOCKET = INVALID_SOCKET;
inline constexpr int kSOCKET_ERROR = SOCKET_ERROR;
inline constexpr int kWSABASEERR = WSABASEERR;
inline constexpr int kWSAEINTR = WSAEINTR;
inline constexpr int kWSAEBADF = WSAEBADF;
inline constexpr int kWSAEACCES = WSAEACCES;
inline constexpr int kWSAEFAULT = WSAEFAULT;
inline constexpr int kWSAEINVAL = WSAEINVAL;
inline constexpr int kWSAEMFILE = WSAEMFILE;
inline constexpr int kWSAEWOULDBLOCK = WSAEWOULDBLOCK;
inline constexpr int kWSAEINPROGRESS = WSAEINPROGRESS;
inline constexpr int kWSAEALREADY = WSAEALREADY;
inline constexpr int kWSAENOTSOCK = WSAENOTSOCK;
inline constexpr int kWSAEDESTADDRREQ = WSAEDESTADDRREQ;
inline constexpr int kWSAEMSGSIZE = WSAEMSGSIZE;
inline constexpr int kWSAEPROTOTYPE = WSAEPROTOTYPE;
inline constexpr int kWSAENOPROTOOPT = WSAENOPROTOOPT;
inline constexpr int kWSAEPROTONOSUPPORT = WSAEPROTONOSUPPORT;
inline constexpr int kWSAESOCKTNOSUPPORT = WSAESOCKTNOSUPPORT;
inline constexpr int kWSAEOPNOTSUPP = WSAEOPNOTSUPP;
inline constexpr int kWSAEPFNOSUPPORT = WSAEPFNOSUPPORT;
inline constexpr int kWSAEAFNOSUPPORT = WSAEAFNOSUPPORT;
inline constexpr int kWSAEADDRINUSE = WSAEADDRINUSE;
inline constexpr int kWSAEADDRNOTAVAIL = WSAEADDRNOTAVAIL;
inline constexpr int kWSAENETDOWN = WSAENETDOWN;
inline constexpr int kWSAENETUNREACH = WSAENETUNREACH;
inline constexpr int kWSAENETRESET = WSAENETRESET;
inline constexpr int kWSAECONNABORTED = WSAECONNABORTED;
inline constexpr int kWSAECONNRESET = WSAECONNRESET;
inline constexpr int kWSAENOBUFS = WSAENOBUFS;
inline constexpr int kWSAEISCONN = WSAEISCONN;
inline constexpr int kWSAENOTCONN = WSAENOTCONN;
inline constexpr int kWSAESHUTDOWN = WSAESHUTDOWN;
inline constexpr int kWSAETOOMANYREFS = WSAETOOMANYREFS;
inline constexpr int kWSAETIMEDOUT = WSAETIMEDOUT;
inline constexpr int kWSAECONNREFUSED = WSAECONNREFUSED;
inline constexpr int kWSAELOOP = WSAELOOP;
inline constexpr int kWSAENAMETOOLONG = WSAENAMETOOLONG;
inline constexpr int kWSAEHOSTDOWN = WSAEHOSTDOWN;
inline constexpr int kWSAEHOSTUNREACH = WSAEHOSTUNREACH;
inline constexpr int kWSAENOTEMPTY = WSAENOTEMPTY;
inline constexpr int kWSAEPROCLIM = WSAEPROCLIM;
inline constexpr int kWSAEUSERS = WSAEUSERS;
inline constexpr int kWSAEDQUOT = WSAEDQUOT;
inline constexpr int kWSAESTALE = WSAESTALE;
inline constexpr int kWSAEREMOTE = WSAEREMOTE;
inline constexpr int kWSASYSNOTREADY = WSASYSNOTREADY;
inline constexpr int kWSAVERNOTSUPPORTED = WSAVERNOTSUPPORTED;
inline constexpr int kWSANOTINITIALISED = WSANOTINITIALISED;
inline constexpr int kWSAEDISCON = WSAEDISCON;
inline constexpr int kWSAHOST_NOT_FOUND = WSAHOST_NOT_FOUND;
inline constexpr int kWSATRY_AGAIN = WSATRY_AGAIN;
inline constexpr int kWSANO_RECOVERY = WSANO_RECOVERY;
inline constexpr int kWSANO_DATA = WSANO_DATA;
inline constexpr int kWSANO_ADDRESS = WSANO_ADDRESS;
}  // namespace ws::windows_values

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
#undef SO_DONTLINGER
#undef SO_SNDBUF
#undef SO_RCVBUF
#undef SO_ERROR
#undef SO_TYPE
#undef IPPROTO_TCP
#undef TCP_NODELAY
#undef TCP_KEEPIDLE
#undef TCP_KEEPINTVL
#undef SOCK_STREAM
#undef SOCK_DGRAM
#undef INADDR_NONE
#undef SD_RECEIVE
#undef SD_SEND
#undef SD_BOTH
#undef MSG_OOB
#undef MSG_PEEK
#undef MSG_DONTROUTE
#undef FD_READ
#undef FD_WRITE
#undef FD_OOB
#undef FD_ACCEPT
#undef FD_CONNECT
#undef FD_CLOSE
#undef FIONBIO
#undef FIONREAD
#undef SIOCATMARK
#undef INVALID_SOCKET
#undef SOCKET_ERROR
#undef WSABASEERR
#undef WSAEINTR
#undef WSAEBADF
#undef WSAEACCES
#undef WSAEFAULT
#undef WSAEINVAL
#undef WSAEMFILE
#undef WSAEWOULDBLOCK
#undef WSAEINPROGRESS
#undef WSAEALREADY
#undef WSAENOTSOCK
#undef WSAEDESTADDRREQ
#undef WSAEMSGSIZE
#undef WSAEPROTOTYPE
#undef WSAENOPROTOOPT
#undef WSAEPROTONOSUPPORT
#undef WSAESOCKTNOSUPPORT
#undef WSAEOPNOTSUPP
#undef WSAEPFNOSUPPORT
#undef WSAEAFNOSUPPORT
#undef WSAEADDRINUSE
#undef WSAEADDRNOTAVAIL
#undef WSAENETDOWN
#undef WSAENETUNREACH
#undef WSAENETRESET
#undef WSAECONNABORTED
#undef WSAECONNRESET
#undef WSAENOBUFS
#undef WSAEISCONN
#undef WSAENOTCONN
#undef WSAESHUTDOWN
#undef WSAETOOMANYREFS
#undef WSAETIMEDOUT
#undef WSAECONNREFUSED
#undef WSAELOOP
#undef WSAENAMETOOLONG
#undef WSAEHOSTDOWN
#undef WSAEHOSTUNREACH
#undef WSAENOTEMPTY
#undef WSAEPROCLIM
#undef WSAEUSERS
#undef WSAEDQUOT
#undef WSAESTALE
#undef WSAEREMOTE
#undef WSASYSNOTREADY
#undef WSAVERNOTSUPPORTED
#undef WSANOTINITIALISED
#undef WSAEDISCON
#undef WSAHOST_NOT_FOUND
#undef WSATRY_AGAIN
#undef WSANO_RECOVERY
#undef WSANO_DATA
#undef WSANO_ADDRESS
#undef FD_ZERO
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef htonl
#undef htons
#undef ntohl
#undef ntohs
#undef WSAMAKESELECTREPLY
#undef WSAGETSELECTEVENT
#undef WSAGETSELECTERROR

namespace ws {

using ::ADDRINFOA;
using ::fd_set;
using ::linger;
using ::SOCKET;
using ::WSADATA;
using HANDLE = ::HANDLE;

// The blocking hook's type: the library's hook returns int, as in Winsock 1.1.
using FARPROC = int (*)();

inline constexpr unsigned FD_SETSIZE = windows_values::kFD_SETSIZE;
inline constexpr int AF_INET = windows_values::kAF_INET;
inline constexpr int AF_INET6 = windows_values::kAF_INET6;
inline constexpr int SOL_SOCKET = windows_values::kSOL_SOCKET;
inline constexpr int SO_DEBUG = windows_values::kSO_DEBUG;
inline constexpr int SO_ACCEPTCONN = windows_values::kSO_ACCEPTCONN;
inline constexpr int SO_REUSEADDR = windows_values::kSO_REUSEADDR;
inline constexpr int SO_KEEPALIVE = windows_values::kSO_KEEPALIVE;
inline constexpr int SO_DONTROUTE = windows_values::kSO_DONTROUTE;
inline constexpr int SO_BROADCAST = windows_values::kSO_BROADCAST;
inline constexpr int SO_LINGER = windows_values::kSO_LINGER;
inline constexpr int SO_OOBINLINE = windows_values::kSO_OOBINLINE;
inline constexpr int SO_DONTLINGER = windows_values::kSO_DONTLINGER;
inline constexpr int SO_SNDBUF = windows_values::kSO_SNDBUF;
inline constexpr int SO_RCVBUF = windows_values::kSO_RCVBUF;
inline constexpr int SO_ERROR = windows_values::kSO_ERROR;
inline constexpr int SO_TYPE = windows_values::kSO_TYPE;
inline constexpr int IPPROTO_TCP = windows_values::kIPPROTO_TCP;
inline constexpr int TCP_NODELAY = windows_values::kTCP_NODELAY;
inline constexpr int TCP_KEEPIDLE = windows_values::kTCP_KEEPIDLE;
inline constexpr int TCP_KEEPINTVL = windows_values::kTCP_KEEPINTVL;
inline constexpr int SOCK_STREAM = windows_values::kSOCK_STREAM;
inline constexpr int SOCK_DGRAM = windows_values::kSOCK_DGRAM;
inline constexpr uint32_t INADDR_NONE = windows_values::kINADDR_NONE;
inline constexpr int SD_RECEIVE = windows_values::kSD_RECEIVE;
inline constexpr int SD_SEND = windows_values::kSD_SEND;
inline constexpr int SD_BOTH = windows_values::kSD_BOTH;
inline constexpr int MSG_OOB = windows_values::kMSG_OOB;
inline constexpr int MSG_PEEK = windows_values::kMSG_PEEK;
inline constexpr int MSG_DONTROUTE = windows_values::kMSG_DONTROUTE;
inline constexpr long FD_READ = windows_values::kFD_READ;
inline constexpr long FD_WRITE = windows_values::kFD_WRITE;
inline constexpr long FD_OOB = windows_values::kFD_OOB;
inline constexpr long FD_ACCEPT = windows_values::kFD_ACCEPT;
inline constexpr long FD_CONNECT = windows_values::kFD_CONNECT;
inline constexpr long FD_CLOSE = windows_values::kFD_CLOSE;
inline constexpr long FIONBIO = windows_values::kFIONBIO;
inline constexpr long FIONREAD = windows_values::kFIONREAD;
inline constexpr long SIOCATMARK = windows_values::kSIOCATMARK;
inline constexpr SOCKET INVALID_SOCKET = windows_values::kINVALID_SOCKET;
inline constexpr int SOCKET_ERROR = windows_values::kSOCKET_ERROR;
inline constexpr int WSABASEERR = windows_values::kWSABASEERR;
inline constexpr int WSAEINTR = windows_values::kWSAEINTR;
inline constexpr int WSAEBADF = windows_values::kWSAEBADF;
inline constexpr int WSAEACCES = windows_values::kWSAEACCES;
inline constexpr int WSAEFAULT = windows_values::kWSAEFAULT;
inline constexpr int WSAEINVAL = windows_values::kWSAEINVAL;
inline constexpr int WSAEMFILE = windows_values::kWSAEMFILE;
inline constexpr int WSAEWOULDBLOCK = windows_values::kWSAEWOULDBLOCK;
inline constexpr int WSAEINPROGRESS = windows_values::kWSAEINPROGRESS;
inline constexpr int WSAEALREADY = windows_values::kWSAEALREADY;
inline constexpr int WSAENOTSOCK = windows_values::kWSAENOTSOCK;
inline constexpr int WSAEDESTADDRREQ = windows_values::kWSAEDESTADDRREQ;
inline constexpr int WSAEMSGSIZE = windows_values::kWSAEMSGSIZE;
inline constexpr int WSAEPROTOTYPE = windows_values::kWSAEPROTOTYPE;
inline constexpr int WSAENOPROTOOPT = windows_values::kWSAENOPROTOOPT;
inline constexpr int WSAEPROTONOSUPPORT = windows_values::kWSAEPROTONOSUPPORT;
inline constexpr int WSAESOCKTNOSUPPORT = windows_values::kWSAESOCKTNOSUPPORT;
inline constexpr int WSAEOPNOTSUPP = windows_values::kWSAEOPNOTSUPP;
inline constexpr int WSAEPFNOSUPPORT = windows_values::kWSAEPFNOSUPPORT;
inline constexpr int WSAEAFNOSUPPORT = windows_values::kWSAEAFNOSUPPORT;
inline constexpr int WSAEADDRINUSE = windows_values::kWSAEADDRINUSE;
inline constexpr int WSAEADDRNOTAVAIL = windows_values::kWSAEADDRNOTAVAIL;
inline constexpr int WSAENETDOWN = windows_values::kWSAENETDOWN;
inline constexpr int WSAENETUNREACH = windows_values::kWSAENETUNREACH;
inline constexpr int WSAENETRESET = windows_values::kWSAENETRESET;
inline constexpr int WSAECONNABORTED = windows_values::kWSAECONNABORTED;
inline constexpr int WSAECONNRESET = windows_values::kWSAECONNRESET;
inline constexpr int WSAENOBUFS = windows_values::kWSAENOBUFS;
inline constexpr int WSAEISCONN = windows_values::kWSAEISCONN;
inline constexpr int WSAENOTCONN = windows_values::kWSAENOTCONN;
inline constexpr int WSAESHUTDOWN = windows_values::kWSAESHUTDOWN;
inline constexpr int WSAETOOMANYREFS = windows_values::kWSAETOOMANYREFS;
inline constexpr int WSAETIMEDOUT = windows_values::kWSAETIMEDOUT;
inline constexpr int WSAECONNREFUSED = windows_values::kWSAECONNREFUSED;
inline constexpr int WSAELOOP = windows_values::kWSAELOOP;
inline constexpr int WSAENAMETOOLONG = windows_values::kWSAENAMETOOLONG;
inline constexpr int WSAEHOSTDOWN = windows_values::kWSAEHOSTDOWN;
inline constexpr int WSAEHOSTUNREACH = windows_values::kWSAEHOSTUNREACH;
inline constexpr int WSAENOTEMPTY = windows_values::kWSAENOTEMPTY;
inline constexpr int WSAEPROCLIM = windows_values::kWSAEPROCLIM;
inline constexpr int WSAEUSERS = windows_values::kWSAEUSERS;
inline constexpr int WSAEDQUOT = windows_values::kWSAEDQUOT;
inline constexpr int WSAESTALE = windows_values::kWSAESTALE;
inline constexpr int WSAEREMOTE = windows_values::kWSAEREMOTE;
inline constexpr int WSASYSNOTREADY = windows_values::kWSASYSNOTREADY;
inline constexpr int WSAVERNOTSUPPORTED = windows_values::kWSAVERNOTSUPPORTED;
inline constexpr int WSANOTINITIALISED = windows_values::kWSANOTINITIALISED;
inline constexpr int WSAEDISCON = windows_values::kWSAEDISCON;
inline constexpr int WSAHOST_NOT_FOUND = windows_values::kWSAHOST_NOT_FOUND;
inline constexpr int WSATRY_AGAIN = windows_values::kWSATRY_AGAIN;
inline constexpr int WSANO_RECOVERY = windows_values::kWSANO_RECOVERY;
inline constexpr int WSANO_DATA = windows_values::kWSANO_DATA;
inline constexpr int WSANO_ADDRESS = windows_values::kWSANO_ADDRESS;

void FD_ZERO_(fd_set* set);
void FD_SET_(SOCKET s, fd_set* set);  // ignored when the set is full
void FD_CLR_(SOCKET s, fd_set* set);
int FD_ISSET_(SOCKET s, const fd_set* set);

constexpr long WSAMAKESELECTREPLY(long event, long error) {
    return (error << 16) | event;
}
constexpr long WSAGETSELECTEVENT(long lParam) {
    return lParam & 0xFFFF;
}
constexpr long WSAGETSELECTERROR(long lParam) {
    return (lParam >> 16) & 0xFFFF;
}

using ::accept;
using ::bind;
using ::closesocket;
using ::connect;
using ::freeaddrinfo;
using ::getaddrinfo;
using ::gethostbyaddr;
using ::gethostbyname;
using ::gethostname;
using ::getpeername;
using ::getprotobyname;
using ::getprotobynumber;
using ::getservbyname;
using ::getservbyport;
using ::getsockname;
using ::getsockopt;
using ::htonl;
using ::htons;
using ::inet_addr;
using ::inet_ntoa;
using ::inet_ntop;
using ::ioctlsocket;
using ::listen;
using ::ntohl;
using ::ntohs;
using ::recv;
using ::recvfrom;
using ::send;
using ::sendto;
using ::setsockopt;
using ::shutdown;
using ::socket;
using ::WSAAsyncGetHostByAddr;
using ::WSAAsyncGetHostByName;
using ::WSAAsyncGetProtoByName;
using ::WSAAsyncGetProtoByNumber;
using ::WSAAsyncGetServByName;
using ::WSAAsyncGetServByPort;
using ::WSAAsyncSelect;
using ::WSACancelAsyncRequest;
using ::WSACleanup;
using ::WSAGetLastError;
using ::WSASetLastError;

// This layer's own: the blocking calls and the start-up that counts them.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);
int WSAStartup(std::uint16_t wVersionRequired, WSADATA* lpWSAData);
int WSAIsBlocking();
int WSAUnhookBlockingHook();
FARPROC WSASetBlockingHook(FARPROC lpBlockFunc);
int WSACancelBlockingCall();
// The system's WSACleanup, counted so that the calls above know whether the
// layer is started; it stands in the table under that name.
int WSACleanupCounted();
// The system's WSAAsyncSelect, closesocket and accept, with Winsock's repeated read
// notifications passed on only when the same is not waiting already
// (winsock_relay.cpp); they stand in the table under those names.
int WSAAPI WSAAsyncSelectRelayed(SOCKET s, HWND hWnd, u_int wMsg, long lEvent);
int WSAAPI closesocketRelayed(SOCKET s);
// The system's accept; an accepted socket is relayed as its listener was.
SOCKET WSAAPI acceptRelayed(SOCKET s, sockaddr* addr, int* addrlen);

}  // namespace ws
