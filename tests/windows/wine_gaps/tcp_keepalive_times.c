/* Wine gap: the keepalive times of a TCP socket (TCP_KEEPIDLE, 3, and TCP_KEEPINTVL, 17, the
   numbers of Windows 10 1709 and later) are unknown options to setsockopt and getsockopt:
   both fail with WSAENOPROTOOPT, where Windows sets and reads back the seconds given.
   SO_KEEPALIVE itself works. Exit status 0 when both times are set and read back, 1 when
   one is refused. */
#include <stdio.h>
#include <winsock2.h>
#include <ws2tcpip.h>

static int SetAndRead(SOCKET s, int name, int seconds) {
    int value = 0, length = sizeof value;
    if (setsockopt(s, IPPROTO_TCP, name, (const char*)&seconds, sizeof seconds) != 0) {
        printf("setsockopt(IPPROTO_TCP, %d): error %d\n", name, WSAGetLastError());
        return 0;
    }
    if (getsockopt(s, IPPROTO_TCP, name, (char*)&value, &length) != 0) {
        printf("getsockopt(IPPROTO_TCP, %d): error %d\n", name, WSAGetLastError());
        return 0;
    }
    printf("option %d: %d seconds\n", name, value);
    return value == seconds;
}

int main(void) {
    WSADATA data;
    SOCKET s;
    BOOL on = TRUE;
    int idle, interval;

    WSAStartup(MAKEWORD(2, 2), &data);
    s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, (const char*)&on, sizeof on);
    idle = SetAndRead(s, 3, 60);
    interval = SetAndRead(s, 17, 15);
    closesocket(s);
    WSACleanup();
    return idle && interval ? 0 : 1;
}
