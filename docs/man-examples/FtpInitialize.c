/* Start the library, print its description, stop it again. */
#include <qnfcli32.h>
#include <stdio.h>

int main(void) {
    INITDATA data;
    data.dwSize = sizeof data;
    if (!FtpInitialize(NULL, &data)) {
        fprintf(stderr, "cannot start: error %lu\n",
                (unsigned long)FtpGetLastError());
        return 1;
    }
    printf("%s %lu.%lu\n", data.szDescription,
           (unsigned long)data.dwVersionMajor,
           (unsigned long)data.dwVersionMinor);
    FtpUninitialize();
    return 0;
}
