/*
 * qnfnethook.h - the interface between qnfcli32 and a socket trace component.
 *
 * FtpEnableTrace loads the component libqnfnethook.so.1 with dlopen by that
 * name, so the ordinary library search decides which one is used (the one
 * installed beside libqnfcli32, or one put first with LD_LIBRARY_PATH). The
 * library looks up the names below; any of them may be missing except
 * WSASetupTrace and WSAEnableTrace.
 *
 *  - WSASetupTrace is called once, right after loading, with the socket
 *    layer's error functions.
 *  - WSAEnableTrace is called by every FtpEnableTrace with its file name
 *    (may be NULL) and flags (TRACE_INFO, TRACE_ERROR, TRACE_WARNING,
 *    TRACE_HEXDUMP of qnfcli32.h); it returns non-zero when tracing is on.
 *    WSADisableTrace is called by every matching FtpDisableTrace.
 *  - WSATraceWrite receives the library's own records: flags, data and a
 *    length; a length of 0 means the data is a NUL-terminated text line.
 *  - After each socket call the library calls its TX_ hook with the call's
 *    result followed by the call's arguments, and returns what the hook
 *    returns. A hook must leave the socket error as it found it (save it with
 *    the error functions of WSASetupTrace and restore it before returning).
 *  - Hooks are called from whichever thread makes the socket call, several
 *    at once; the component stays loaded for the life of the process.
 *
 * Sockets are file descriptors; the numbers (address families, flags, socket
 * options, ioctl commands, error codes) are those of Windows Sockets 1.1.
 */
#ifndef QNFNETHOOK_H
#define QNFNETHOOK_H

#include <stdint.h>

#ifdef _WIN32
/* On Windows the component is qnfnethook.dll, found by the system's DLL
   search; sockets and their records are Winsock's own. */
#if !defined(_WINSOCKAPI_)
#include <winsock2.h>
#endif
#include <windows.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#endif

#include "qnfwin.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef _WIN32
typedef SOCKET QNF_SOCKET;
#else
typedef int QNF_SOCKET;
#endif

/* A set of sockets for select: a count and an array. */
#define QNF_FD_SETSIZE 64
typedef struct QNF_FD_SET {
    unsigned fd_count;
    QNF_SOCKET fd_array[QNF_FD_SETSIZE];
} QNF_FD_SET;

typedef int (*QNF_FARPROC)(void);
typedef void* QNF_HANDLE;

/* What WSASetupTrace receives. */
typedef struct QNF_TRACE_SETUP {
    int (*lpfnGetLastError)(void);
    void (*lpfnSetLastError)(int iError);
} QNF_TRACE_SETUP;

/* The component's own functions. The five last ones are never called by the
   library; it only looks them up. */
void WSASetupTrace(const QNF_TRACE_SETUP* lpSetup);
int WSAEnableTrace(const char* lpszTraceFile, uint32_t dwTraceFlags);
int WSADisableTrace(void);
int WSATraceWrite(uint32_t dwFlags, const void* lpData, int nLength);
int WSAGetTraceUsage(void);
int WSASetTraceFile(const char* lpszTraceFile);
int WSAGetTraceFile(char* lpszBuffer, int nLength);
int WSASetTraceFlags(uint32_t dwTraceFlags);
uint32_t WSAGetTraceFlags(void);

/* The hooks: the call's result first, then its arguments. */
QNF_SOCKET TX_accept(QNF_SOCKET result, QNF_SOCKET s, struct sockaddr* addr, int* addrlen);
int TX_bind(int result, QNF_SOCKET s, const struct sockaddr* name, int namelen);
int TX_closesocket(int result, QNF_SOCKET s);
int TX_connect(int result, QNF_SOCKET s, const struct sockaddr* name, int namelen);
int TX_ioctlsocket(int result, QNF_SOCKET s, long cmd, unsigned long* argp);
int TX_getpeername(int result, QNF_SOCKET s, struct sockaddr* name, int* namelen);
int TX_getsockname(int result, QNF_SOCKET s, struct sockaddr* name, int* namelen);
int TX_getsockopt(int result, QNF_SOCKET s, int level, int optname, char* optval, int* optlen);
int TX_listen(int result, QNF_SOCKET s, int backlog);
int TX_recv(int result, QNF_SOCKET s, char* buf, int len, int flags);
int TX_recvfrom(int result, QNF_SOCKET s, char* buf, int len, int flags, struct sockaddr* from,
                int* fromlen);
int TX_select(int result, int nfds, QNF_FD_SET* readfds, QNF_FD_SET* writefds,
              QNF_FD_SET* exceptfds, const struct timeval* timeout);
int TX_send(int result, QNF_SOCKET s, const char* buf, int len, int flags);
int TX_sendto(int result, QNF_SOCKET s, const char* buf, int len, int flags,
              const struct sockaddr* to, int tolen);
int TX_setsockopt(int result, QNF_SOCKET s, int level, int optname, const char* optval, int optlen);
int TX_shutdown(int result, QNF_SOCKET s, int how);
QNF_SOCKET TX_socket(QNF_SOCKET result, int af, int type, int protocol);
struct hostent* TX_gethostbyaddr(struct hostent* result, const char* addr, int len, int type);
struct hostent* TX_gethostbyname(struct hostent* result, const char* name);
int TX_gethostname(int result, char* name, int namelen);
struct servent* TX_getservbyport(struct servent* result, int port, const char* proto);
struct servent* TX_getservbyname(struct servent* result, const char* name, const char* proto);
struct protoent* TX_getprotobynumber(struct protoent* result, int number);
struct protoent* TX_getprotobyname(struct protoent* result, const char* name);
int TX_WSAIsBlocking(int result);
int TX_WSAUnhookBlockingHook(int result);
QNF_FARPROC TX_WSASetBlockingHook(QNF_FARPROC result, QNF_FARPROC lpBlockFunc);
int TX_WSACancelBlockingCall(int result);
QNF_HANDLE TX_WSAAsyncGetServByName(QNF_HANDLE result, QNFHWND hWnd, unsigned wMsg,
                                    const char* name, const char* proto, char* buf, int buflen);
QNF_HANDLE TX_WSAAsyncGetServByPort(QNF_HANDLE result, QNFHWND hWnd, unsigned wMsg, int port,
                                    const char* proto, char* buf, int buflen);
QNF_HANDLE TX_WSAAsyncGetProtoByName(QNF_HANDLE result, QNFHWND hWnd, unsigned wMsg,
                                     const char* name, char* buf, int buflen);
QNF_HANDLE TX_WSAAsyncGetProtoByNumber(QNF_HANDLE result, QNFHWND hWnd, unsigned wMsg, int number,
                                       char* buf, int buflen);
QNF_HANDLE TX_WSAAsyncGetHostByName(QNF_HANDLE result, QNFHWND hWnd, unsigned wMsg,
                                    const char* name, char* buf, int buflen);
QNF_HANDLE TX_WSAAsyncGetHostByAddr(QNF_HANDLE result, QNFHWND hWnd, unsigned wMsg,
                                    const char* addr, int len, int type, char* buf, int buflen);
int TX_WSACancelAsyncRequest(int result, QNF_HANDLE hAsyncTaskHandle);
int TX_WSAAsyncSelect(int result, QNF_SOCKET s, QNFHWND hWnd, unsigned wMsg, long lEvent);

#ifdef __cplusplus
}
#endif

#endif /* QNFNETHOOK_H */
