/* Write a trace of every socket call to trace.log while a connect runs.
 */
#include <qnfcli32.h>
#include <stdio.h>

int main(void) {
    HCLIENT client;
    if (!FtpInitialize(NULL, NULL)) return 1;
    if (!FtpEnableTrace("trace.log", TRACE_INFO))
        fprintf(stderr, "no trace component: tracing is off\n");
    client = FtpConnect("127.0.0.1", 1, 5); /* nothing listens there */
    FtpDisconnect(client);
    FtpDisableTrace();
    FtpUninitialize();
    return 0;
}
