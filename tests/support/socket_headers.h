// The system's socket declarations (sockaddr_in, htons, inet_pton, ...), for the test
// helpers' own sources. Kept out of their headers: tests include those beside the library's.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif
