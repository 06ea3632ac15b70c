/* A part of a program that starts and stops the library on its own:
   the calls nest, so it never stops the library under the rest. */
#include <qnfcli32.h>
#include <stdio.h>

static int library_version(void) {
    DLLVERSIONINFO version;
    int major = 0;
    version.cbSize = sizeof version;
    if (!FtpInitialize(NULL, NULL)) return 0;
    if (DllGetVersion(&version) == 0)
        major = (int)version.dwMajorVersion;
    FtpUninitialize(); /* undoes this part's FtpInitialize only */
    return major;
}

int main(void) {
    if (!FtpInitialize(NULL, NULL)) return 1;
    printf("version %d\n", library_version());
    /* the library is still started here */
    FtpUninitialize();
    return 0;
}
