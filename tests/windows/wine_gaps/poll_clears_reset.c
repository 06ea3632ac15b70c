/* Wine gap: after WSAPoll has reported a reset connection, recv returns 0 (an orderly end)
   instead of SOCKET_ERROR with WSAECONNRESET, as it does on Windows and as it does under Wine
   without the poll. Exit status 0 when recv reports the reset, 1 when it does not.
   A listener and a client in one program; the accepted side resets with SO_LINGER {1, 0}. */
#include <stdio.h>
#include <winsock2.h>
#include <ws2tcpip.h>

int main(void) {
    WSADATA data;
    struct sockaddr_in address = {0};
    int length = sizeof address;
    struct linger abortive = {1, 0};
    WSAPOLLFD entry;
    char byte;
    int polled, received, error;
    SOCKET listener, client, accepted;

    WSAStartup(MAKEWORD(2, 2), &data);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    bind(listener, (struct sockaddr*)&address, sizeof address);
    listen(listener, 1);
    getsockname(listener, (struct sockaddr*)&address, &length);
    client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(client, (struct sockaddr*)&address, sizeof address);
    accepted = accept(listener, NULL, NULL);
    setsockopt(accepted, SOL_SOCKET, SO_LINGER, (const char*)&abortive, sizeof abortive);
    closesocket(accepted);

    entry.fd = client;
    entry.events = POLLRDNORM;
    entry.revents = 0;
    polled = WSAPoll(&entry, 1, 5000);
    received = recv(client, &byte, 1, 0);
    error = received == SOCKET_ERROR ? WSAGetLastError() : 0;
    printf("WSAPoll %d (revents 0x%x), then recv %d, error %d (WSAECONNRESET is %d)\n", polled,
           entry.revents, received, error, WSAECONNRESET);
    return error == WSAECONNRESET ? 0 : 1;
}
