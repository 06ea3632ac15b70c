/* Wine gap: a reset that arrived before recv was called is reported by recv as an orderly
   end (0) instead of SOCKET_ERROR with WSAECONNRESET, as on Windows: after WSAPoll or select
   reported the socket readable, or simply later. (A recv already waiting when the reset comes
   does get WSAECONNRESET under Wine.) Exit status 0 when every recv reports the reset, 1 when
   one does not. A listener and clients in one program; the accepted side resets with
   SO_LINGER {1, 0}, which a Linux peer does see as a reset. */
#include <stdio.h>
#include <winsock2.h>
#include <ws2tcpip.h>

static SOCKET listener;
static struct sockaddr_in address;

/* A client whose peer has just reset the connection. */
static SOCKET ResetClient(void) {
    struct linger abortive = {1, 0};
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKET accepted;
    connect(client, (struct sockaddr*)&address, sizeof address);
    accepted = accept(listener, NULL, NULL);
    setsockopt(accepted, SOL_SOCKET, SO_LINGER, (const char*)&abortive, sizeof abortive);
    closesocket(accepted);
    return client;
}

/* recv's error after the wait: WSAECONNRESET is right. */
static int ErrorOfRecv(SOCKET client) {
    char byte;
    int received = recv(client, &byte, 1, 0);
    return received == SOCKET_ERROR ? WSAGetLastError() : 0;
}

int main(void) {
    WSADATA data;
    int length = sizeof address;
    WSAPOLLFD entry;
    fd_set readable;
    struct timeval wait = {5, 0};
    SOCKET client;
    int polled, selected, afterPoll, afterSelect, alone;

    WSAStartup(MAKEWORD(2, 2), &data);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    bind(listener, (struct sockaddr*)&address, sizeof address);
    listen(listener, 1);
    getsockname(listener, (struct sockaddr*)&address, &length);

    client = ResetClient();
    entry.fd = client;
    entry.events = POLLRDNORM;
    entry.revents = 0;
    polled = WSAPoll(&entry, 1, 5000);
    afterPoll = ErrorOfRecv(client);

    client = ResetClient();
    FD_ZERO(&readable);
    FD_SET(client, &readable);
    selected = select(0, &readable, NULL, NULL, &wait);
    afterSelect = ErrorOfRecv(client);

    client = ResetClient();
    Sleep(200);
    alone = ErrorOfRecv(client);

    printf(
        "recv after WSAPoll (%d, revents 0x%x): error %d; after select (%d): error %d; "
        "without a wait: error %d (WSAECONNRESET is %d)\n",
        polled, entry.revents, afterPoll, selected, afterSelect, alone, WSAECONNRESET);
    return afterPoll == WSAECONNRESET && afterSelect == WSAECONNRESET && alone == WSAECONNRESET ? 0
                                                                                                : 1;
}
