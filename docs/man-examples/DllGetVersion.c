/* Print the library's version; no FtpInitialize is needed. */
#include <qnfcli32.h>
#include <stdio.h>

int main(void) {
    DLLVERSIONINFO version;
    version.cbSize = sizeof version;
    if (DllGetVersion(&version) != 0) return 1;
    printf("qnfcli32 %lu.%lu build %lu\n",
           (unsigned long)version.dwMajorVersion,
           (unsigned long)version.dwMinorVersion,
           (unsigned long)version.dwBuildNumber);
    return 0;
}
