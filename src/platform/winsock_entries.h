// The socket library's entry points by type, and the module that names them:
// one table for the Linux stand-in and the Windows side alike.
#pragma once

#include "platform/module.h"

namespace ws {

using accept_fn = decltype(&accept);
using bind_fn = decltype(&bind);
using closesocket_fn = decltype(&closesocket);
using connect_fn = decltype(&connect);
using ioctlsocket_fn = decltype(&ioctlsocket);
using getpeername_fn = decltype(&getpeername);
using getsockname_fn = decltype(&getsockname);
using getsockopt_fn = decltype(&getsockopt);
using htonl_fn = decltype(&htonl);
using htons_fn = decltype(&htons);
using inet_addr_fn = decltype(&inet_addr);
using inet_ntoa_fn = decltype(&inet_ntoa);
using listen_fn = decltype(&listen);
using ntohl_fn = decltype(&ntohl);
using ntohs_fn = decltype(&ntohs);
using recv_fn = decltype(&recv);
using recvfrom_fn = decltype(&recvfrom);
using select_fn = decltype(&select);
using send_fn = decltype(&send);
using sendto_fn = decltype(&sendto);
using setsockopt_fn = decltype(&setsockopt);
using shutdown_fn = decltype(&shutdown);
using socket_fn = decltype(&socket);
using gethostbyaddr_fn = decltype(&gethostbyaddr);
using gethostbyname_fn = decltype(&gethostbyname);
using gethostname_fn = decltype(&gethostname);
using getservbyport_fn = decltype(&getservbyport);
using getservbyname_fn = decltype(&getservbyname);
using getprotobynumber_fn = decltype(&getprotobynumber);
using getprotobyname_fn = decltype(&getprotobyname);
using WSAStartup_fn = decltype(&WSAStartup);
using WSACleanup_fn = decltype(&WSACleanup);
using WSASetLastError_fn = decltype(&WSASetLastError);
using WSAGetLastError_fn = decltype(&WSAGetLastError);
using WSAIsBlocking_fn = decltype(&WSAIsBlocking);
using WSAUnhookBlockingHook_fn = decltype(&WSAUnhookBlockingHook);
using WSASetBlockingHook_fn = decltype(&WSASetBlockingHook);
using WSACancelBlockingCall_fn = decltype(&WSACancelBlockingCall);
using WSAAsyncGetServByName_fn = decltype(&WSAAsyncGetServByName);
using WSAAsyncGetServByPort_fn = decltype(&WSAAsyncGetServByPort);
using WSAAsyncGetProtoByName_fn = decltype(&WSAAsyncGetProtoByName);
using WSAAsyncGetProtoByNumber_fn = decltype(&WSAAsyncGetProtoByNumber);
using WSAAsyncGetHostByName_fn = decltype(&WSAAsyncGetHostByName);
using WSAAsyncGetHostByAddr_fn = decltype(&WSAAsyncGetHostByAddr);
using WSACancelAsyncRequest_fn = decltype(&WSACancelAsyncRequest);
using WSAAsyncSelect_fn = decltype(&WSAAsyncSelect);
using getaddrinfo_fn = decltype(&getaddrinfo);
using freeaddrinfo_fn = decltype(&freeaddrinfo);
using inet_ntop_fn = decltype(&inet_ntop);

// The module "WSOCK32.DLL": the 49 names above, in the order listed.
platform::Module SocketModule();

}  // namespace ws
