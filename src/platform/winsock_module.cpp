// The socket library as a module of named entry points: on Windows the
// system's own, with this layer's blocking calls and counted start-up.
#include "platform/winsock.h"

namespace ws {
namespace {

// Taking F from the argument spares each table row a cast. The signature is lost in the void
// pointer, so whoever fetches an entry must cast it back to the exact function type before calling
// it.
template <typename F>
void* Proc(F* f) {
    return reinterpret_cast<void*>(f);
}

const platform::ModuleExport kExports[] = {
#ifdef _WIN32
    {"accept", Proc(&acceptRelayed)},
#else
    {"accept", Proc(&accept)},
#endif
    {"bind", Proc(&bind)},
#ifdef _WIN32
    {"closesocket", Proc(&closesocketRelayed)},
#else
    {"closesocket", Proc(&closesocket)},
#endif
    {"connect", Proc(&connect)},
    {"ioctlsocket", Proc(&ioctlsocket)},
    {"getpeername", Proc(&getpeername)},
    {"getsockname", Proc(&getsockname)},
    {"getsockopt", Proc(&getsockopt)},
    {"htonl", Proc(&htonl)},
    {"htons", Proc(&htons)},
    {"inet_addr", Proc(&inet_addr)},
    {"inet_ntoa", Proc(&inet_ntoa)},
    {"listen", Proc(&listen)},
    {"ntohl", Proc(&ntohl)},
    {"ntohs", Proc(&ntohs)},
    {"recv", Proc(&recv)},
    {"recvfrom", Proc(&recvfrom)},
    {"select", Proc(&select)},
    {"send", Proc(&send)},
    {"sendto", Proc(&sendto)},
    {"setsockopt", Proc(&setsockopt)},
    {"shutdown", Proc(&shutdown)},
    {"socket", Proc(&socket)},
    {"gethostbyaddr", Proc(&gethostbyaddr)},
    {"gethostbyname", Proc(&gethostbyname)},
    {"gethostname", Proc(&gethostname)},
    {"getservbyport", Proc(&getservbyport)},
    {"getservbyname", Proc(&getservbyname)},
    {"getprotobynumber", Proc(&getprotobynumber)},
    {"getprotobyname", Proc(&getprotobyname)},
    {"WSAStartup", Proc(&WSAStartup)},
#ifdef _WIN32
    {"WSACleanup", Proc(&WSACleanupCounted)},
#else
    {"WSACleanup", Proc(&WSACleanup)},
#endif
    {"WSASetLastError", Proc(&WSASetLastError)},
    {"WSAGetLastError", Proc(&WSAGetLastError)},
    {"WSAIsBlocking", Proc(&WSAIsBlocking)},
    {"WSAUnhookBlockingHook", Proc(&WSAUnhookBlockingHook)},
    {"WSASetBlockingHook", Proc(&WSASetBlockingHook)},
    {"WSACancelBlockingCall", Proc(&WSACancelBlockingCall)},
    {"WSAAsyncGetServByName", Proc(&WSAAsyncGetServByName)},
    {"WSAAsyncGetServByPort", Proc(&WSAAsyncGetServByPort)},
    {"WSAAsyncGetProtoByName", Proc(&WSAAsyncGetProtoByName)},
    {"WSAAsyncGetProtoByNumber", Proc(&WSAAsyncGetProtoByNumber)},
    {"WSAAsyncGetHostByName", Proc(&WSAAsyncGetHostByName)},
    {"WSAAsyncGetHostByAddr", Proc(&WSAAsyncGetHostByAddr)},
    {"WSACancelAsyncRequest", Proc(&WSACancelAsyncRequest)},
#ifdef _WIN32
    {"WSAAsyncSelect", Proc(&WSAAsyncSelectRelayed)},
#else
    {"WSAAsyncSelect", Proc(&WSAAsyncSelect)},
#endif
    {"getaddrinfo", Proc(&getaddrinfo)},
    {"freeaddrinfo", Proc(&freeaddrinfo)},
    {"inet_ntop", Proc(&inet_ntop)},
};
// The count also stands as a literal in SocketModule. Adding a row stops the build here until 49
// is raised, and the literal below must then be raised with it, or the new row stays out of the
// reported count.
static_assert(sizeof kExports / sizeof kExports[0] == 49);

}  // namespace

// kExports has static storage, so a pointer to it in the returned record stays valid for the whole
// run.
platform::Module SocketModule() {
    return {"WSOCK32.DLL", kExports, 49};
}

}  // namespace ws
