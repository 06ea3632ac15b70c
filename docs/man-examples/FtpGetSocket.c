/* Find the local address of the control connection. */
#include <netdb.h>
#include <qnfcli32.h>
#include <stdio.h>
#include <sys/socket.h>

static int fail(const char* what) {
    char text[128];
    FtpGetErrorString(FtpGetLastError(), text, sizeof text);
    fprintf(stderr, "%s: %s\n", what, text);
    return 1;
}

int main(void) {
    HCLIENT client;
    int status = 0;
    if (!FtpInitialize(NULL, NULL)) return 1;
    client = FtpConnect("ftp.example.com", IPPORT_FTP, 30);
    if (client == INVALID_CLIENT) {
        status = fail("connect");
    } else if (FtpLogin(client, "anonymous", "guest@example.com",
                        NULL) == FTP_ERROR) {
        status = fail("login");
    } else {
        struct sockaddr_storage address;
        socklen_t length = sizeof address;
        char name[64];
        SOCKET s = FtpGetSocket(client);
        if (s == -1 ||
            getsockname(s, (struct sockaddr*)&address, &length) != 0) {
            status = fail("socket");
        } else {
            getnameinfo((struct sockaddr*)&address, length, name,
                        sizeof name, NULL, 0, NI_NUMERICHOST);
            printf("local address %s\n", name);
        }
    }
    FtpDisconnect(client);
    FtpUninitialize();
    return status;
}
