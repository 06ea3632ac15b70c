/*
 * qnfcli32.h - FTP and FTPS client library, flat C interface.
 *
 * (The complete manual of every function family is being written into this
 * header; see the sections below.)
 */
#ifndef QNFCLI32_H
#define QNFCLI32_H

#include <stddef.h>
#include <stdint.h>

#include "qnfwin.h"

#if defined(QNF_BUILDING_LIBRARY)
#define QNFAPI __attribute__((visibility("default")))
#else
#define QNFAPI
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Basic types ------------------------------------------------------- */

typedef int32_t HCLIENT;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uintptr_t DWORD_PTR;
typedef int SOCKET; /* a file descriptor; -1 for none */
typedef QNFHWND HWND;
#ifdef __cplusplus
typedef char16_t WCHAR;
#else
typedef uint_least16_t WCHAR; /* the same type as C11's char16_t */
#endif
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;

#define INVALID_CLIENT ((HCLIENT)-1)
#define FTP_ERROR (-1)

/* ---- Error codes --------------------------------------------------------
 * Kept per thread (FtpGetLastError); texts from FtpGetErrorString.
 * New codes are only ever added, never renumbered or removed. */
#define ERROR_FTP_NONE                         0 /* no error */
#define ERROR_FTP_NETWORK                  25701 /* Network subsystem failed to initialize */
#define ERROR_FTP_NOHANDLES                25703 /* No handles available to this process */
#define ERROR_FTP_NOTOWNER                 25704 /* Handle is not owned by current thread or process */
#define ERROR_FTP_HANDLE                   25705 /* Invalid handle passed to function */
#define ERROR_FTP_MEMORY                   25706 /* Memory allocation failed */
#define ERROR_FTP_PARAMETER                25707 /* Invalid parameter passed to function */
#define ERROR_FTP_HOSTNAME                 25708 /* Invalid host name specified */
#define ERROR_FTP_SOCKET                   25709 /* Invalid socket descriptor passed to function */
#define ERROR_FTP_ACCEPT                   25710 /* Unable to accept connection from server */
#define ERROR_FTP_CONNECT                  25711 /* Unable to establish connection with server */
#define ERROR_FTP_PEERNAME                 25712 /* Unable to determine peer host address */
#define ERROR_FTP_BIND                     25713 /* Unable to bind to socket */
#define ERROR_FTP_LISTEN                   25714 /* Unable to listen for connections */
#define ERROR_FTP_READ                     25715 /* Failed to read data from server */
#define ERROR_FTP_WRITE                    25716 /* Failed to write data to server */
#define ERROR_FTP_RETRY                    25717 /* Operation should be retried */
#define ERROR_FTP_EOF                      25718 /* End of data stream on socket */
#define ERROR_FTP_OVERFLOW                 25719 /* Internal buffer overflow */
#define ERROR_FTP_BLOCKED                  25720 /* Blocking operation in progress */
#define ERROR_FTP_NOTBUSY                  25721 /* No blocking operation in progress */
#define ERROR_FTP_TIMEOUT                  25722 /* Operation timed out waiting for response from server */
#define ERROR_FTP_RESYNC                   25723 /* Unable to resynchronize with server */
#define ERROR_FTP_CLOSED                   25724 /* Remote host closed connection */
#define ERROR_FTP_NOTREADY                 25725 /* Remote host is not ready, try again later */
#define ERROR_FTP_NOTAVAIL                 25726 /* Remote host is not available */
#define ERROR_FTP_SERVICE                  25727 /* Unknown problem with server */
#define ERROR_FTP_DATAPORT                 25728 /* Unable to create data connection */
#define ERROR_FTP_DATAOPEN                 25729 /* Data connection already established */
#define ERROR_FTP_DATACLOSED               25730 /* Data connection closed */
#define ERROR_FTP_CANCELED                 25731 /* Operation canceled by client */
#define ERROR_FTP_READONLY                 25732 /* Data connection is read-only */
#define ERROR_FTP_WRITEONLY                25733 /* Data connection is write-only */
#define ERROR_FTP_FILETYPE                 25734 /* Invalid file type specified */
#define ERROR_FTP_PASSIVE                  25735 /* Data connection is passive */
#define ERROR_FTP_ADDRESS                  25736 /* Unable to determine server address */
#define ERROR_FTP_CREATEFILE               25737 /* Unable to create local file */
#define ERROR_FTP_OPENFILE                 25738 /* Unable to open local file */
#define ERROR_FTP_READFILE                 25739 /* Unable to read from local file */
#define ERROR_FTP_WRITEFILE                25740 /* Unable to write to local file */
#define ERROR_FTP_LOGIN                    25741 /* Unable to login to server */
#define ERROR_FTP_OPENFAIL                 25742 /* Unable to open data connection to server */
#define ERROR_FTP_FILEBUSY                 25743 /* Remote file is unavailable */
#define ERROR_FTP_NOSPACE                  25744 /* Insufficient storage on server */
#define ERROR_FTP_COMMAND                  25745 /* Invalid command specified */
#define ERROR_FTP_ARGUMENT                 25746 /* Invalid command argument specified */
#define ERROR_FTP_CMDIMP                   25747 /* Command not implemented on this server */
#define ERROR_FTP_CMDSEQ                   25748 /* Invalid command sequence */
#define ERROR_FTP_NOLOGIN                  25749 /* No user logged in on server */
#define ERROR_FTP_NOACCOUNT                25750 /* Account required for storing files */
#define ERROR_FTP_ACCESS                   25751 /* Unable to access file on server */
#define ERROR_FTP_FILEALLOC                25752 /* File exceeded storage allocation */
#define ERROR_FTP_FILENAME                 25753 /* Invalid file name specified */
#define ERROR_FTP_UNEXPECTED               25754 /* Unexpected result code returned by server */
#define ERROR_FTP_RESTART                  25755 /* Unable to restart file transfers on this server */
#define ERROR_FTP_SERVERTYPE               25756 /* Unknown server type */
#define ERROR_FTP_NOFILELIST               25757 /* No file list returned by server */
#define ERROR_FTP_PARSELIST                25758 /* Unable to parse file list */
#define ERROR_FTP_ENDOFLIST                25759 /* End of file list */
#define ERROR_FTP_NOTSUPPORTED             25760 /* Operation is not supported on this server */
#define ERROR_FTP_PROXYTYPE                25761 /* Invalid proxy server type specified */
#define ERROR_FTP_PROXYLOGIN               25762 /* Unable to login to proxy server */
#define ERROR_FTP_NOFILES                  25763 /* No files matching wilcard specification */
#define ERROR_FTP_LOCALPATH                25764 /* Local directory path is invalid or cannot be accessed */
#define ERROR_FTP_PROXYRESYNC              25765 /* Unable to resynchronize with proxy server */
#define ERROR_FTP_DIRECTORY_EXISTS         25766 /* The specified directory already exists */
#define ERROR_FTP_SECURE_INITIALIZE        25791 /* Unable to initialize security interface for this process */
#define ERROR_FTP_SECURE_CONTEXT           25792 /* Unable to establish security context for this session */
#define ERROR_FTP_SECURE_CREDENTIALS       25793 /* Unable to open client certificate store or establish client credentials */
#define ERROR_FTP_SECURE_CERTIFICATE       25794 /* Unable to validate server certificate */
#define ERROR_FTP_TLS_NEGOTIATION_FAILED   25795 /* TLS negotiation failed */
#define ERROR_FTP_BAD_PROT_LEVEL           25796 /* Data connection cannot be opened with this PROT setting */
#define ERROR_FTP_CACHED_TLS_REQUIRED      25797 /* Data connection requires cached TLS session */

/* ---- Ports ------------------------------------------------------------- */
/* IPPORT_FTP (21, plain FTP and explicit TLS) is the system's own, from
   <netinet/in.h>, where it is an enumerator: defining it here would break that
   header. */
#include <netinet/in.h>
#define IPPORT_FTPS                        990 /* implicit TLS; forces FTP_OPTION_SECURE */

/* ---- Connection options (dwOptions of FtpConnectEx, FtpProxyConnectEx) --- */
#define FTP_OPTION_NONE                 0x0000
#define FTP_OPTION_NOSIZE               0x0001 /* take file lengths from STAT, never send SIZE */
#define FTP_OPTION_NOSTAT               0x0002 /* never ask the server STAT for a file */
#define FTP_OPTION_SECURE_AUTH_TLS      0x0400 /* explicit TLS: send "AUTH TLS" */
#define FTP_OPTION_SECURE_AUTH_SSL      0x0800 /* explicit TLS: send "AUTH SSL" (wins over AUTH_TLS) */
#define FTP_OPTION_SECURE               0x1000 /* TLS on the control and data connections */
#define FTP_OPTION_SECURE_AUTH          0x2000 /* with SECURE: plain greeting, then AUTH (explicit TLS);
                                                  without it TLS starts at once (implicit) */
#define FTP_OPTION_SECURE_DATA          0x4000 /* kept with the options; no operation acts on it */
#define FTP_OPTION_SECURE_UNVERIFIED    0x8000 /* go on when the server certificate fails
                                                  verification (see FtpConnectEx) */

/* ---- Server types (FtpGetServerType) ----------------------------------- */
#define FTP_SERVER_UNKNOWN                   0
#define FTP_SERVER_UNIX                      1
#define FTP_SERVER_MSDOS                     2
#define FTP_SERVER_WINDOWS                   3
#define FTP_SERVER_VMS                       4

/* ---- Directory listing formats (FtpGet/SetDirectoryFormat) ------------- */
#define FTP_DIRECTORY_AUTO                   0 /* detect from the first recognised line */
#define FTP_DIRECTORY_UNIX                   1
#define FTP_DIRECTORY_MSDOS                  2 /* MS-DOS and Windows servers */
#define FTP_DIRECTORY_VMS                    3
#define FTP_DIRECTORY_STERLING_1             4 /* Sterling, 13-character flag word */
#define FTP_DIRECTORY_STERLING_2             5 /* Sterling, 10-character flag word */

/* ---- Permission bits (dwFilePerms; UNIX, MS-DOS and VMS listings) ------ */
#define FILE_SYMBOLIC_LINK              0x1000
#define FILE_OWNER_READ                  0x400
#define FILE_OWNER_WRITE                 0x200
#define FILE_OWNER_EXECUTE               0x100
#define FILE_GROUP_READ                   0x40
#define FILE_GROUP_WRITE                  0x20
#define FILE_GROUP_EXECUTE                0x10
#define FILE_WORLD_READ                    0x4
#define FILE_WORLD_WRITE                   0x2
#define FILE_WORLD_EXECUTE                 0x1

/* ---- Sterling bits (dwFilePerms; Sterling listings) --------------------
 * The low 26 bits hold the flag letters: letter L (A to Z) sets bit (L - 'A'),
 * so A is 0x1 and Z is 0x2000000. The high bits give the protocol. */
#define FTP_STERLING_STATUS_TCP     0x04000000u
#define FTP_STERLING_STATUS_FTP     0x08000000u
#define FTP_STERLING_STATUS_BSC     0x10000000u
#define FTP_STERLING_STATUS_ASC     0x20000000u
#define FTP_STERLING_STATUS_FTS     0x40000000u
#define FTP_STERLING_STATUS_OTHER   0x80000000u

/* ---- Transfer parameters (FtpSetFileType, FtpSetFileStructure, FtpSetFileMode) */
#define FILE_TYPE_ASCII                      0 /* TYPE A */
#define FILE_TYPE_EBCDIC                     1 /* TYPE E */
#define FILE_TYPE_IMAGE                      2 /* TYPE I (binary) */
#define FILE_STRUCT_NONE                     0 /* STRU F */
#define FILE_STRUCT_RECORD                   1 /* STRU R */
#define FILE_STRUCT_PAGE                     2 /* STRU P */
#define FILE_MODE_STREAM                     0 /* MODE S */
#define FILE_MODE_BLOCK                      1 /* MODE B */
#define FILE_MODE_COMPRESSED                 2 /* MODE C */

/* ---- Remote file open modes (FtpOpenFile) ------------------------------ */
#define FTP_FILE_READ                        0 /* RETR */
#define FTP_FILE_WRITE                       1 /* STOR */
#define FTP_FILE_APPEND                      2 /* APPE */
#define FTP_FILE_UNIQUE                      3 /* STOU */

/* ---- Proxy types (FtpProxyConnect, FtpGetProxyType) -------------------- */
#define FTP_PROXY_NONE                       0
#define FTP_PROXY_USER                       1
#define FTP_PROXY_LOGIN                      2
#define FTP_PROXY_OPEN                       3
#define FTP_PROXY_SITE                       4
#define FTP_PROXY_OTHER                    255

/* ---- Records ----------------------------------------------------------- */

/* A date and time: eight 16-bit fields, 16 bytes. */
typedef struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; /* 0 = Sunday ... 6 = Saturday */
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

/* One file of a listing or of a STAT reply (FtpGetFirstFile, FtpGetNextFile,
   FtpGetFileStatus). 676 bytes; the wide form is 1316 bytes. */
typedef struct FTPFILESTATUS {
    char szFileName[512];   /* at most 511 bytes and a terminating zero */
    char szFileOwner[64];
    char szFileGroup[64];
    BOOL bIsDirectory;      /* 1 for a directory or a symbolic link */
    DWORD dwFileSize;       /* bytes */
    DWORD dwFileLinks;      /* link count (UNIX listings) */
    DWORD dwFileVersion;    /* file version (VMS listings) */
    DWORD dwFilePerms;      /* FILE_* permission bits, or Sterling bits */
    SYSTEMTIME stFileDate;  /* wSecond and wMilliseconds are 0 */
} FTPFILESTATUS, *LPFTPFILESTATUS;

typedef struct FTPFILESTATUSW {
    WCHAR szFileName[512];
    WCHAR szFileOwner[64];
    WCHAR szFileGroup[64];
    BOOL bIsDirectory;
    DWORD dwFileSize;
    DWORD dwFileLinks;
    DWORD dwFileVersion;
    DWORD dwFilePerms;
    SYSTEMTIME stFileDate;
} FTPFILESTATUSW, *LPFTPFILESTATUSW;

/* ---- Event codes (FtpRegisterEvent, event window messages) ------------- */
#define FTP_EVENT_CONNECT                  0x1 /* never raised; can be registered */
#define FTP_EVENT_DISCONNECT               0x2 /* never raised; can be registered */
#define FTP_EVENT_OPENDATA                 0x4
#define FTP_EVENT_CLOSEDATA                0x8
#define FTP_EVENT_READDATA                0x10
#define FTP_EVENT_WRITEDATA               0x20
#define FTP_EVENT_TIMEOUT                 0x40
#define FTP_EVENT_COMMAND                 0x80
#define FTP_EVENT_PROGRESS               0x100
#define FTP_EVENT_GETFILE                0x200
#define FTP_EVENT_PUTFILE                0x400
#define FTP_EVENT_CANCEL                 0x800

/* ---- Events ------------------------------------------------------------ */

/* Event callback: runs on the client's owner thread, inside the library call
   that raised the event. dwParam is the value given to FtpRegisterEvent. */
typedef void (*FTPEVENTPROC)(HCLIENT hClient, UINT nEventId, DWORD dwError, DWORD_PTR dwParam);

#ifdef __cplusplus
}
#endif

#endif /* QNFCLI32_H */
