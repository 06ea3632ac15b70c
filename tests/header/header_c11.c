/* The public header must be valid C11 (-std=c11 -pedantic -Werror) and give
   C callers the same record layout as C++. Built twice: as is, and with
   UNICODE defined, so that both sets of unsuffixed names are checked. */

#include "qnfcli32.h"

#include <stddef.h>

_Static_assert(sizeof(INITDATA) == 160, "INITDATA");
_Static_assert(sizeof(INITDATAW) == 288, "INITDATAW");
_Static_assert(sizeof(DLLVERSIONINFO) == 20, "DLLVERSIONINFO");
_Static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME");
_Static_assert(sizeof(FTPFILESTATUS) == 676, "FTPFILESTATUS");
_Static_assert(offsetof(FTPFILESTATUS, stFileDate) == 660, "FTPFILESTATUS.stFileDate");
_Static_assert(sizeof(FTPFILESTATUSW) == 1316, "FTPFILESTATUSW");
_Static_assert(offsetof(FTPFILESTATUSW, stFileDate) == 1300, "FTPFILESTATUSW.stFileDate");
_Static_assert(sizeof(FTPTRANSFERSTATUS) == 1044, "FTPTRANSFERSTATUS");
_Static_assert(sizeof(FTPTRANSFERSTATUSW) == 2068, "FTPTRANSFERSTATUSW");
_Static_assert(offsetof(FTPTRANSFERSTATUSW, szRemoteFile) == 1044, "FTPTRANSFERSTATUSW");
_Static_assert(sizeof(SECURITYINFO) == 64 + 2 * sizeof(void*), "SECURITYINFO");
_Static_assert(sizeof(SECURITYINFOW) == sizeof(SECURITYINFO), "SECURITYINFOW");
_Static_assert(sizeof(WCHAR) == 2, "WCHAR");

/* The unsuffixed names pick the A forms, or the W forms under UNICODE. */
#ifdef UNICODE
#define TEXT_FORM(a, w) w
#else
#define TEXT_FORM(a, w) a
#endif
_Static_assert(_Generic(&FtpConnect,
                        TEXT_FORM(HCLIENT (*)(LPCSTR, UINT, UINT),
                                  HCLIENT (*)(LPCWSTR, UINT, UINT)) : 1,
                        default : 0),
               "FtpConnect");
_Static_assert(_Generic(&FtpGetFirstFile,
                        TEXT_FORM(BOOL (*)(HCLIENT, LPFTPFILESTATUS),
                                  BOOL (*)(HCLIENT, LPFTPFILESTATUSW)) : 1,
                        default : 0),
               "FtpGetFirstFile");
_Static_assert(_Generic(&FtpGetErrorString,
                        TEXT_FORM(INT (*)(DWORD, LPSTR, INT), INT (*)(DWORD, LPWSTR, INT)) : 1,
                        default : 0),
               "FtpGetErrorString");

/* A callback as C callers write it. */
static void OnEvent(HCLIENT hClient, UINT nEventId, DWORD dwError, DWORD_PTR dwParam) {
    (void)hClient;
    (void)nEventId;
    (void)dwError;
    (void)dwParam;
}
FTPEVENTPROC header_c11_callback = OnEvent;
