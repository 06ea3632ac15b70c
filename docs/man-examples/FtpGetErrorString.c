/* The text of an error code, cut to the buffer given. */
#include <qnfcli32.h>
#include <stdio.h>

int main(void) {
    char text[128];
    char shorter[10];
    if (FtpGetErrorString(ERROR_FTP_TIMEOUT, text, sizeof text) == 0)
        return 1;
    printf("%lu: %s\n", (unsigned long)ERROR_FTP_TIMEOUT, text);
    FtpGetErrorString(ERROR_FTP_TIMEOUT, shorter, sizeof shorter);
    printf("cut to %d bytes: %s\n", (int)sizeof shorter - 1, shorter);
    return 0;
}
