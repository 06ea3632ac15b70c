// TEMPORARY until the query functions land.
#include "qnfcli32.h"
extern "C" {
__attribute__((weak)) INT FtpGetServerType(HCLIENT) { return -1; }
__attribute__((weak)) INT FtpGetDirectoryA(HCLIENT, LPSTR, INT) { return -1; }
}
