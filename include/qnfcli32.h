/*
 * qnfcli32.h - FTP and FTPS client library, flat C interface.
 *
 * This header is the library's manual: every function, record and constant
 * that an application may use is declared and described here; anything not
 * in this file is not part of the interface.
 *
 * General rules
 * -------------
 * - Call FtpInitialize once before anything else and FtpUninitialize when
 *   done. Connect with FtpConnect (or FtpConnectEx, FtpProxyConnect,
 *   FtpProxyConnectEx); the result is a client handle (HCLIENT), which every
 *   other function takes as its first argument.
 * - A handle belongs to the thread that connected it. The same handle used
 *   from another thread, a handle that was never issued, or one whose client
 *   has been released fails with ERROR_FTP_HANDLE, exactly like a garbage
 *   value; no call ever acts on another thread's client. Every call runs to
 *   completion in the calling thread; the library starts no threads of its
 *   own for a client.
 * - Failure is reported by the result (FTP_ERROR (-1), INVALID_CLIENT (-1),
 *   or 0 for functions that return a flag or a count) together with an error
 *   code kept per thread: FtpGetLastError. A successful call leaves the code
 *   as it found it (only FtpInitialize clears it), so read the code only
 *   after a failure.
 * - Functions that send an FTP command return the server's reply code (100
 *   to 399) on success. A reply that maps to an error (120, 421, 425, 426,
 *   450-452, 500-504, 521, 522, 530, 532, 550, 552, 553) or any code outside
 *   100-399 is a failure: FTP_ERROR, with the code and text of that reply
 *   still readable through FtpGetResultCode and FtpGetResultString.
 * - Text: the ...A functions take 8-bit text in UTF-8, the ...W functions
 *   16-bit text in UTF-16 (WCHAR). Each W form converts its text, calls the A
 *   form, converts any text it filled back into the caller's buffer, and
 *   returns exactly what the A form returned. A W output buffer is sized in
 *   WCHAR units and is left untouched when the call fills nothing. The
 *   unsuffixed names (FtpConnect, FtpGetFile, ...) are macros for the A forms,
 *   or for the W forms when UNICODE is defined before this header is included.
 *   Records with text come as a pair too (FTPFILESTATUS / FTPFILESTATUSW);
 *   the unsuffixed record name is always the 8-bit form.
 * - Names on the wire are bytes: the A forms send and return them exactly as
 *   they are, valid UTF-8 or not. The W forms carry UTF-16 as UTF-8; bytes
 *   from the server that are not valid UTF-8 reach a W caller as U+FFFD (so
 *   such a name cannot be passed back through a W form). With
 *   FTP_OPTION_UTF8 the library tells a server that lists UTF8 in FEAT to
 *   use UTF-8 (OPTS UTF8 ON, after login and after every rebuilt
 *   connection).
 * - Text arguments: any text that goes into an FTP command (command words,
 *   arguments, file and directory names, user names, passwords) that contains
 *   a carriage return or a line feed is refused with ERROR_FTP_PARAMETER
 *   before anything is sent, so untrusted names cannot add commands to the
 *   control connection. Text stored in the client (host names, user names,
 *   passwords) keeps at most 127 bytes; file names at most 511 bytes.
 * - Re-entrancy: while the library waits for the network it dispatches the
 *   calling thread's window messages (see qnfwin.h), so the application's
 *   window procedures and event callbacks run inside library calls. From
 *   there FtpIsBlocking, FtpCancel and even FtpDisconnect may be called; a
 *   call that would start a new exchange on the same client fails with
 *   ERROR_FTP_BLOCKED.
 * - Memory: records are owned by the caller and filled by the library. The
 *   only memory the library hands out is the certificate texts of
 *   FtpGetSecurityInformation, which stay owned by the client (never free
 *   them).
 * - Secrets: passwords and account texts kept for reconnection, and the TLS
 *   keys and plaintext buffers, are wiped when the client is released.
 *
 * Not available yet
 * -----------------
 * These functions are described below but not yet in the library: a program
 * that calls one does not link. Each leaves this list when it is built.
 *   (none: every function described here is built)
 */
#ifndef QNFCLI32_H
#define QNFCLI32_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
/* On Windows the basic types below are the system's own. An application that
   included windows.h already has its socket header (or, lean, none yet). */
#if !defined(_WINSOCKAPI_)
#include <winsock2.h>
#endif
#include <windows.h>
/* DLLVERSIONINFO, which needs windows.h first. */
#include <shlwapi.h>
#else
#include <netinet/in.h>
#endif

#include "qnfwin.h"

#if defined(_WIN32) && defined(QNF_BUILDING_LIBRARY)
#define QNFAPI __declspec(dllexport)
#elif defined(_WIN32) && !defined(QNF_STATIC)
#define QNFAPI __declspec(dllimport)
#elif defined(QNF_BUILDING_LIBRARY)
#define QNFAPI __attribute__((visibility("default")))
#else
#define QNFAPI
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Basic types ------------------------------------------------------- */

typedef int32_t HCLIENT;
#ifndef _WIN32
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
#endif /* !_WIN32 */

#define INVALID_CLIENT ((HCLIENT)-1)
#define FTP_ERROR (-1)
#ifndef _WIN32
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef LONG HRESULT;
#endif

/* clang-format off */
/* ---- Error codes --------------------------------------------------------
 * Kept per thread (FtpGetLastError); texts from FtpGetErrorString.
 * Codes are only ever added, last (above the highest so far); none is ever
 * renumbered, reused or removed, so a program built against an older header
 * reads every code the same way. */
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
#define ERROR_FTP_NETPROXY_CONNECT         25798 /* Unable to connect through the network proxy */
#define ERROR_FTP_NETPROXY_AUTH            25799 /* Network proxy authentication failed */
#define ERROR_FTP_NETPROXY_REFUSED         25800 /* Network proxy refused the connection */
#define ERROR_FTP_NETPROXY_PROTOCOL        25801 /* Invalid or incomplete reply from network proxy */
#define ERROR_FTP_NETPROXY_ACTIVE          25802 /* Active mode is not possible through this network proxy */
#define ERROR_FTP_CCC_REFUSED              25803 /* Server refused to clear the control channel */
#define ERROR_FTP_FILECHANGED              25804 /* Remote file changed during the transfer */
#define ERROR_FTP_DIGEST_MISMATCH          25805 /* File digest does not match the server's digest */
#define ERROR_FTP_DELETE_LIMIT             25806 /* Mirror would delete more files than allowed */

/* ---- Ports ------------------------------------------------------------- */
/* IPPORT_FTP (21) is an enumerator of <netinet/in.h>, included above with the
   same value, so that the two headers can be used together. */
#define IPPORT_FTPS                        990 /* implicit TLS; forces FTP_OPTION_SECURE */

/* ---- Reply codes ------------------------------------------------------- */
#define FTP_REPLY_READY                    220 /* service ready: the server's greeting */
#define FTP_REPLY_SSL_ENABLED              234 /* AUTH accepted: TLS negotiation follows */

/* ---- Connection options (dwOptions of FtpConnectEx, FtpProxyConnectEx) --- */
#define FTP_OPTION_NONE                 0x0000
#define FTP_OPTION_NOSIZE               0x0001 /* take file lengths from STAT, never send SIZE */
#define FTP_OPTION_NOSTAT               0x0002 /* never ask the server STAT for a file */
#define FTP_OPTION_IPV4_ONLY            0x0004 /* connect over IPv4 only (see FtpConnectEx) */
#define FTP_OPTION_IPV6_ONLY            0x0008 /* connect over IPv6 only (see FtpConnectEx) */
#define FTP_OPTION_EXTENDED_PASSIVE     0x0010 /* EPSV and EPRT on IPv4 too (see FtpSetPassiveMode) */
#define FTP_OPTION_USE_MLSD             0x0020 /* FTP_DIRECTORY_AUTO: MLSD and MLST when FEAT lists MLST */
#define FTP_OPTION_UTF8                 0x0040 /* OPTS UTF8 ON after login when FEAT lists UTF8 */
#define FTP_OPTION_CLEAR_CONTROL        0x0080 /* with TLS: CCC after login, control in clear
                                                  text from then on (see FtpLogin) */
#define FTP_OPTION_SECURE_AUTH_TLS      0x0400 /* explicit TLS: send "AUTH TLS" */
#define FTP_OPTION_SECURE_AUTH_SSL      0x0800 /* explicit TLS: send "AUTH SSL" (wins over AUTH_TLS) */
#define FTP_OPTION_SECURE               0x1000 /* TLS on the control and data connections */
#define FTP_OPTION_SECURE_AUTH          0x2000 /* with SECURE: plain greeting, then AUTH (explicit TLS);
                                                  without it TLS starts at once (implicit) */
#define FTP_OPTION_SECURE_DATA          0x4000 /* accepted and kept; data connections of a
                                                  secure client are always protected */
#define FTP_OPTION_SECURE_UNVERIFIED    0x8000 /* go on when the server certificate fails
                                                  verification (see FtpConnectEx) */

/* ---- TLS protocol versions offered (FTP_SECURITY_*) --------------------
 * A secure client offers FTP_SECURITY_DEFAULT: TLS 1.2 and TLS 1.3. The
 * older values name protocols that are no longer offered. */
#define FTP_SECURITY_SSL2                 0x01
#define FTP_SECURITY_SSL3                 0x02
#define FTP_SECURITY_PCT1                 0x04
#define FTP_SECURITY_TLS1                 0x08 /* TLS 1.0 */
#define FTP_SECURITY_TLS11                0x10 /* TLS 1.1 */
#define FTP_SECURITY_TLS12                0x20 /* TLS 1.2 */
#define FTP_SECURITY_TLS13                0x40 /* TLS 1.3 */
#define FTP_SECURITY_DEFAULT              0x60 /* TLS 1.2 and TLS 1.3 */

/* ---- Security information (SECURITYINFO fields) ------------------------ */
/* dwProtocol: the protocol negotiated on the control connection */
#ifdef SECURITY_PROTOCOL_NONE /* winsock2.h has it too, with the same value */
#undef SECURITY_PROTOCOL_NONE
#endif
#define SECURITY_PROTOCOL_NONE               0
#define SECURITY_PROTOCOL_SSL2               1
#define SECURITY_PROTOCOL_SSL3               2
#define SECURITY_PROTOCOL_PCT1               4
#define SECURITY_PROTOCOL_TLS1               8 /* TLS 1.0 */
#define SECURITY_PROTOCOL_TLS11             16 /* TLS 1.1 */
#define SECURITY_PROTOCOL_TLS12             32 /* TLS 1.2 */
#define SECURITY_PROTOCOL_TLS13             64 /* TLS 1.3 */
#define SECURITY_PROTOCOL_UNKNOWN          256
/* dwCipher: the bulk cipher; dwCipherStrength gives its key length in bits */
#define SECURITY_CIPHER_NONE                 0
#define SECURITY_CIPHER_RC2                  1
#define SECURITY_CIPHER_RC4                  2
#define SECURITY_CIPHER_DES                  4
#define SECURITY_CIPHER_DES3                 8
#define SECURITY_CIPHER_SKIPJACK            16
#define SECURITY_CIPHER_AES                 32 /* AES, any mode (GCM, CCM, CBC) */
#define SECURITY_CIPHER_CHACHA20            64 /* ChaCha20-Poly1305 */
#define SECURITY_CIPHER_UNKNOWN            256
/* dwHash: the message digest; for AEAD cipher suites the suite's hash
   (used for key derivation), dwHashStrength its output size in bits */
#define SECURITY_HASH_NONE                   0
#define SECURITY_HASH_MD5                    1
#define SECURITY_HASH_SHA                    2 /* SHA-1 */
#define SECURITY_HASH_SHA256                 4
#define SECURITY_HASH_SHA384                 8
#define SECURITY_HASH_UNKNOWN              256
/* dwKeyExchange */
#define SECURITY_KEYEX_NONE                  0
#define SECURITY_KEYEX_RSA                   1
#define SECURITY_KEYEX_KEA                   2
#define SECURITY_KEYEX_DH                    4 /* finite-field ephemeral Diffie-Hellman */
#define SECURITY_KEYEX_ECDH                  8 /* elliptic-curve ephemeral DH (ECDHE, X25519) */
#define SECURITY_KEYEX_UNKNOWN             256
/* dwCertStatus: the outcome of the last server certificate check */
#define SECURITY_CERTIFICATE_NONE            0 /* no check was made (no TLS) */
#define SECURITY_CERTIFICATE_VALID           1 /* chain trusted and name matched */
#define SECURITY_CERTIFICATE_NOMATCH         2 /* issued for another host name */
#define SECURITY_CERTIFICATE_EXPIRED         3 /* outside its validity period */
#define SECURITY_CERTIFICATE_REVOKED         4
#define SECURITY_CERTIFICATE_UNTRUSTED       5 /* root or issuing CA not trusted */
#define SECURITY_CERTIFICATE_INVALID         6 /* any other failure */

/* ---- Trace flags (dwTraceFlags of FtpEnableTrace) ---------------------- */
#define TRACE_INFO                           0
#define TRACE_ERROR                          1
#define TRACE_WARNING                        2
#define TRACE_HEXDUMP                        4 /* also dump the data of encrypted reads and writes */

/* ---- Server types (FtpGetServerType) ----------------------------------- */
#define FTP_SERVER_UNKNOWN                   0
#define FTP_SERVER_UNIX                      1
#define FTP_SERVER_MSDOS                     2
#define FTP_SERVER_WINDOWS                   3 /* also sets FTP_OPTION_NOSIZE */
#define FTP_SERVER_VMS                       4 /* also sets FTP_OPTION_NOSTAT */

/* ---- Directory listing formats (FtpGet/SetDirectoryFormat) ------------- */
#define FTP_DIRECTORY_AUTO                   0 /* detect from the first recognised line */
#define FTP_DIRECTORY_UNIX                   1
#define FTP_DIRECTORY_MSDOS                  2 /* MS-DOS and Windows servers */
#define FTP_DIRECTORY_VMS                    3
#define FTP_DIRECTORY_STERLING_1             4 /* Sterling, 13-character flag word */
#define FTP_DIRECTORY_STERLING_2             5 /* Sterling, 10-character flag word */
#define FTP_DIRECTORY_MLSD                   6 /* MLSD facts (RFC 3659), see FtpOpenDirectory */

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
#define FTP_PROXY_NONE                       0 /* no proxy: connect to the remote host */
#define FTP_PROXY_USER                       1 /* USER user@host */
#define FTP_PROXY_LOGIN                      2 /* log in to the proxy, then USER user@host */
#define FTP_PROXY_OPEN                       3 /* OPEN host */
#define FTP_PROXY_SITE                       4 /* log in to the proxy, then SITE host */
#define FTP_PROXY_OTHER                    255 /* nothing sent; talk to the proxy with FtpCommand */

/* ---- Network proxies (FTPNETPROXY dwProxyType, dwFlags) --------------- */
#define FTP_NETPROXY_NONE                    0 /* no network proxy: connect directly */
#define FTP_NETPROXY_SOCKS5                  1 /* SOCKS5 (RFC 1928), user and password by RFC 1929 */
#define FTP_NETPROXY_HTTP                    2 /* HTTP CONNECT, Basic authentication */
#define FTP_NETPROXY_REMOTE_NAMES          0x1 /* SOCKS5: the proxy resolves the server's name */

/* ---- Event codes (FtpRegisterEvent, event window messages) ------------- */
#define FTP_EVENT_CONNECT                  0x1 /* never raised; can be registered */
#define FTP_EVENT_DISCONNECT               0x2 /* never raised; can be registered */
#define FTP_EVENT_OPENDATA                 0x4 /* asynchronous mode: data connection opened */
#define FTP_EVENT_CLOSEDATA                0x8 /* asynchronous mode: server closed the data connection */
#define FTP_EVENT_READDATA                0x10 /* asynchronous mode: data arrived */
#define FTP_EVENT_WRITEDATA               0x20 /* asynchronous mode: buffered data could be sent */
#define FTP_EVENT_TIMEOUT                 0x40 /* a TLS or encrypted wait ran out of time */
#define FTP_EVENT_COMMAND                 0x80 /* a reply was read; error value 0 or its ERROR_FTP_* */
#define FTP_EVENT_PROGRESS               0x100 /* FtpGetFile / FtpPutFile progress, at most once a second */
#define FTP_EVENT_GETFILE                0x200 /* FtpGetFile starts copying */
#define FTP_EVENT_PUTFILE                0x400 /* FtpPutFile starts copying */
#define FTP_EVENT_CANCEL                 0x800 /* an operation was canceled (error ERROR_FTP_CANCELED) */

/* ---- Digest algorithms (FtpGetFileHash, FtpSetTransferVerification) --- */
#define FTP_HASH_NONE                        0 /* no digest: verification off */
#define FTP_HASH_CRC32                       1 /* HASH CRC32, XCRC */
#define FTP_HASH_MD5                         2 /* HASH MD5, XMD5 */
#define FTP_HASH_SHA1                        3 /* HASH SHA-1, XSHA1 */
#define FTP_HASH_SHA256                      4 /* HASH SHA-256, XSHA256 */
#define FTP_HASH_SHA512                      5 /* HASH SHA-512, XSHA512 */
#define FTP_HASH_AUTO                      255 /* verification: the first the server has of
                                                  SHA-256, SHA-512, SHA-1, MD5 */

/* ---- Verification outcomes (FtpGetTransferVerification) --------------- */
#define FTP_VERIFY_NONE                      0 /* verification off, or no transfer yet */
#define FTP_VERIFY_MATCHED                   1 /* the server's digest equals the local one */
#define FTP_VERIFY_UNAVAILABLE               2 /* not verified: the server gave no digest */
#define FTP_VERIFY_MISMATCH                  3 /* the digests differ (ERROR_FTP_DIGEST_MISMATCH) */

/* ---- Mirror flags (FTPMIRROROPTIONS dwFlags) --------------------------- */
#define FTP_MIRROR_DOWNLOAD             0x0000 /* the remote directory is the source */
#define FTP_MIRROR_UPLOAD               0x0001 /* the local directory is the source */
#define FTP_MIRROR_DELETE               0x0002 /* delete what the source lacks */
#define FTP_MIRROR_DRY_RUN              0x0004 /* report every action, change nothing */
#define FTP_MIRROR_CHECKSUM             0x0008 /* compare digests, not size and time */
#define FTP_MIRROR_VERIFY               0x0010 /* verify every file copied */

/* ---- Mirror actions (FTPMIRRORACTION dwAction) ------------------------- */
#define FTP_MIRROR_ACTION_COPY               1 /* a new or changed file copied */
#define FTP_MIRROR_ACTION_MKDIR              2 /* a destination directory created */
#define FTP_MIRROR_ACTION_DELETE             3 /* a file the source lacks deleted */
#define FTP_MIRROR_ACTION_RMDIR              4 /* a directory the source lacks removed */
#define FTP_MIRROR_ACTION_SKIP               5 /* unchanged: nothing to do */
#define FTP_MIRROR_ACTION_EXCLUDED           6 /* left alone by the patterns */
#define FTP_MIRROR_ACTION_LINK               7 /* a symbolic link, skipped */
#define FTP_MIRROR_ACTION_UNSAFE             8 /* a listed name that is not a plain name, skipped */

/* ---- Other values ------------------------------------------------------ */
#ifndef DLLVER_PLATFORM_WINDOWS
#define DLLVER_PLATFORM_WINDOWS              1 /* dwPlatformID reported by DllGetVersion */
#endif

/* clang-format on */

/* ---- Records ------------------------------------------------------------
 * All records are laid out with the natural alignment of their fields; the
 * sizes given are those of every 32- and 64-bit Linux target, except
 * SECURITYINFO, which holds two pointers. */

/* Filled by FtpInitializeA: 160 bytes; the caller sets dwSize to 160. */
typedef struct INITDATA {
    DWORD dwSize;
    DWORD dwVersionMajor; /* 3 */
    DWORD dwVersionMinor; /* 60 */
    DWORD dwVersionBuild; /* 3650 */
    DWORD dwOptions;      /* 0 */
    DWORD dwReserved1;    /* 0 */
    DWORD dwReserved2;    /* 0 */
    char szDescription[132];
} INITDATA, INITDATAA, *LPINITDATA, *LPINITDATAA;

/* Filled by FtpInitializeW: 288 bytes; the caller sets dwSize to 288. */
typedef struct INITDATAW {
    DWORD dwSize;
    DWORD dwVersionMajor;
    DWORD dwVersionMinor;
    DWORD dwVersionBuild;
    DWORD dwOptions;
    DWORD dwReserved1;
    DWORD dwReserved2;
    WCHAR szDescription[130];
} INITDATAW, *LPINITDATAW;

#ifdef _WIN32
/* On Windows this record and SYSTEMTIME are the system's (shlwapi.h, windows.h). */
typedef DLLVERSIONINFO* LPDLLVERSIONINFO;
#else
/* Filled by DllGetVersion: 20 bytes; the caller sets cbSize to 20. */
typedef struct DLLVERSIONINFO {
    DWORD cbSize;
    DWORD dwMajorVersion; /* 3 */
    DWORD dwMinorVersion; /* 60 */
    DWORD dwBuildNumber;  /* 3650 */
    DWORD dwPlatformID;   /* DLLVER_PLATFORM_WINDOWS */
} DLLVERSIONINFO, *LPDLLVERSIONINFO;

/* A date and time: eight 16-bit fields, 16 bytes. */
typedef struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;     /* 1 to 12 */
    WORD wDayOfWeek; /* 0 = Sunday ... 6 = Saturday */
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;
#endif /* !_WIN32 */

/* One file of a listing or of a STAT reply (FtpGetFirstFile, FtpGetNextFile,
   FtpGetFileStatus). 676 bytes; the wide form is 1316 bytes. Texts are
   zero-terminated and cut to fit; an unknown owner or group is empty. */
typedef struct FTPFILESTATUS {
    char szFileName[512]; /* at most 511 bytes and a terminating zero */
    char szFileOwner[64];
    char szFileGroup[64];
    BOOL bIsDirectory;     /* 1 for a directory (listings: also a symbolic link) */
    DWORD dwFileSize;      /* bytes */
    DWORD dwFileLinks;     /* link count (UNIX listings) */
    DWORD dwFileVersion;   /* file version (VMS listings) */
    DWORD dwFilePerms;     /* FILE_* permission bits, or Sterling bits */
    SYSTEMTIME stFileDate; /* as the server lists it; wSecond and wMilliseconds are 0
                              except from MLSD and MLST facts (UTC) */
} FTPFILESTATUS, FTPFILESTATUSA, *LPFTPFILESTATUS, *LPFTPFILESTATUSA;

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

/* The current or last whole-file transfer (FtpGetTransferStatus).
   1044 bytes; the wide form is 2068 bytes. */
typedef struct FTPTRANSFERSTATUS {
    DWORD dwBytesTotal;     /* expected length; 0 when unknown */
    DWORD dwBytesCopied;    /* bytes moved over the data connection */
    DWORD dwBytesPerSecond; /* average rate */
    DWORD dwTimeElapsed;    /* whole seconds since the data connection was set up */
    DWORD dwTimeEstimated;  /* seconds still needed (3600 when no rate is known yet) */
    char szLocalFile[512];
    char szRemoteFile[512];
} FTPTRANSFERSTATUS, FTPTRANSFERSTATUSA, *LPFTPTRANSFERSTATUS, *LPFTPTRANSFERSTATUSA;

typedef struct FTPTRANSFERSTATUSW {
    DWORD dwBytesTotal;
    DWORD dwBytesCopied;
    DWORD dwBytesPerSecond;
    DWORD dwTimeElapsed;
    DWORD dwTimeEstimated;
    WCHAR szLocalFile[512];
    WCHAR szRemoteFile[512];
} FTPTRANSFERSTATUSW, *LPFTPTRANSFERSTATUSW;

/* The 64-bit forms of FTPFILESTATUS and FTPTRANSFERSTATUS, for files of 4 GiB
   and more (FtpGetFileStatusEx, FtpGetFirstFileEx, FtpGetNextFileEx,
   FtpGetTransferStatusEx). The 32-bit records report such sizes as
   0xFFFFFFFF. FTPFILESTATUSEX is 680 bytes, FTPFILESTATUSEXW 1320,
   FTPTRANSFERSTATUSEX 1056 and FTPTRANSFERSTATUSEXW 2080. */
typedef struct FTPFILESTATUSEX {
    char szFileName[512];
    char szFileOwner[64];
    char szFileGroup[64];
    BOOL bIsDirectory;
    DWORD dwFileLinks;
    DWORD dwFileVersion;
    DWORD dwFilePerms;
    uint64_t qwFileSize;   /* bytes */
    SYSTEMTIME stFileDate; /* as in FTPFILESTATUS */
} FTPFILESTATUSEX, FTPFILESTATUSEXA, *LPFTPFILESTATUSEX, *LPFTPFILESTATUSEXA;

typedef struct FTPFILESTATUSEXW {
    WCHAR szFileName[512];
    WCHAR szFileOwner[64];
    WCHAR szFileGroup[64];
    BOOL bIsDirectory;
    DWORD dwFileLinks;
    DWORD dwFileVersion;
    DWORD dwFilePerms;
    uint64_t qwFileSize;
    SYSTEMTIME stFileDate;
} FTPFILESTATUSEXW, *LPFTPFILESTATUSEXW;

typedef struct FTPTRANSFERSTATUSEX {
    uint64_t qwBytesTotal;     /* expected length; 0 when unknown */
    uint64_t qwBytesCopied;    /* bytes moved over the data connection */
    uint64_t qwBytesPerSecond; /* average rate */
    DWORD dwTimeElapsed;       /* whole seconds since the data connection was set up */
    DWORD dwTimeEstimated;     /* seconds still needed (3600 when no rate is known yet) */
    char szLocalFile[512];
    char szRemoteFile[512];
} FTPTRANSFERSTATUSEX, FTPTRANSFERSTATUSEXA, *LPFTPTRANSFERSTATUSEX, *LPFTPTRANSFERSTATUSEXA;

typedef struct FTPTRANSFERSTATUSEXW {
    uint64_t qwBytesTotal;
    uint64_t qwBytesCopied;
    uint64_t qwBytesPerSecond;
    DWORD dwTimeElapsed;
    DWORD dwTimeEstimated;
    WCHAR szLocalFile[512];
    WCHAR szRemoteFile[512];
} FTPTRANSFERSTATUSEXW, *LPFTPTRANSFERSTATUSEXW;

/* How the control connection is protected (FtpGetSecurityInformation).
   80 bytes with 64-bit pointers (72 with 32-bit ones); the caller sets dwSize
   to at least sizeof(SECURITYINFO). The texts are owned by the client. */
typedef struct SECURITYINFO {
    DWORD dwSize;
    DWORD dwProtocol;         /* SECURITY_PROTOCOL_* */
    DWORD dwCipher;           /* SECURITY_CIPHER_* */
    DWORD dwCipherStrength;   /* bits */
    DWORD dwHash;             /* SECURITY_HASH_* */
    DWORD dwHashStrength;     /* bits */
    DWORD dwKeyExchange;      /* SECURITY_KEYEX_* */
    DWORD dwCertStatus;       /* SECURITY_CERTIFICATE_* */
    SYSTEMTIME stCertIssued;  /* start of the certificate's validity, UTC */
    SYSTEMTIME stCertExpires; /* end of the certificate's validity, UTC */
    LPCSTR lpszCertIssuer;    /* issuer's distinguished name, or NULL */
    LPCSTR lpszCertSubject;   /* subject's distinguished name, or NULL */
} SECURITYINFO, SECURITYINFOA, *LPSECURITYINFO, *LPSECURITYINFOA;

typedef struct SECURITYINFOW {
    DWORD dwSize;
    DWORD dwProtocol;
    DWORD dwCipher;
    DWORD dwCipherStrength;
    DWORD dwHash;
    DWORD dwHashStrength;
    DWORD dwKeyExchange;
    DWORD dwCertStatus;
    SYSTEMTIME stCertIssued;
    SYSTEMTIME stCertExpires;
    LPCWSTR lpszCertIssuer;
    LPCWSTR lpszCertSubject;
} SECURITYINFOW, *LPSECURITYINFOW;

/* A network proxy that carries every connection of a client (FtpConnectThrough,
   FtpProxyConnectThrough). The caller sets dwSize to sizeof(FTPNETPROXY) (or
   FTPNETPROXYW); 48 bytes with 64-bit pointers (32 with 32-bit ones). The
   texts are copied at the connect; dwProxyReply is written by it. */
typedef struct FTPNETPROXY {
    DWORD dwSize;
    DWORD dwProxyType;        /* FTP_NETPROXY_* */
    DWORD dwFlags;            /* FTP_NETPROXY_REMOTE_NAMES or 0 */
    UINT nProxyPort;          /* 0: 1080 for SOCKS5, 8080 for HTTP */
    LPCSTR lpszProxyHost;     /* name or numeric address of the proxy */
    LPCSTR lpszProxyUser;     /* NULL or empty: no authentication */
    LPCSTR lpszProxyPassword; /* NULL: empty */
    DWORD dwProxyReply;       /* out: the proxy's last reply code, 0 for none */
} FTPNETPROXY, FTPNETPROXYA, *LPFTPNETPROXY, *LPFTPNETPROXYA;

typedef struct FTPNETPROXYW {
    DWORD dwSize;
    DWORD dwProxyType;
    DWORD dwFlags;
    UINT nProxyPort;
    LPCWSTR lpszProxyHost;
    LPCWSTR lpszProxyUser;
    LPCWSTR lpszProxyPassword;
    DWORD dwProxyReply;
} FTPNETPROXYW, *LPFTPNETPROXYW;

/* The action a mirror takes or, in a dry run, would take (FTPMIRRORPROC).
   528 bytes; the wide form is 1040 bytes. */
typedef struct FTPMIRRORACTION {
    DWORD dwAction;      /* FTP_MIRROR_ACTION_* */
    DWORD dwVerify;      /* COPY with FTP_MIRROR_VERIFY: FTP_VERIFY_*; else FTP_VERIFY_NONE */
    uint64_t qwFileSize; /* bytes of the source file (COPY, SKIP), else 0 */
    char szPath[512];    /* relative to the roots, "/" between the parts */
} FTPMIRRORACTION, FTPMIRRORACTIONA, *LPFTPMIRRORACTION, *LPFTPMIRRORACTIONA;

typedef struct FTPMIRRORACTIONW {
    DWORD dwAction;
    DWORD dwVerify;
    uint64_t qwFileSize;
    WCHAR szPath[512];
} FTPMIRRORACTIONW, *LPFTPMIRRORACTIONW;

/* Called once for each action of a mirror, on the calling thread, inside
   FtpMirrorDirectory, with a record that lives for the call (read it, do not
   keep it or write it). Returns non-zero to go on, 0 to stop the mirror
   there (it fails with ERROR_FTP_CANCELED); FtpCancel from an event handler
   stops the transfer in progress the same way. */
typedef BOOL (*FTPMIRRORPROC)(HCLIENT hClient, LPFTPMIRRORACTION lpAction, DWORD_PTR dwParam);
typedef BOOL (*FTPMIRRORPROCW)(HCLIENT hClient, LPFTPMIRRORACTIONW lpAction, DWORD_PTR dwParam);

/* How FtpMirrorDirectory works, and what it did. The caller zero-fills it
   and sets dwSize to sizeof(FTPMIRROROPTIONS) (80 with 64-bit pointers, 64
   with 32-bit ones); the counters at the end are filled on return, also on
   failure. */
typedef struct FTPMIRROROPTIONS {
    DWORD dwSize;
    DWORD dwFlags;            /* FTP_MIRROR_* */
    DWORD dwMaxDelete;        /* with FTP_MIRROR_DELETE: the most files deleted; 0 = no limit */
    LONG lTimeZoneOffset;     /* minutes east of UTC of the server's LIST times */
    DWORD dwHashAlgorithm;    /* CHECKSUM and VERIFY: FTP_HASH_*; 0 = FTP_HASH_AUTO */
    DWORD dwConnections;      /* reserved: 0 */
    LPCSTR lpszInclude;       /* glob patterns, one a line; NULL or empty: every name */
    LPCSTR lpszExclude;       /* glob patterns, one a line; NULL: none */
    FTPMIRRORPROC lpfnAction; /* may be NULL */
    DWORD_PTR dwParam;        /* handed to lpfnAction */
    DWORD dwFilesCopied;      /* filled on return */
    DWORD dwFilesDeleted;     /* files and directories */
    DWORD dwFilesSkipped;     /* unchanged, excluded, links and unsafe names */
    DWORD dwFilesNotVerified; /* with FTP_MIRROR_VERIFY: copied without a server digest */
    uint64_t qwBytesCopied;
} FTPMIRROROPTIONS, FTPMIRROROPTIONSA, *LPFTPMIRROROPTIONS, *LPFTPMIRROROPTIONSA;

typedef struct FTPMIRROROPTIONSW {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxDelete;
    LONG lTimeZoneOffset;
    DWORD dwHashAlgorithm;
    DWORD dwConnections;
    LPCWSTR lpszInclude;
    LPCWSTR lpszExclude;
    FTPMIRRORPROCW lpfnAction;
    DWORD_PTR dwParam;
    DWORD dwFilesCopied;
    DWORD dwFilesDeleted;
    DWORD dwFilesSkipped;
    DWORD dwFilesNotVerified;
    uint64_t qwBytesCopied;
} FTPMIRROROPTIONSW, *LPFTPMIRROROPTIONSW;

/* ---- Events ------------------------------------------------------------ */

/* Event callback: runs on the client's owner thread, inside the library call
   that raised the event. dwParam is the value given to FtpRegisterEvent. */
typedef void (*FTPEVENTPROC)(HCLIENT hClient, UINT nEventId, DWORD dwError, DWORD_PTR dwParam);

/* ========================================================================
 * Library start-up, version and errors
 * ======================================================================== */

/*
 * FtpInitializeA / FtpInitializeW
 *   Start the library for this process. Call it before any other function;
 *   calls may nest, each matched by one FtpUninitialize. lpszReserved may be
 *   NULL and has no effect. lpData may be NULL; when given, its dwSize must
 *   be sizeof(INITDATA) (160) for the A form or sizeof(INITDATAW) (288) for
 *   the W form, and the record receives the version (3.60, build 3650) and
 *   the library's description.
 *   Returns 1 and clears the calling thread's last error on success; 0 on
 *   failure with ERROR_FTP_PARAMETER (wrong dwSize; the record is untouched)
 *   or ERROR_FTP_NETWORK (the socket layer could not be started).
 *   Safe to call from any thread.
 *
 * FtpUninitialize
 *   Undo one FtpInitialize. The call that brings the count to zero releases
 *   every client still open, whichever thread owns it (without QUIT), and
 *   disables tracing. Without a matching FtpInitialize it does nothing.
 *   Safe to call from any thread.
 *
 * DllGetVersion
 *   Fills a DLLVERSIONINFO whose cbSize is 20 with 3, 60, 3650 and
 *   DLLVER_PLATFORM_WINDOWS. Returns 0; 0x80000005 for a NULL pointer;
 *   0x80000003 when cbSize is not 20 (nothing written). Needs no
 *   FtpInitialize and sets no error code.
 */
QNFAPI BOOL FtpInitializeA(LPCSTR lpszReserved, LPINITDATA lpData);
QNFAPI BOOL FtpInitializeW(LPCWSTR lpszReserved, LPINITDATAW lpData);
QNFAPI void FtpUninitialize(void);
QNFAPI HRESULT DllGetVersion(LPDLLVERSIONINFO lpVersionInfo);

/*
 * FtpGetLastError / FtpSetLastError
 *   The calling thread's last error code (ERROR_FTP_*; 0 when none was ever
 *   set in this thread). Each thread has its own code. FtpSetLastError stores
 *   any value; the library itself only ever stores the codes listed above.
 *
 * FtpGetErrorStringA / FtpGetErrorStringW
 *   Copy the text of error code nError into lpszError, at most cbError - 1
 *   characters (bytes for A, WCHARs for W) and a terminating zero, and
 *   return the number of characters copied without the terminator. Returns
 *   0 and writes nothing when the code has no text (ERROR_FTP_NONE, an
 *   unknown code), lpszError is NULL or cbError is below 1. Sets no error
 *   code; needs no FtpInitialize. Example: code 25722 with cbError 10 copies
 *   "Operation" and returns 9.
 */
QNFAPI DWORD FtpGetLastError(void);
QNFAPI void FtpSetLastError(DWORD nError);
QNFAPI INT FtpGetErrorStringA(DWORD nError, LPSTR lpszError, INT cbError);
QNFAPI INT FtpGetErrorStringW(DWORD nError, LPWSTR lpszError, INT cbError);

/* ========================================================================
 * Connecting and disconnecting
 * ======================================================================== */

/*
 * FtpConnectA / FtpConnectW / FtpConnectExA / FtpConnectExW
 *   Connect to an FTP server and read its greeting; the calling thread
 *   becomes the owner of the new client. lpszHostName is a host name, a
 *   dotted IPv4 address or an IPv6 address ("::1", without brackets). A
 *   name's addresses are tried in turn, its IPv4 ones first, all within the
 *   time-out; an IPv6 literal is tried before the dotted reading. With
 *   FTP_OPTION_IPV4_ONLY or FTP_OPTION_IPV6_ONLY only the addresses of that
 *   family are tried: a literal of the other family, or a name without an
 *   address of this one, fails with ERROR_FTP_HOSTNAME, and both bits
 *   together with ERROR_FTP_PARAMETER (through a proxy, they choose the
 *   proxy's address). nPort 0 means IPPORT_FTP, or IPPORT_FTPS for a secure
 *   client; port 990 makes the client secure by itself. nTimeout is the
 *   time-out in seconds of every later network wait, 0 meaning 60.
 *   FtpConnect is FtpConnectEx with dwOptions 0. dwOptions is a set of
 *   FTP_OPTION_* bits:
 *     FTP_OPTION_SECURE alone: implicit TLS (handshake at once; greeting 220
 *       read through TLS);
 *     FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH: explicit TLS (plain
 *       greeting 220, then AUTH, which must be answered 234). The AUTH
 *       argument is "SSL" with FTP_OPTION_SECURE_AUTH_SSL, "TLS" with
 *       FTP_OPTION_SECURE_AUTH_TLS, otherwise "TLS-P". Today's servers
 *       expect "AUTH TLS": pass FTP_OPTION_SECURE_AUTH_TLS. Some refuse
 *       "TLS-P" (500), and the connect then fails with ERROR_FTP_COMMAND.
 *   A secure client offers TLS 1.2 and 1.3 and verifies the server's
 *   certificate chain against the system's trusted roots (SSL_CERT_FILE and
 *   SSL_CERT_DIR are honoured) and against lpszHostName. When the check
 *   fails the connect fails with ERROR_FTP_SECURE_CERTIFICATE and no client
 *   is left; with FTP_OPTION_SECURE_UNVERIFIED it goes on instead, returns
 *   the handle with ERROR_FTP_SECURE_CERTIFICATE left as the last error, and
 *   FtpGetSecurityInformation tells what was wrong. The same rule applies to
 *   every data connection of the client. The control connection sends TCP
 *   keepalive probes after 60 idle seconds and then every 15 seconds, so that
 *   address translators keep it through a long transfer.
 *   Returns the new handle, or INVALID_CLIENT with the last error set:
 *     ERROR_FTP_HOSTNAME (empty or unresolvable host name, or no address of
 *     the family asked for), ERROR_FTP_PARAMETER (both family bits),
 *     ERROR_FTP_NOHANDLES (256 clients open), ERROR_FTP_NETWORK, ERROR_FTP_MEMORY,
 *     ERROR_FTP_SOCKET, ERROR_FTP_CONNECT (refused, unreachable or not
 *     completed within the time-out), ERROR_FTP_SERVICE (greeting missing or
 *     not 220; AUTH reply not 234), the error of a refused AUTH (for example
 *     ERROR_FTP_COMMAND for 500), ERROR_FTP_TIMEOUT, ERROR_FTP_SECURE_* and
 *     ERROR_FTP_TLS_NEGOTIATION_FAILED for TLS failures. Before any
 *     FtpInitialize every connect fails with ERROR_FTP_NETWORK. A failed
 *     connect never leaves a client behind.
 *
 * FtpDisconnect
 *   Send QUIT (only when no data connection is open; its outcome is not
 *   looked at), close the connections and release the client; the handle is
 *   invalid afterwards. The reply to QUIT is waited for at most 2 seconds
 *   (the client's time-out when that is shorter); reply bytes still buffered
 *   from an earlier, cut-off reply are dropped first, and the connection is
 *   never rebuilt for the QUIT: a broken one is just closed. No automatic
 *   query goes before the QUIT. A failed QUIT leaves its error set. Returns
 *   0, or FTP_ERROR with ERROR_FTP_HANDLE.
 *
 * FtpGetSocket
 *   The control connection's socket descriptor (-1 when the client has none
 *   at the moment), or -1 with ERROR_FTP_HANDLE. The socket stays owned by
 *   the client: do not close it or read from it.
 */
QNFAPI HCLIENT FtpConnectA(LPCSTR lpszHostName, UINT nPort, UINT nTimeout);
QNFAPI HCLIENT FtpConnectW(LPCWSTR lpszHostName, UINT nPort, UINT nTimeout);
QNFAPI HCLIENT FtpConnectExA(LPCSTR lpszHostName, UINT nRemotePort, UINT nTimeout, DWORD dwOptions);
QNFAPI HCLIENT FtpConnectExW(LPCWSTR lpszHostName, UINT nRemotePort, UINT nTimeout,
                             DWORD dwOptions);
QNFAPI INT FtpDisconnect(HCLIENT hClient);
QNFAPI SOCKET FtpGetSocket(HCLIENT hClient);

/*
 * FtpProxyConnectA / FtpProxyConnectW / FtpProxyConnectExA / FtpProxyConnectExW
 *   Connect through an FTP proxy. idProxyType is one of FTP_PROXY_*:
 *     FTP_PROXY_NONE   connect straight to lpszRemoteHost (proxy arguments ignored);
 *     FTP_PROXY_USER   nothing at connect time; FtpUsername later sends user@host;
 *     FTP_PROXY_LOGIN  USER/PASS with the proxy credentials, then user@host as above;
 *     FTP_PROXY_OPEN   OPEN lpszRemoteHost;
 *     FTP_PROXY_SITE   USER/PASS with the proxy credentials, then SITE lpszRemoteHost;
 *     FTP_PROXY_OTHER  nothing sent; the client counts as logged in and the
 *                      caller talks to the proxy with FtpCommand.
 *   nProxyPort 0 means the default port; nTimeout and dwOptions (TLS
 *   included, for the connection to the proxy) as for FtpConnectEx.
 *   FtpProxyConnect is FtpProxyConnectEx with dwOptions 0. After the call,
 *   log in to the remote server with FtpLogin as usual.
 *   Returns the new handle, or INVALID_CLIENT with ERROR_FTP_HOSTNAME (empty
 *   remote host, except for FTP_PROXY_OTHER; unresolvable proxy host),
 *   ERROR_FTP_PROXYTYPE (unknown type; nothing connected), any error of
 *   FtpConnectEx, or ERROR_FTP_PROXYLOGIN (a proxy command was refused; QUIT
 *   is sent and the client released).
 */
QNFAPI HCLIENT FtpProxyConnectA(INT idProxyType, LPCSTR lpszProxyHost, UINT nProxyPort,
                                LPCSTR lpszProxyUser, LPCSTR lpszProxyPassword,
                                LPCSTR lpszRemoteHost, UINT nTimeout);
QNFAPI HCLIENT FtpProxyConnectW(INT idProxyType, LPCWSTR lpszProxyHost, UINT nProxyPort,
                                LPCWSTR lpszProxyUser, LPCWSTR lpszProxyPassword,
                                LPCWSTR lpszRemoteHost, UINT nTimeout);
QNFAPI HCLIENT FtpProxyConnectExA(INT idProxyType, LPCSTR lpszProxyHost, UINT nProxyPort,
                                  LPCSTR lpszProxyUser, LPCSTR lpszProxyPassword,
                                  LPCSTR lpszRemoteHost, UINT nTimeout, DWORD dwOptions);
QNFAPI HCLIENT FtpProxyConnectExW(INT idProxyType, LPCWSTR lpszProxyHost, UINT nProxyPort,
                                  LPCWSTR lpszProxyUser, LPCWSTR lpszProxyPassword,
                                  LPCWSTR lpszRemoteHost, UINT nTimeout, DWORD dwOptions);

/*
 * FtpConnectThroughA / FtpConnectThroughW
 * FtpProxyConnectThroughA / FtpProxyConnectThroughW
 *   FtpConnectEx and FtpProxyConnectEx through a network proxy: every
 *   connection of the client - the control connection (to the server, or to
 *   the FTP proxy of FtpProxyConnectThrough), each data connection, and the
 *   control connection a rebuild makes - goes through the proxy that
 *   lpProxy describes. lpProxy NULL, or dwProxyType FTP_NETPROXY_NONE, is
 *   the plain FtpConnectEx or FtpProxyConnectEx. The proxy's name is
 *   resolved here; the server's name too, unless FTP_NETPROXY_REMOTE_NAMES
 *   hands it to a SOCKS5 proxy (an HTTP proxy always gets the name as it is
 *   written). FTP_OPTION_IPV4_ONLY and FTP_OPTION_IPV6_ONLY choose the
 *   proxy's address. TLS runs end to end through the tunnel; the server's
 *   certificate is checked against lpszHostName (the FTP proxy's name for
 *   FtpProxyConnectThrough), never against the proxy's.
 *   Passive data connections are tunnelled to the control connection's
 *   target on the port the server announced. Active mode needs a SOCKS5
 *   proxy: it binds a port for the server (SOCKS5 BIND), PORT or EPRT
 *   announces the address and port the proxy bound (FtpSetActiveAddress and
 *   FtpSetActivePortRange do not apply), and the connection the proxy
 *   reports must come from the server's address (when the server's name
 *   was resolved by the proxy, the proxy's own check stands). Through an
 *   HTTP proxy an active transfer fails with ERROR_FTP_NETPROXY_ACTIVE
 *   before anything is sent.
 *   The proxy's reply code (the SOCKS5 reply field, 0 to 255, or the HTTP
 *   status) of the connect's last proxy exchange is written to
 *   lpProxy->dwProxyReply, also when the connect fails; later exchanges of
 *   the client are read with FtpGetNetProxyReply. The proxy password is
 *   wiped with the client's other secrets and never appears in a trace.
 *   Returns what FtpConnectEx or FtpProxyConnectEx return; besides their
 *   errors: ERROR_FTP_PARAMETER (lpProxy's dwSize not that of the record,
 *   unknown type or flag, empty proxy host, a user name or password of 256
 *   bytes or more, or with a CR or LF), ERROR_FTP_HOSTNAME (the proxy's name
 *   does not resolve), ERROR_FTP_NETPROXY_CONNECT (the proxy cannot be
 *   reached), ERROR_FTP_NETPROXY_AUTH (the proxy wants credentials it was
 *   not given, or refused them), ERROR_FTP_NETPROXY_REFUSED (the proxy
 *   would not, or could not, reach the target) and
 *   ERROR_FTP_NETPROXY_PROTOCOL (the proxy closed the connection during its
 *   exchange or answered what the protocol does not allow). A failed data
 *   connection fails the transfer with the same codes.
 *
 * FtpGetNetProxyReply
 *   The reply code of the client's last exchange with its network proxy (as
 *   in dwProxyReply), 0 without one. FTP_ERROR with ERROR_FTP_HANDLE.
 */
QNFAPI HCLIENT FtpConnectThroughA(LPCSTR lpszHostName, UINT nRemotePort, UINT nTimeout,
                                  DWORD dwOptions, LPFTPNETPROXY lpProxy);
QNFAPI HCLIENT FtpConnectThroughW(LPCWSTR lpszHostName, UINT nRemotePort, UINT nTimeout,
                                  DWORD dwOptions, LPFTPNETPROXYW lpProxy);
QNFAPI HCLIENT FtpProxyConnectThroughA(INT idProxyType, LPCSTR lpszProxyHost, UINT nProxyPort,
                                       LPCSTR lpszProxyUser, LPCSTR lpszProxyPassword,
                                       LPCSTR lpszRemoteHost, UINT nTimeout, DWORD dwOptions,
                                       LPFTPNETPROXY lpProxy);
QNFAPI HCLIENT FtpProxyConnectThroughW(INT idProxyType, LPCWSTR lpszProxyHost, UINT nProxyPort,
                                       LPCWSTR lpszProxyUser, LPCWSTR lpszProxyPassword,
                                       LPCWSTR lpszRemoteHost, UINT nTimeout, DWORD dwOptions,
                                       LPFTPNETPROXYW lpProxy);
QNFAPI INT FtpGetNetProxyReply(HCLIENT hClient);

/* ========================================================================
 * Commands and replies
 * ======================================================================== */

/*
 * FtpCommandA / FtpCommandW
 *   Send one command line - lpszCommand, then a blank and lpszParam when
 *   lpszParam is neither NULL nor empty, then CR LF; nothing is changed in
 *   either text - and read the complete reply (single- or multi-line).
 *   The first command after a successful login is preceded, once per client,
 *   by SYST and PWD, which the library sends on its own account (no events).
 *   Returns the reply code (100 to 399), or FTP_ERROR with:
 *     ERROR_FTP_HANDLE; ERROR_FTP_PARAMETER (NULL command; line of 2048 bytes
 *     or more; CR or LF in either text: nothing is sent); ERROR_FTP_BLOCKED
 *     (a reply is still unread, a wait of this client is in progress, or a
 *     data stream is open until FtpCloseFile / FtpCloseDirectory: nothing
 *     is sent, and the stream goes on);
 *     ERROR_FTP_TIMEOUT, ERROR_FTP_WRITE, ERROR_FTP_READ, ERROR_FTP_CLOSED,
 *     ERROR_FTP_RESYNC (the reply did not begin with three digits); or the
 *     error the reply maps to:
 *       120 NOTREADY, 421 NOTAVAIL, 425 OPENFAIL, 426 CANCELED, 450 FILEBUSY,
 *       451 CANCELED, 452 NOSPACE, 500 COMMAND, 501 ARGUMENT, 502 CMDIMP,
 *       503 CMDSEQ, 504 CMDIMP, 521 BAD_PROT_LEVEL, 522 CACHED_TLS_REQUIRED,
 *       530 NOLOGIN, 532 NOACCOUNT, 550 ACCESS, 552 FILEALLOC, 553 FILENAME,
 *       any other code outside 100-399 UNEXPECTED (all ERROR_FTP_...).
 *   After a mapped failure the reply's code and text stay readable. Every
 *   complete reply raises FTP_EVENT_COMMAND with 0 or the mapped error.
 *   Besides each wait's time-out, a whole reply is bounded: one that lasts
 *   longer than ten time-outs (600 s with a time-out of 0) or runs past a
 *   million lines fails with ERROR_FTP_TIMEOUT, and the next command first
 *   brings the connection back in step as FtpReset does. So does the next
 *   command after a wait for a reply that timed out or was canceled: a reply
 *   that comes late is never taken for a later command's.
 *
 * FtpGetResultCode
 *   Read the pending reply, if any, and return its code as FtpCommand does;
 *   with no reply pending, return the last reply's code without reading
 *   (also when that code was a failure), leaving the last error alone.
 *   FTP_ERROR with ERROR_FTP_HANDLE for a bad handle.
 *
 * FtpGetResultStringA / FtpGetResultStringW
 *   Copy the text of the last reply (read first if one is pending) into
 *   lpszMessage, at most cbMessage - 1 characters and a terminator. The
 *   text has no reply codes; the lines of a multi-line reply are separated
 *   by a line feed, runs of white space become one blank, and a single-line
 *   reply ends with one blank ("220 Ready" gives "Ready "). At most 2047
 *   bytes of a reply are kept. Returns the number of characters copied, or
 *   0 with ERROR_FTP_HANDLE or ERROR_FTP_PARAMETER (NULL buffer, cbMessage 0).
 */
QNFAPI INT FtpCommandA(HCLIENT hClient, LPCSTR lpszCommand, LPCSTR lpszParam);
QNFAPI INT FtpCommandW(HCLIENT hClient, LPCWSTR lpszCommand, LPCWSTR lpszParam);
QNFAPI INT FtpGetResultCode(HCLIENT hClient);
QNFAPI INT FtpGetResultStringA(HCLIENT hClient, LPSTR lpszMessage, INT cbMessage);
QNFAPI INT FtpGetResultStringW(HCLIENT hClient, LPWSTR lpszMessage, INT cbMessage);

/*
 * FtpGetFeaturesA / FtpGetFeaturesW
 *   The server's extensions as its FEAT reply (RFC 2389) lists them, one a
 *   line, each line trimmed and ended by a line feed ("MDTM\nSIZE\n"),
 *   copied into lpszFeatures (at most cchFeatures - 1 characters and a
 *   terminator). FEAT is sent (without events) only when this control
 *   connection has not answered it yet; the library also sends it by itself,
 *   once, when FTP_OPTION_USE_MLSD or FTP_OPTION_UTF8 needs the answer. A
 *   server that refuses FEAT (500 to 504) has none: the text is empty.
 *   Returns the number of characters copied; FTP_ERROR with
 *   ERROR_FTP_PARAMETER (NULL buffer, cchFeatures below 1),
 *   ERROR_FTP_DATAOPEN (FEAT not answered yet and a stream is open) or the
 *   error of the FEAT exchange.
 */
QNFAPI INT FtpGetFeaturesA(HCLIENT hClient, LPSTR lpszFeatures, INT cchFeatures);
QNFAPI INT FtpGetFeaturesW(HCLIENT hClient, LPWSTR lpszFeatures, INT cchFeatures);

/* ========================================================================
 * Login and remote file system
 *
 * Unless said otherwise, each function below returns the server's reply
 * code (100 to 399), or FTP_ERROR with ERROR_FTP_HANDLE (bad or foreign
 * handle), ERROR_FTP_PARAMETER (a missing or empty text where one is
 * required, a value out of range; nothing is sent) or any error of
 * FtpCommand.
 * ======================================================================== */

/*
 * FtpUsernameA/W, FtpPasswordA/W, FtpAccountA/W
 *   Send USER, PASS or ACCT. lpszUserName is required; lpszPassword and
 *   lpszAccount may be NULL or empty (the command then goes without argument).
 *   A text longer than 128 bytes is refused with ERROR_FTP_PARAMETER. On a
 *   FTP_PROXY_USER or FTP_PROXY_LOGIN client, USER carries
 *   "name@remotehost". The texts are kept for a rebuilt connection.
 *
 * FtpLoginA / FtpLoginW
 *   USER, then PASS when the server answers 331, then ACCT when it answers
 *   332; lpszPassword and lpszAccount may be NULL as for FtpPassword and
 *   FtpAccount. Returns the reply code of the last command (for example 230), or
 *   FTP_ERROR: the USER error as it is (ERROR_FTP_NOLOGIN for 530), or
 *   ERROR_FTP_LOGIN when PASS or ACCT failed.
 *   On a secure client connected with FTP_OPTION_CLEAR_CONTROL, a login
 *   that succeeds (230, or 202 to USER) is followed by PBSZ 0 and PROT P,
 *   so that data connections stay protected, and then CCC (RFC 4217): when
 *   the server answers 200, TLS on the control connection ends with a
 *   close notification each way and the control connection goes on in
 *   clear text, while data connections still resume the TLS session that
 *   protected the login (FtpGetSecurityInformation goes on describing it);
 *   a rebuilt connection does the same after its login. When the server refuses CCC,
 *   the control connection stays protected, the login's reply code is still
 *   returned and ERROR_FTP_CCC_REFUSED is left as the last error. When the
 *   close notifications fail the connection is lost: FTP_ERROR with the
 *   error of the TLS layer.
 *
 * FtpLogout
 *   Send REIN. The client's stored credentials are kept.
 */
QNFAPI INT FtpUsernameA(HCLIENT hClient, LPCSTR lpszUserName);
QNFAPI INT FtpUsernameW(HCLIENT hClient, LPCWSTR lpszUserName);
QNFAPI INT FtpPasswordA(HCLIENT hClient, LPCSTR lpszPassword);
QNFAPI INT FtpPasswordW(HCLIENT hClient, LPCWSTR lpszPassword);
QNFAPI INT FtpAccountA(HCLIENT hClient, LPCSTR lpszAccount);
QNFAPI INT FtpAccountW(HCLIENT hClient, LPCWSTR lpszAccount);
QNFAPI INT FtpLoginA(HCLIENT hClient, LPCSTR lpszUserName, LPCSTR lpszPassword, LPCSTR lpszAccount);
QNFAPI INT FtpLoginW(HCLIENT hClient, LPCWSTR lpszUserName, LPCWSTR lpszPassword,
                     LPCWSTR lpszAccount);
QNFAPI INT FtpLogout(HCLIENT hClient);

/*
 * FtpChangeDirectoryA/W, FtpChangeDirectoryUp
 *   Send CWD with the path, or CDUP, and then refresh the cached current
 *   directory with PWD (without events). Returns the CWD or CDUP reply
 *   code; FTP_ERROR when the change failed, and also when the directory was
 *   changed but the PWD that follows failed (its error is set).
 *
 * FtpGetDirectoryA / FtpGetDirectoryW
 *   Send PWD. On 257 the path from the reply becomes the cached current
 *   directory and, when lpszBuffer is not NULL, is copied into it (at most
 *   cchBuffer - 1 characters and a terminator); returns 257. Another reply
 *   code is returned as it is, with nothing stored or copied. FTP_ERROR with
 *   ERROR_FTP_PARAMETER (a buffer with cchBuffer below 2) or
 *   ERROR_FTP_NOLOGIN (not logged in; nothing sent).
 *
 * FtpCreateDirectoryA/W (MKD), FtpRemoveDirectoryA/W (RMD),
 * FtpRemoveFileA/W (DELE), FtpMountStructureA/W (SMNT)
 *   One command with the given text. FtpCreateDirectory reports a refusal
 *   with 521 as ERROR_FTP_DIRECTORY_EXISTS.
 *
 * FtpRenameFileA / FtpRenameFileW
 *   RNFR with the old name and, when the server answers 350, RNTO with the
 *   new one. Returns the RNTO reply code, or the RNFR code when it was not
 *   350.
 *
 * FtpAllocate
 *   ALLO dwFileLength, followed by " R dwRecSize" when dwRecSize is above 0.
 *   dwFileLength 0 is refused with ERROR_FTP_PARAMETER.
 *
 * FtpGetStatusA / FtpGetStatusW (STAT), FtpGetSystemInfoA / FtpGetSystemInfoW (SYST)
 *   Send the command; on 211 (STAT) or on 200 and 215 (SYST) copy the reply
 *   text into lpszParam as FtpGetResultString does. A NULL buffer or a size
 *   below 1 is refused with ERROR_FTP_PARAMETER. Returns the reply code.
 *
 * FtpGetServerType
 *   The server's operating system, FTP_SERVER_*, from SYST, which is sent
 *   once per client (also automatically before the first command after
 *   login). FTP_SERVER_WINDOWS adds FTP_OPTION_NOSIZE and FTP_SERVER_VMS
 *   adds FTP_OPTION_NOSTAT to the client's options. FTP_ERROR with
 *   ERROR_FTP_NOLOGIN before login, or with SYST's error when it failed
 *   (later calls then return FTP_SERVER_UNKNOWN without asking again).
 *
 * FtpSetFileType (TYPE A/E/I), FtpSetFileStructure (STRU F/R/P),
 * FtpSetFileMode (MODE S/B/C)
 *   The argument is a FILE_TYPE_*, FILE_STRUCT_* or FILE_MODE_* value; any other
 *   value fails with ERROR_FTP_PARAMETER and sends nothing. The setting is
 *   kept only when the server answers 200; any other reply code (202
 *   included) is returned and the old setting stays. File type ASCII
 *   (the default) and EBCDIC make FtpRead return one line per call; the
 *   library converts EBCDIC to and from 8-bit text but does no line-end
 *   conversion for ASCII.
 */
QNFAPI INT FtpChangeDirectoryA(HCLIENT hClient, LPCSTR lpszPathName);
QNFAPI INT FtpChangeDirectoryW(HCLIENT hClient, LPCWSTR lpszPathName);
QNFAPI INT FtpChangeDirectoryUp(HCLIENT hClient);
QNFAPI INT FtpGetDirectoryA(HCLIENT hClient, LPSTR lpszBuffer, INT cchBuffer);
QNFAPI INT FtpGetDirectoryW(HCLIENT hClient, LPWSTR lpszBuffer, INT cchBuffer);
QNFAPI INT FtpCreateDirectoryA(HCLIENT hClient, LPCSTR lpszPathName);
QNFAPI INT FtpCreateDirectoryW(HCLIENT hClient, LPCWSTR lpszPathName);
QNFAPI INT FtpRemoveDirectoryA(HCLIENT hClient, LPCSTR lpszPathName);
QNFAPI INT FtpRemoveDirectoryW(HCLIENT hClient, LPCWSTR lpszPathName);
QNFAPI INT FtpRemoveFileA(HCLIENT hClient, LPCSTR lpszFileName);
QNFAPI INT FtpRemoveFileW(HCLIENT hClient, LPCWSTR lpszFileName);
QNFAPI INT FtpRenameFileA(HCLIENT hClient, LPCSTR lpszOldName, LPCSTR lpszNewName);
QNFAPI INT FtpRenameFileW(HCLIENT hClient, LPCWSTR lpszOldName, LPCWSTR lpszNewName);
QNFAPI INT FtpMountStructureA(HCLIENT hClient, LPCSTR lpszParam);
QNFAPI INT FtpMountStructureW(HCLIENT hClient, LPCWSTR lpszParam);
QNFAPI INT FtpAllocate(HCLIENT hClient, DWORD dwFileLength, DWORD dwRecSize);
QNFAPI INT FtpGetStatusA(HCLIENT hClient, LPSTR lpszParam, INT cbParam);
QNFAPI INT FtpGetStatusW(HCLIENT hClient, LPWSTR lpszParam, INT cbParam);
QNFAPI INT FtpGetSystemInfoA(HCLIENT hClient, LPSTR lpszParam, INT cbParam);
QNFAPI INT FtpGetSystemInfoW(HCLIENT hClient, LPWSTR lpszParam, INT cbParam);
QNFAPI INT FtpGetServerType(HCLIENT hClient);
QNFAPI INT FtpSetFileType(HCLIENT hClient, INT nFileType);
QNFAPI INT FtpSetFileStructure(HCLIENT hClient, INT nFileStructure);
QNFAPI INT FtpSetFileMode(HCLIENT hClient, INT nFileMode);

/*
 * Client settings and counters. Each returns FTP_ERROR (or 0 where noted)
 * with ERROR_FTP_HANDLE for a bad or foreign handle; none sends anything.
 *
 * FtpSetPassiveMode
 *   Non-zero: data connections use PASV (the client connects); zero (the
 *   default): PORT (the server connects back). In passive mode the client
 *   always connects to the address of the control connection's peer (the
 *   server, or the proxy) on the port the server announced; the address in
 *   the PASV reply is checked but never used. On an IPv6 control connection
 *   EPSV and EPRT (RFC 2428) take the place of PASV and PORT, which cannot
 *   name IPv6 addresses; FTP_OPTION_EXTENDED_PASSIVE makes an IPv4 client
 *   use them too, and once the server refuses one with 500 or 502 that
 *   client goes back to PASV and PORT for the rest of the control
 *   connection. The EPSV reply gives only the port (a reply naming another
 *   protocol or an address, or port 0, fails with ERROR_FTP_ADDRESS); EPRT
 *   announces the control connection's local address. Returns 0.
 *
 * FtpGetTimeout / FtpSetTimeout
 *   The time-out in seconds of every network wait of the client (60 by
 *   default). FtpSetTimeout stores values above 600 as 600 and returns 0; a
 *   time-out of 0 lets data and TLS waits wait without limit. A negative
 *   value is refused with FTP_ERROR and ERROR_FTP_PARAMETER.
 *
 * FtpGetBufferSize / FtpSetBufferSize
 *   The size of the client's transfer buffer (4096 by default), which is the
 *   block size of FtpGetFile and FtpPutFile. FtpSetBufferSize keeps nSize
 *   within 256 to 1048576 (0: 4096, or enough for the bytes still buffered)
 *   and returns the new size; bytes still buffered are kept. FTP_ERROR with
 *   ERROR_FTP_PARAMETER (negative size, or smaller than the buffered bytes)
 *   or ERROR_FTP_MEMORY (the old buffer stays). For large files set 1048576:
 *   each block costs its own system calls, so 4 KiB blocks are slow.
 *
 * FtpGetProxyType
 *   The FTP_PROXY_* type the client was connected with.
 *
 * FtpGetBytesCopied / FtpGetBytesCopiedEx
 *   Bytes moved over the current or last data connection; (DWORD)FTP_ERROR
 *   (UINT64_MAX for the Ex form) for a bad handle. FtpGetBytesCopied reports
 *   0xFFFFFFFF from 4 GiB on.
 *
 * FtpGetTransferTime
 *   Milliseconds from the set-up of the current or last data connection to
 *   its close (or to now while it is open); 0 before any data connection,
 *   and 0 with ERROR_FTP_HANDLE for a bad handle.
 */
QNFAPI INT FtpSetPassiveMode(HCLIENT hClient, BOOL bPassive);
QNFAPI INT FtpGetTimeout(HCLIENT hClient);
QNFAPI INT FtpSetTimeout(HCLIENT hClient, INT nTimeout);
QNFAPI INT FtpGetBufferSize(HCLIENT hClient);
QNFAPI INT FtpSetBufferSize(HCLIENT hClient, INT nSize);
QNFAPI INT FtpGetProxyType(HCLIENT hClient);
QNFAPI DWORD FtpGetBytesCopied(HCLIENT hClient);
QNFAPI uint64_t FtpGetBytesCopiedEx(HCLIENT hClient);
QNFAPI DWORD FtpGetTransferTime(HCLIENT hClient);

/*
 * FtpSetActivePortRange
 *   Active mode listens on a port from nLowPort to nHighPort (both
 *   included), trying them in turn from a random one; 0 and 0 (the default)
 *   let the system choose. When every port of the range is taken the
 *   transfer fails with ERROR_FTP_BIND. Returns 0; FTP_ERROR with
 *   ERROR_FTP_PARAMETER (a port above 65535, nLowPort 0 with nHighPort not
 *   0, or nLowPort above nHighPort; the setting is unchanged).
 *
 * FtpSetActiveAddressA / FtpSetActiveAddressW
 *   The address PORT or EPRT announces instead of the control connection's
 *   local address (for a client behind address translation): a numeric
 *   IPv4 address, or an IPv6 one, which only EPRT can carry (on a client
 *   that sends PORT such a transfer fails with ERROR_FTP_ADDRESS). The
 *   listener stays on the control connection's local address, and only the
 *   server may connect to it. NULL or empty restores the default. Returns
 *   0; FTP_ERROR with ERROR_FTP_PARAMETER (not a numeric address).
 *
 * FtpSetKeepAliveInterval
 *   While a data transfer runs (FtpRead, FtpWrite, FtpGetFile, FtpPutFile
 *   and listings), send NOOP on the control connection whenever nSeconds
 *   have passed without a command, so that address translators do not drop
 *   the idle control connection; the NOOP replies are read before the
 *   transfer's final reply. 0 (the default) sends none. Returns 0; FTP_ERROR
 *   with ERROR_FTP_PARAMETER (above 3600).
 */
QNFAPI INT FtpSetActivePortRange(HCLIENT hClient, UINT nLowPort, UINT nHighPort);
QNFAPI INT FtpSetActiveAddressA(HCLIENT hClient, LPCSTR lpszAddress);
QNFAPI INT FtpSetActiveAddressW(HCLIENT hClient, LPCWSTR lpszAddress);
QNFAPI INT FtpSetKeepAliveInterval(HCLIENT hClient, UINT nSeconds);

/* ========================================================================
 * Remote file streams
 *
 * One data connection at a time per client. A stream is opened by
 * FtpOpenFile (or by a listing, below), read with FtpRead or written with
 * FtpWrite, and ended with FtpCloseFile. All return FTP_ERROR with
 * ERROR_FTP_HANDLE for a bad or foreign handle.
 * ======================================================================== */

/*
 * FtpOpenFileA / FtpOpenFileW
 *   Open lpszFileName on the server for fuMode FTP_FILE_READ (RETR),
 *   FTP_FILE_WRITE (STOR), FTP_FILE_APPEND (APPE) or FTP_FILE_UNIQUE (STOU;
 *   the name the server chose is in FtpGetResultString). A pending
 *   FtpRestart offset is sent as REST first. On a secure client the data
 *   connection is protected with TLS (PBSZ 0 and PROT P are sent once per
 *   control connection; the data channel resumes the control channel's TLS
 *   session) and its certificate is checked like the control connection's.
 *   Returns 125 or 150 when the stream is open; another positive reply code
 *   when the server answered without opening a data connection (no stream is
 *   then open); FTP_ERROR with ERROR_FTP_PARAMETER (empty name, fuMode above
 *   3), ERROR_FTP_DATAOPEN (a stream is already open), ERROR_FTP_BLOCKED,
 *   ERROR_FTP_ADDRESS (unusable PASV reply), ERROR_FTP_CONNECT,
 *   ERROR_FTP_BIND, ERROR_FTP_LISTEN, ERROR_FTP_ACCEPT, ERROR_FTP_TIMEOUT,
 *   ERROR_FTP_RESTART (REST refused; the offset is forgotten),
 *   ERROR_FTP_SECURE_CREDENTIALS, or the reply's error (ERROR_FTP_ACCESS for
 *   550 ...). A failed TLS handshake on the data connection releases the
 *   whole client: the handle is invalid afterwards. When the server took the
 *   transfer command but its data connection never came (active mode), the
 *   next command first brings the control connection back in step, so the
 *   transfer's late final reply is not taken for that command's.
 *
 * FtpRead
 *   Copy up to cbData received bytes into lpData and return their number.
 *   In FILE_TYPE_IMAGE the call fills all cbData bytes unless the data ends
 *   first; in ASCII and EBCDIC type, and always on a listing, it returns at
 *   most one line, ending with its line feed. lpData NULL skips up to cbData
 *   bytes. Fails with FTP_ERROR and ERROR_FTP_PARAMETER (cbData below 1),
 *   ERROR_FTP_CANCELED (after FtpCancel; raises FTP_EVENT_CANCEL),
 *   ERROR_FTP_DATACLOSED (no stream), ERROR_FTP_EOF (the server ended the
 *   data and everything has been read), ERROR_FTP_WRITEONLY (upload stream),
 *   ERROR_FTP_BLOCKED, ERROR_FTP_TIMEOUT, ERROR_FTP_READ. A call that read
 *   some bytes before a failure returns those bytes; the failure comes with
 *   the next call.
 *
 * FtpWrite
 *   Send cbData bytes from lpData; returns cbData once they have gone out
 *   (in asynchronous mode, see FtpAsyncNotify, bytes that could not go out
 *   yet stay buffered). FTP_ERROR with ERROR_FTP_PARAMETER, ERROR_FTP_CANCELED,
 *   ERROR_FTP_DATACLOSED, ERROR_FTP_READONLY (download stream),
 *   ERROR_FTP_BLOCKED, ERROR_FTP_TIMEOUT, ERROR_FTP_WRITE. After a failure
 *   once sending began (ERROR_FTP_CANCELED, ERROR_FTP_TIMEOUT,
 *   ERROR_FTP_WRITE), FtpGetBytesCopied counts exactly the bytes that went
 *   out; whatever had not gone out, of this call or buffered by an earlier
 *   one, is dropped and never sent, not by FtpCloseFile either. Writing again
 *   from that count sends each byte once (in EBCDIC type the count is of the
 *   converted bytes).
 *
 * FtpEndOfFile
 *   1 when the server has ended a download and every byte has been read,
 *   else 0; FTP_ERROR for a bad handle.
 *
 * FtpCloseFile
 *   Send what is still buffered (uploads), close the data connection and
 *   read the server's final reply; a TLS upload is ended with a full TLS
 *   close so that the server sees every byte. Returns the final reply code
 *   (226 or 250). When that reply is missing or negative the library rebuilds
 *   the control connection (log-in, proxy steps, current directory and
 *   asynchronous notification restored; the handle stays valid) and returns
 *   FTP_ERROR with the final reply's error (ERROR_FTP_CANCELED for 426 and
 *   451, ERROR_FTP_READ, ERROR_FTP_CLOSED or ERROR_FTP_TIMEOUT when it never
 *   came): the transfer did not complete. After FtpCancel it resynchronises
 *   with FtpReset, raises FTP_EVENT_CANCEL and returns FtpReset's result.
 *   An upload of which a send failed (the server reset or closed the data
 *   connection; here or in an earlier FtpWrite), or whose last bytes could
 *   not be sent within the time-out, is cut short whatever the final reply
 *   says: the reply is still read, and FTP_ERROR returned with
 *   ERROR_FTP_WRITE (or ERROR_FTP_TIMEOUT). A write that only timed out and
 *   was written again does not count.
 *   FTP_ERROR also with ERROR_FTP_DATACLOSED (no stream), ERROR_FTP_FILETYPE
 *   (type not restored after a listing), or the error of a failed rebuild,
 *   after which the client is released and the handle invalid.
 *
 * FtpRestart
 *   Start the next data connection (file or listing) at byte dwOffset; REST
 *   is sent with it, also for 0. Forgotten after that connection, and by
 *   FtpCancel and FtpReset. Returns 0; FTP_ERROR with ERROR_FTP_DATAOPEN
 *   while a stream is open.
 *
 * FtpRestartEx
 *   FtpRestart with a 64-bit offset, for restarts at 4 GiB and beyond.
 *
 * FtpReset
 *   Bring the control connection back in step: discard whatever the server
 *   still sends (this takes at least one quiet second), then NOOP. When NOOP
 *   fails, when the server is still sending after the time-out, or when a
 *   TLS client's reply was cut off, the control connection is rebuilt as
 *   FtpCloseFile describes.
 *   Returns the NOOP reply code (200), 200 after a rebuild, or FTP_ERROR with
 *   ERROR_FTP_BLOCKED (a stream is open or a wait is in progress),
 *   ERROR_FTP_SOCKET, ERROR_FTP_RESYNC, ERROR_FTP_PROXYRESYNC, or the error
 *   of the TLS set-up, login or directory change of the rebuild. A failed
 *   rebuild releases the client (except when only re-installing the
 *   asynchronous notification failed).
 */
QNFAPI INT FtpOpenFileA(HCLIENT hClient, LPCSTR lpszFileName, UINT fuMode);
QNFAPI INT FtpOpenFileW(HCLIENT hClient, LPCWSTR lpszFileName, UINT fuMode);
QNFAPI INT FtpRead(HCLIENT hClient, LPVOID lpData, INT cbData);
QNFAPI INT FtpWrite(HCLIENT hClient, LPCVOID lpData, INT cbData);
QNFAPI INT FtpEndOfFile(HCLIENT hClient);
QNFAPI INT FtpCloseFile(HCLIENT hClient);
QNFAPI INT FtpRestart(HCLIENT hClient, DWORD dwOffset);
QNFAPI INT FtpRestartEx(HCLIENT hClient, uint64_t qwOffset);
QNFAPI INT FtpReset(HCLIENT hClient);

/* ========================================================================
 * Whole-file and multiple-file transfers
 * ======================================================================== */

/*
 * FtpGetFileA / FtpGetFileW
 *   Download lpszRemoteFile into lpszLocalFile, created (or truncated); with
 *   bAppend non-zero the data is appended (the file is created when
 *   missing); with a pending FtpRestart the existing local file is written
 *   from the restart offset. The expected length comes from SIZE (or STAT).
 * FtpPutFileA / FtpPutFileW
 *   Upload lpszLocalFile to lpszRemoteFile (STOR, or APPE with bAppend
 *   non-zero); with a pending FtpRestart the local file is read from the
 *   restart offset.
 *   Both copy in blocks of the buffer size, dispatch the thread's window
 *   messages after each block (so FtpCancel can be called from a handler),
 *   raise FTP_EVENT_GETFILE or FTP_EVENT_PUTFILE once at the start and
 *   FTP_EVENT_PROGRESS at most once a second plus once at the end. Return 0
 *   on success; the positive reply code when the server answered without a
 *   data connection; FTP_ERROR with ERROR_FTP_DATAOPEN, ERROR_FTP_MEMORY,
 *   ERROR_FTP_CREATEFILE, ERROR_FTP_OPENFILE, ERROR_FTP_WRITEFILE,
 *   ERROR_FTP_READFILE, or any error of FtpOpenFile, FtpRead, FtpWrite
 *   (ERROR_FTP_CANCELED, ERROR_FTP_TIMEOUT ...). A negative or missing final
 *   reply fails either direction, even though the control connection is
 *   brought back into step (FtpReset, or a rebuilt connection): the file may
 *   be incomplete. An image download of a whole file (no restart, no
 *   append) that ends short of the length SIZE announced fails with
 *   ERROR_FTP_DATACLOSED. A failed download leaves the partial local file in
 *   place.
 *
 * FtpGetTransferStatusA / FtpGetTransferStatusW
 *   Fill *lpTransferStatus with the state of the current or last transfer
 *   (file names, expected length, bytes copied, time and rate). May be called
 *   from an event handler during a transfer. Returns 1; 0 with
 *   ERROR_FTP_HANDLE or ERROR_FTP_PARAMETER (NULL record). Byte counts and
 *   the rate of 4 GiB and more read 0xFFFFFFFF.
 *
 * FtpGetTransferStatusExA / FtpGetTransferStatusExW
 *   The same into the 64-bit record FTPTRANSFERSTATUSEX.
 *
 * FtpGetMultipleFilesA / FtpGetMultipleFilesW
 *   Download every file that LIST lpszFileMask shows in lpszRemoteDirectory
 *   (directories skipped) into lpszLocalDirectory under the same names.
 * FtpPutMultipleFilesA / FtpPutMultipleFilesW
 *   Upload every local file in lpszLocalDirectory that matches the wildcard
 *   lpszFileMask (NULL: all files; subdirectories skipped) to
 *   lpszRemoteDirectory under the same names.
 *   lpszLocalDirectory and lpszRemoteDirectory may be NULL or empty: the
 *   current directory (local or remote); a remote directory given is entered
 *   for the call and left again on every way out. lpszFileMask may be NULL.
 *   Names in the listing that are not plain file names (empty, ".", "..", or
 *   holding "/" or "\") are skipped, so a download never writes outside the
 *   local directory; a local path longer than the system takes fails with
 *   ERROR_FTP_LOCALPATH.
 *   Return 0 when every file was copied; FTP_ERROR at the first failure
 *   (files copied before it stay) with ERROR_FTP_DATAOPEN,
 *   ERROR_FTP_LOCALPATH (local directory missing), ERROR_FTP_NOFILELIST (no
 *   file matched), the error of the directory change or listing, or the
 *   error of FtpGetFile / FtpPutFile.
 */
QNFAPI INT FtpGetFileA(HCLIENT hClient, LPCSTR lpszLocalFile, LPCSTR lpszRemoteFile, BOOL bAppend);
QNFAPI INT FtpGetFileW(HCLIENT hClient, LPCWSTR lpszLocalFile, LPCWSTR lpszRemoteFile,
                       BOOL bAppend);
QNFAPI INT FtpPutFileA(HCLIENT hClient, LPCSTR lpszLocalFile, LPCSTR lpszRemoteFile, BOOL bAppend);
QNFAPI INT FtpPutFileW(HCLIENT hClient, LPCWSTR lpszLocalFile, LPCWSTR lpszRemoteFile,
                       BOOL bAppend);
QNFAPI BOOL FtpGetTransferStatusA(HCLIENT hClient, LPFTPTRANSFERSTATUS lpTransferStatus);
QNFAPI BOOL FtpGetTransferStatusW(HCLIENT hClient, LPFTPTRANSFERSTATUSW lpTransferStatus);
QNFAPI BOOL FtpGetTransferStatusExA(HCLIENT hClient, LPFTPTRANSFERSTATUSEX lpTransferStatus);
QNFAPI BOOL FtpGetTransferStatusExW(HCLIENT hClient, LPFTPTRANSFERSTATUSEXW lpTransferStatus);
QNFAPI INT FtpGetMultipleFilesA(HCLIENT hClient, LPCSTR lpszLocalDirectory,
                                LPCSTR lpszRemoteDirectory, LPCSTR lpszFileMask);
QNFAPI INT FtpGetMultipleFilesW(HCLIENT hClient, LPCWSTR lpszLocalDirectory,
                                LPCWSTR lpszRemoteDirectory, LPCWSTR lpszFileMask);
QNFAPI INT FtpPutMultipleFilesA(HCLIENT hClient, LPCSTR lpszLocalDirectory,
                                LPCSTR lpszRemoteDirectory, LPCSTR lpszFileMask);
QNFAPI INT FtpPutMultipleFilesW(HCLIENT hClient, LPCWSTR lpszLocalDirectory,
                                LPCWSTR lpszRemoteDirectory, LPCWSTR lpszFileMask);

/* ========================================================================
 * Directory listings and file status
 * ======================================================================== */

/*
 * FtpOpenDirectoryA / FtpOpenDirectoryW / FtpFileListA / FtpFileListW
 *   Open a listing stream: LIST lpszDirectory (FtpOpenDirectory), or LIST or
 *   NLST (bNameOnly non-zero) lpszPathName (FtpFileList); NULL or empty sends
 *   no argument. With the directory format FTP_DIRECTORY_MLSD, MLSD takes
 *   LIST's place and its facts are read: type, size, modify (UTC, with
 *   seconds), unix.mode or else perm, the owner and group from
 *   unix.ownername/unix.groupname, unix.owner/unix.group or unix.uid/unix.gid;
 *   the entries of the directory itself and of its parent are skipped. With
 *   FTP_DIRECTORY_AUTO and FTP_OPTION_USE_MLSD the same happens when the
 *   server's FEAT reply lists MLST (FEAT is sent first, once per control
 *   connection); otherwise LIST is sent and the format detected as usual. The
 *   transfer type is switched to ASCII for the listing and back on close.
 *   Returns 125 or 150; FTP_ERROR with ERROR_FTP_DATAOPEN (a stream is open,
 *   or the server answered with another positive code), ERROR_FTP_FILETYPE,
 *   or the errors of FtpOpenFile.
 *
 * FtpGetFirstFileA / FtpGetFirstFileW / FtpGetNextFileA / FtpGetNextFileW
 *   Hand out the listing's files one at a time as FTPFILESTATUS records,
 *   reading the stream as needed; lines that cannot be parsed are passed
 *   over, and in UNIX listings a first "total" line is skipped. The files
 *   read stay with the client until the next listing is opened:
 *   FtpGetFirstFile after the end, even after FtpCloseDirectory, walks them
 *   again without network traffic. A symbolic link is reported with
 *   bIsDirectory 1. Return 1 when a record was filled; 0 with
 *   ERROR_FTP_PARAMETER (NULL record), ERROR_FTP_NOFILELIST (first: nothing
 *   listed and no stream open), ERROR_FTP_ENDOFLIST (no more files), or the
 *   error of FtpRead.
 *
 * FtpCloseDirectory
 *   Close the listing stream as FtpCloseFile does. Returns 0 when no stream
 *   is open, else FtpCloseFile's result; FTP_ERROR with ERROR_FTP_NOFILELIST
 *   when the open stream is a file, not a listing.
 *
 * FtpGetDirectoryFormat / FtpSetDirectoryFormat
 *   The listing layout expected, FTP_DIRECTORY_*. FTP_DIRECTORY_AUTO (the
 *   default) detects it from the first recognisable line and keeps what it
 *   found; MS-DOS layouts are detected only from servers whose SYST reports
 *   MS-DOS or Windows, VMS only from VMS servers; set it for others.
 *   FtpSetDirectoryFormat stores any value (unknown values parse nothing)
 *   and returns 0.
 *
 * FtpGetFileMaskA / FtpGetFileMaskW / FtpSetFileMaskA / FtpSetFileMaskW
 *   A text kept with the client for the caller's own use (at most 255
 *   bytes); the library does not apply it. FtpGetFileMask copies at most
 *   cchFileMask - 1 characters and a terminator and returns the length
 *   copied; FTP_ERROR with ERROR_FTP_PARAMETER for a NULL buffer or
 *   cchFileMask below 1. FtpSetFileMask returns 0; lpszFileMask NULL
 *   clears the text.
 *
 * FtpGetFileStatusA / FtpGetFileStatusW
 *   Ask the server for one file's status with STAT (no data connection, no
 *   events) and fill *lpFileStatus; szFileName is the name asked for. With
 *   the directory format FTP_DIRECTORY_MLSD, or FTP_DIRECTORY_AUTO with
 *   FTP_OPTION_USE_MLSD and MLST in FEAT, the server is asked with MLST and
 *   its facts are read as MLSD's are. A
 *   symbolic link is followed and reported with its target's status.
 *   Returns 1; 0 with ERROR_FTP_PARAMETER (empty name, NULL record),
 *   ERROR_FTP_NOTSUPPORTED (FTP_OPTION_NOSTAT, or a wildcard "*" or "?" in
 *   the name; nothing sent), ERROR_FTP_DATAOPEN, ERROR_FTP_PARSELIST (the
 *   reply holds no parsable line) or the reply's error (ERROR_FTP_ACCESS
 *   for a missing file; also when a 213 reply lists nothing, as vsftpd
 *   answers for one).
 *
 * FtpGetFileLengthA / FtpGetFileLengthW
 *   Store the size of a remote file in *lpdwBytes (0 after a failure), from
 *   SIZE or, when SIZE is not answered with 213 (then never asked again on
 *   this client) or FTP_OPTION_NOSIZE is set, from FtpGetFileStatus.
 *   Returns 213; FTP_ERROR with ERROR_FTP_PARAMETER (NULL lpdwBytes),
 *   ERROR_FTP_DATAOPEN (a data stream is open: nothing is sent, and SIZE
 *   is still asked later) or the error of FtpGetFileStatus. A file of 4 GiB
 *   or more reads 0xFFFFFFFF.
 *
 * FtpGetFileTimeA / FtpGetFileTimeW
 *   The modification time of a remote file, from MDTM (RFC 3659), into
 *   *lpFileTime: UTC, with seconds and milliseconds when the server gives a
 *   fraction. Returns 213; FTP_ERROR with ERROR_FTP_PARAMETER (empty name,
 *   NULL record; nothing sent), ERROR_FTP_UNEXPECTED (a reply other than 213,
 *   or no time in it; the record is untouched) or the reply's error
 *   (ERROR_FTP_CMDIMP for a server without MDTM, ERROR_FTP_ACCESS ...).
 *
 * FtpGetFileStatusExA/W, FtpGetFirstFileExA/W, FtpGetNextFileExA/W,
 * FtpGetFileLengthExA/W
 *   The same as the functions without Ex, with the 64-bit records
 *   FTPFILESTATUSEX / FTPFILESTATUSEXW and a 64-bit length.
 */
QNFAPI INT FtpOpenDirectoryA(HCLIENT hClient, LPCSTR lpszDirectory);
QNFAPI INT FtpOpenDirectoryW(HCLIENT hClient, LPCWSTR lpszDirectory);
QNFAPI INT FtpFileListA(HCLIENT hClient, LPCSTR lpszPathName, BOOL bNameOnly);
QNFAPI INT FtpFileListW(HCLIENT hClient, LPCWSTR lpszPathName, BOOL bNameOnly);
QNFAPI BOOL FtpGetFirstFileA(HCLIENT hClient, LPFTPFILESTATUS lpFileStatus);
QNFAPI BOOL FtpGetFirstFileW(HCLIENT hClient, LPFTPFILESTATUSW lpFileStatus);
QNFAPI BOOL FtpGetNextFileA(HCLIENT hClient, LPFTPFILESTATUS lpFileStatus);
QNFAPI BOOL FtpGetNextFileW(HCLIENT hClient, LPFTPFILESTATUSW lpFileStatus);
QNFAPI INT FtpCloseDirectory(HCLIENT hClient);
QNFAPI INT FtpGetDirectoryFormat(HCLIENT hClient);
QNFAPI INT FtpSetDirectoryFormat(HCLIENT hClient, INT idFormat);
QNFAPI INT FtpGetFileMaskA(HCLIENT hClient, LPSTR lpszFileMask, INT cchFileMask);
QNFAPI INT FtpGetFileMaskW(HCLIENT hClient, LPWSTR lpszFileMask, INT cchFileMask);
QNFAPI INT FtpSetFileMaskA(HCLIENT hClient, LPCSTR lpszFileMask);
QNFAPI INT FtpSetFileMaskW(HCLIENT hClient, LPCWSTR lpszFileMask);
QNFAPI BOOL FtpGetFileStatusA(HCLIENT hClient, LPCSTR lpszFileName, LPFTPFILESTATUS lpFileStatus);
QNFAPI BOOL FtpGetFileStatusW(HCLIENT hClient, LPCWSTR lpszFileName, LPFTPFILESTATUSW lpFileStatus);
QNFAPI INT FtpGetFileLengthA(HCLIENT hClient, LPCSTR lpszFileName, LPDWORD lpdwBytes);
QNFAPI INT FtpGetFileLengthW(HCLIENT hClient, LPCWSTR lpszFileName, LPDWORD lpdwBytes);
QNFAPI INT FtpGetFileTimeA(HCLIENT hClient, LPCSTR lpszFileName, LPSYSTEMTIME lpFileTime);
QNFAPI INT FtpGetFileTimeW(HCLIENT hClient, LPCWSTR lpszFileName, LPSYSTEMTIME lpFileTime);
QNFAPI BOOL FtpGetFirstFileExA(HCLIENT hClient, LPFTPFILESTATUSEX lpFileStatus);
QNFAPI BOOL FtpGetFirstFileExW(HCLIENT hClient, LPFTPFILESTATUSEXW lpFileStatus);
QNFAPI BOOL FtpGetNextFileExA(HCLIENT hClient, LPFTPFILESTATUSEX lpFileStatus);
QNFAPI BOOL FtpGetNextFileExW(HCLIENT hClient, LPFTPFILESTATUSEXW lpFileStatus);
QNFAPI BOOL FtpGetFileStatusExA(HCLIENT hClient, LPCSTR lpszFileName,
                                LPFTPFILESTATUSEX lpFileStatus);
QNFAPI BOOL FtpGetFileStatusExW(HCLIENT hClient, LPCWSTR lpszFileName,
                                LPFTPFILESTATUSEXW lpFileStatus);
QNFAPI INT FtpGetFileLengthExA(HCLIENT hClient, LPCSTR lpszFileName, uint64_t* lpqwBytes);
QNFAPI INT FtpGetFileLengthExW(HCLIENT hClient, LPCWSTR lpszFileName, uint64_t* lpqwBytes);

/* ========================================================================
 * Security information
 * ======================================================================== */

/*
 * FtpGetSecurityInformationA / FtpGetSecurityInformationW
 *   Describe how the control connection is protected. The caller sets
 *   lpSecurityInfo->dwSize to at least sizeof(SECURITYINFO) (the same for
 *   SECURITYINFOW); the library clears dwSize bytes and sets dwSize to
 *   sizeof(SECURITYINFO). A plain client gets a cleared record (all *_NONE).
 *   dwCertStatus is the outcome of the last certificate check on either
 *   connection. The issuer and subject texts belong to the client: the A
 *   texts stay valid until the next FtpGetSecurityInformationA or W call on
 *   the client, the W texts until the next W call, both at most until the
 *   client is released; never free them.
 *   Returns 1; 0 with ERROR_FTP_HANDLE, ERROR_FTP_PARAMETER (NULL record or
 *   dwSize too small; nothing written), ERROR_FTP_SECURE_INITIALIZE (the TLS
 *   layer could not be set up) or ERROR_FTP_SECURE_CONTEXT.
 */
QNFAPI BOOL FtpGetSecurityInformationA(HCLIENT hClient, LPSECURITYINFO lpSecurityInfo);
QNFAPI BOOL FtpGetSecurityInformationW(HCLIENT hClient, LPSECURITYINFOW lpSecurityInfo);

/* ========================================================================
 * Blocking and cancel
 * ======================================================================== */

/*
 * FtpIsBlocking
 *   1 when the client is inside a network wait (typically asked from a
 *   window procedure or event callback that runs during that wait) or the
 *   calling thread is inside a blocking socket call, else 0. For a bad
 *   handle it reports the thread's blocking socket call only and sets
 *   ERROR_FTP_HANDLE.
 *
 * FtpCancel
 *   Ask the transfer in progress on the client to stop: the current or next
 *   FtpRead or FtpWrite fails with ERROR_FTP_CANCELED and raises
 *   FTP_EVENT_CANCEL; FtpCloseFile then resynchronises the control
 *   connection. A pending FtpRestart is forgotten. With INVALID_CLIENT it
 *   interrupts the calling thread's blocking socket call instead (a connect,
 *   a reply or a TLS handshake then fails). Returns 0; FTP_ERROR with
 *   ERROR_FTP_HANDLE or ERROR_FTP_DATACLOSED (no data connection).
 */
QNFAPI BOOL FtpIsBlocking(HCLIENT hClient);
QNFAPI INT FtpCancel(HCLIENT hClient);

/* ========================================================================
 * Events and asynchronous notification
 * ======================================================================== */

/*
 * Events are delivered synchronously on the client's owner thread, inside
 * the library call that raised them: first to the callback registered for
 * the event, then as a message sent to the event window. Either, both or
 * neither may be set. The message has wParam = the client handle and
 * lParam = the event code in the low 16 bits and the low 16 bits of the
 * error value in the high 16 bits. Commands the library sends on its own
 * account (automatic SYST and PWD, STAT of FtpGetFileStatus, a rebuilt
 * connection) raise no events. An event raised from inside a callback is
 * delivered at once, nested; only in asynchronous mode with a data
 * connection open are events frozen during a delivery, and such an event is
 * then dropped.
 *
 * FtpRegisterEvent
 *   For each FTP_EVENT_* bit set in fEvent, register lpfnEvent with dwParam
 *   (NULL removes the callback); other bits are ignored. Returns 0.
 *
 * FtpEnableEvents / FtpDisableEvents
 *   Set (or, with hWnd NULL or FtpDisableEvents, remove) the event window
 *   and its message number, which must be at least QNF_WM_USER (0x400).
 *   Return 0; FTP_ERROR with ERROR_FTP_PARAMETER (not a window, message
 *   number too small).
 *
 * FtpFreezeEvents
 *   In asynchronous mode with a data connection open: bFreeze non-zero holds
 *   events and socket notifications back, zero re-posts the held ones.
 *   Otherwise it has no effect. Returns 0.
 *
 * FtpAsyncNotify
 *   Asynchronous mode: the client's data connections report readiness to
 *   hWnd (a window of the owner thread) with message uMsg (at least
 *   QNF_WM_USER), wParam the data socket and lParam the socket event in the
 *   low 16 bits (read 0x1, write 0x2, connect 0x10, close 0x20) and the
 *   socket error in the high 16 bits. The library replaces the window's
 *   procedure: it reads arriving data into the client's buffer, sends
 *   buffered data, raises FTP_EVENT_READDATA, FTP_EVENT_WRITEDATA,
 *   FTP_EVENT_OPENDATA or FTP_EVENT_CLOSEDATA, and then passes every message
 *   on to the previous procedure. hWnd NULL, the window's destruction or the
 *   client's release give the window its procedure back. FtpRead and
 *   FtpWrite then never wait for the data socket: FtpRead returns what has
 *   arrived, or FTP_ERROR with ERROR_FTP_RETRY when nothing has yet (more
 *   comes with the next FTP_EVENT_READDATA); FtpWrite returns how many bytes
 *   it took (fewer than cbData when the buffer is full and the socket takes
 *   no more), or FTP_ERROR with ERROR_FTP_RETRY when it took none: write the
 *   rest on the next FTP_EVENT_WRITEDATA. Bytes taken go out on the write
 *   events or with FtpCloseFile. Over TLS a record waits for room in the
 *   socket. Notifications that come while the library is inside a call on
 *   the client are delivered after it. Returns 0; FTP_ERROR with
 *   ERROR_FTP_PARAMETER (not a window, a window of another thread, message
 *   number too small) or ERROR_FTP_BLOCKED (a data connection is open, or
 *   called from an event being delivered). See examples/event_download.c.
 */
QNFAPI INT FtpRegisterEvent(HCLIENT hClient, DWORD fEvent, FTPEVENTPROC lpfnEvent,
                            DWORD_PTR dwParam);
QNFAPI INT FtpEnableEvents(HCLIENT hClient, HWND hWnd, UINT msgEvents);
QNFAPI INT FtpDisableEvents(HCLIENT hClient);
QNFAPI INT FtpFreezeEvents(HCLIENT hClient, BOOL bFreeze);
QNFAPI INT FtpAsyncNotify(HCLIENT hClient, HWND hWnd, UINT uMsg);

/* ========================================================================
 * Tracing
 * ======================================================================== */

/*
 * FtpEnableTraceA / FtpEnableTraceW
 *   Hand every socket call of the library, and the data of encrypted reads
 *   and writes when TRACE_HEXDUMP is set, to the optional trace component,
 *   which writes them to lpszTraceFile (NULL: the component's default; the
 *   project's component, libqnfnethook.so.1, writes qnfnethook.log in the
 *   current directory, see qnfnethook(7)).
 *   Passwords never appear in a trace. Calls nest; each is matched by one
 *   FtpDisableTrace. Returns non-zero when tracing is on; 0 when the
 *   component is not installed or FtpInitialize has not been called. Sets
 *   no error code.
 *
 * FtpDisableTrace
 *   Undo one FtpEnableTrace. Returns the component's result, or 0 without a
 *   matching FtpEnableTrace.
 */
QNFAPI BOOL FtpEnableTraceA(LPCSTR lpszTraceFile, DWORD dwTraceFlags);
QNFAPI BOOL FtpEnableTraceW(LPCWSTR lpszTraceFile, DWORD dwTraceFlags);
QNFAPI BOOL FtpDisableTrace(void);

/* ========================================================================
 * Transfers over several connections
 * ======================================================================== */

/*
 * FtpSetTransferConnections / FtpGetTransferConnections
 *   How many connections one transfer of this client may use, from 1 to
 *   FTP_MAX_TRANSFER_CONNECTIONS. 1, the default, keeps every transfer on the
 *   client's own connection, exactly as before. Above 1, FtpGetFileParallel,
 *   FtpGetMultipleFiles and FtpPutMultipleFiles open up to nConnections - 1
 *   extra sessions when they first need them, each with everything the
 *   client's own session has (server address and port, credentials and
 *   account, TLS options and certificate policy, proxy steps, passive mode,
 *   the current directory and the transfer type). Each extra session is run
 *   by a thread of its own; the client and its handle stay the calling
 *   thread's. The sessions are kept between transfers, so a second transfer
 *   logs in no more, and closed (QUIT) by FtpDisconnect, by the release of
 *   the client, or by setting another number. A server that refuses an
 *   extra session (421, 530, a refused or reset connection) does not fail
 *   the transfer: it goes on over the sessions there are, and the client
 *   asks for no more sessions than that server allowed again. Events are
 *   raised on the calling thread only. FtpGetMultipleFiles and
 *   FtpPutMultipleFiles raise, for each file an extra session copied,
 *   FTP_EVENT_GETFILE or FTP_EVENT_PUTFILE and then one FTP_EVENT_PROGRESS,
 *   once it is copied: between the client's own files and while the
 *   client's session waits for the others, FtpGetTransferStatus describing
 *   that file meanwhile (the progress of such a file on its way is not
 *   reported). FtpCancel is taken while the client's own session waits for
 *   the others or is between its data connections: no more files are
 *   handed out (a file under way on an extra session finishes), and a
 *   download in ranges stops on every connection. While sessions of one
 *   client open data connections at once, a PASV or EPSV refused with 425
 *   is asked once more (the server's sessions may have raced for one
 *   passive port); a client with one connection does not.
 *   Set returns 0, or FTP_ERROR with ERROR_FTP_HANDLE or ERROR_FTP_PARAMETER
 *   (0 or above the maximum). Get returns the number set, or FTP_ERROR.
 *
 * FtpGetFileParallelA / FtpGetFileParallelW
 *   Download lpszRemoteFile into lpszLocalFile over up to the client's
 *   transfer connections: the file is cut into ranges, each fetched with
 *   REST and RETR on a connection of its own and written at its offset;
 *   a connection that finishes early takes over half of the largest range
 *   still being fetched. The client's own session is one of the
 *   connections. The copy falls back to one stream (FtpGetFile) when the
 *   client has one transfer connection, the type is not image, SIZE gives no
 *   length, the file is shorter than FTP_PARALLEL_MINIMUM_SIZE, or the
 *   server refuses REST. FTP_EVENT_GETFILE once, FTP_EVENT_PROGRESS at most
 *   once a second and once at the end, and FtpGetTransferStatus, describe
 *   the whole file. FtpCancel stops every connection. A range whose
 *   connection fails is fetched again over the connections left (at most
 *   three times). Returns 0 when the local file is complete; FTP_ERROR with
 *   the error of the failed range, ERROR_FTP_CANCELED, or
 *   ERROR_FTP_FILECHANGED when the remote file's length is not the one SIZE
 *   gave. A failed download leaves the local file and, beside it, a file of
 *   the same name with ".qnfpart" added that lists the ranges done (where it
 *   cannot be written, the local file keeps only its bytes from the start to
 *   the first range not done); called again with FTP_PARALLEL_RESUME, the
 *   download fetches only the rest.
 *   Without that flag an existing local file is replaced. With verification
 *   on, the ranges are checked as FtpSetTransferVerification describes.
 */
/* clang-format off */
#define FTP_MAX_TRANSFER_CONNECTIONS    16
#define FTP_PARALLEL_MINIMUM_SIZE       (2u * 1024u * 1024u) /* bytes */
#define FTP_PARALLEL_RESUME             0x0001 /* finish what a failed call left */
/* clang-format on */
QNFAPI INT FtpSetTransferConnections(HCLIENT hClient, UINT nConnections);
QNFAPI INT FtpGetTransferConnections(HCLIENT hClient);
QNFAPI INT FtpGetFileParallelA(HCLIENT hClient, LPCSTR lpszLocalFile, LPCSTR lpszRemoteFile,
                               DWORD dwFlags);
QNFAPI INT FtpGetFileParallelW(HCLIENT hClient, LPCWSTR lpszLocalFile, LPCWSTR lpszRemoteFile,
                               DWORD dwFlags);

/* ========================================================================
 * Digests, verified transfers, remote file times and mirrors
 * ======================================================================== */

/*
 * FtpGetFileHashA / FtpGetFileHashW
 *   The server's digest of lpszRemoteFile, or of its bytes from ullStart up
 *   to (not including) ullEnd, copied into lpszHash as lower-case hex (at
 *   most nMaxLength - 1 characters and a terminating zero; 129 holds any).
 *   ullStart and ullEnd both 0: the whole file; ullEnd 0 alone: to its end.
 *   dwAlgorithm is FTP_HASH_CRC32, _MD5, _SHA1, _SHA256 or _SHA512. When FEAT
 *   lists HASH with the algorithm, OPTS HASH chooses it (only when it is not
 *   the one already chosen), RANG gives the range, and HASH asks; otherwise
 *   the X command of the algorithm (XCRC, XMD5, XSHA1, XSHA256, XSHA512)
 *   asks, with the start and end for a range. A HASH the server refuses is
 *   followed by the X command. Returns the reply code (213, 250);
 *   FTP_ERROR with ERROR_FTP_PARAMETER (empty name, NULL or too small
 *   buffer, unknown algorithm, ullEnd not above ullStart), ERROR_FTP_DATAOPEN
 *   (a stream is open), ERROR_FTP_NOTSUPPORTED (the server has no way to give
 *   this digest, or this range, or refused every command that could),
 *   ERROR_FTP_UNEXPECTED (a reply without a digest of the right length, or a
 *   range other than the one asked), or the reply's error (ERROR_FTP_ACCESS
 *   for a missing file ...).
 *
 * FtpSetTransferVerification / FtpGetTransferVerification
 *   Opt-in proof of whole-file transfers. With dwAlgorithm other than
 *   FTP_HASH_NONE, every later FtpGetFile and FtpPutFile of a whole file (no
 *   restart, no append; also those of FtpGetMultipleFiles,
 *   FtpPutMultipleFiles and FtpMirrorDirectory) computes the digest of the
 *   bytes as they pass (nothing is read twice) and compares it with the
 *   server's (FtpGetFileHash of the remote file). A download of 4 MiB or
 *   more is hashed on a thread of its own as it is written; for one of
 *   64 MiB or more the server is asked for its digests on extra sessions of
 *   the client while the bytes come, so that the server's reading of the
 *   file overlaps the transfer: where it gives range digests, of four ranges
 *   at once, one a session, each compared with the local digest of the same
 *   bytes (when they do not all agree, the whole file's digest decides,
 *   against the local file read back once); else of the whole file on one
 *   session. When no extra session can be had, the client's own session asks
 *   after the transfer (the server's refusal is remembered, as for
 *   FtpSetTransferConnections). FtpGetFileParallel checks
 *   each run of bytes one connection read with the server's digest of that
 *   range, and fetches only a run that differs again (three times at most,
 *   then ERROR_FTP_DIGEST_MISMATCH, leaving no LOCAL.qnfpart and an empty
 *   local file, which a resume fetches whole); a server
 *   without range digests leaves it "not verified"; with FTP_PARALLEL_RESUME
 *   it is not verified. In FtpGetMultipleFiles and FtpPutMultipleFiles over
 *   extra sessions each session verifies the files it copies, and the call's
 *   outcome is its worst file's. FTP_HASH_AUTO takes the
 *   first algorithm of SHA-256, SHA-512, SHA-1 and MD5 that the server offers
 *   (CRC32 is not taken: OpenSSL, which computes the local digest, has
 *   none). A transfer whose digests differ fails with FTP_ERROR and
 *   ERROR_FTP_DIGEST_MISMATCH; the file stays in place. A transfer for which
 *   the server gave no digest succeeds as before: it is "not verified",
 *   never verified. A transfer in text type is not verified either (the
 *   bytes change on the way). FtpSetTransferVerification returns 0;
 *   FTP_ERROR with ERROR_FTP_PARAMETER (unknown algorithm, FTP_HASH_CRC32).
 *   FtpGetTransferVerification returns the last whole-file transfer's
 *   FTP_VERIFY_* outcome (FTP_VERIFY_NONE while verification is off, after a
 *   restart or an append, and before the first transfer); FTP_ERROR with
 *   ERROR_FTP_HANDLE.
 *
 * FtpSetFileTimeA / FtpSetFileTimeW
 *   Set the modification time of lpszRemoteFile to *lpFileTime, a UTC time
 *   (wDayOfWeek and wMilliseconds are not used): MFMT when FEAT lists it,
 *   else SITE UTIME, else MDTM with the time before the name (the form some
 *   servers take), each tried when the one before was refused. Returns the
 *   reply code of the command that worked; FTP_ERROR with ERROR_FTP_PARAMETER
 *   (empty name, NULL or impossible time), ERROR_FTP_DATAOPEN,
 *   ERROR_FTP_NOTSUPPORTED (every form refused), or the error of a failed
 *   exchange (ERROR_FTP_ACCESS for a missing file ...).
 *
 * FtpMirrorDirectoryA / FtpMirrorDirectoryW
 *   Make the destination directory hold what the source directory holds,
 *   recursively: lpszRemoteDirectory is the source unless lpOptions->dwFlags
 *   has FTP_MIRROR_UPLOAD. The destination is created when missing, never
 *   nested (a second run into it is the same mirror). A file is copied when
 *   the destination lacks it or its size or modification time differs; times
 *   come from MLSD's UTC facts where the server lists MLST, else from LIST
 *   at the precision it gives (a minute, or a day for old files) shifted by
 *   lTimeZoneOffset. With FTP_MIRROR_CHECKSUM a file of the same size is
 *   compared by its digest (FtpGetFileHash against the local file) instead
 *   of its time. Each file is copied into a temporary name beside it
 *   (".NAME.qnfpart") and renamed into place; its modification time is then
 *   set to the source's (locally; remotely with FtpSetFileTime), so that a
 *   second run finds nothing to do, and a run that was interrupted is
 *   finished by running again. With FTP_MIRROR_DELETE files and directories
 *   the source lacks are deleted, and with dwMaxDelete above 0 only when
 *   there are at most that many: otherwise none is deleted and the call
 *   fails with ERROR_FTP_DELETE_LIMIT after the copies. FTP_MIRROR_DRY_RUN
 *   reports every action and changes nothing. lpszInclude and lpszExclude
 *   hold glob patterns ("*", "?", "[...]"; "*" does not cross "/", "**"
 *   does), one a line, matched against the path relative to the root, or
 *   against the name alone for a pattern without "/". A directory that
 *   matches an exclusion is skipped whole; with include patterns only the
 *   files that match one are copied (every directory is still entered).
 *   What the patterns leave out is left alone on both sides, never deleted.
 *   Symbolic links are skipped on both sides: never followed, copied or
 *   deleted. Listed names that are not plain names (empty, ".", "..", or
 *   holding "/" or "\") are skipped, so nothing is written outside the local
 *   root. A temporary file an interrupted run left is an ordinary file to
 *   the next run (deleted with FTP_MIRROR_DELETE). Every action is handed
 *   to lpfnAction; the counters of the record are filled on every return.
 *   With FtpSetTransferConnections above 1 the files of a directory are
 *   copied over the client's extra sessions too, each verified on the
 *   session that copied it with FTP_MIRROR_VERIFY; listings, renames,
 *   times and deletes stay on its own session. Returns 0; FTP_ERROR with
 *   ERROR_FTP_PARAMETER (NULL record, wrong dwSize, unknown flag),
 *   ERROR_FTP_DATAOPEN, ERROR_FTP_LOCALPATH (the local directory cannot be
 *   made or read), ERROR_FTP_DELETE_LIMIT, ERROR_FTP_CANCELED, or the error of
 *   the first listing, transfer or file command that failed (the mirror stops
 *   there; what it did stays done).
 */
QNFAPI INT FtpGetFileHashA(HCLIENT hClient, LPCSTR lpszRemoteFile, DWORD dwAlgorithm,
                           uint64_t ullStart, uint64_t ullEnd, LPSTR lpszHash, INT nMaxLength);
QNFAPI INT FtpGetFileHashW(HCLIENT hClient, LPCWSTR lpszRemoteFile, DWORD dwAlgorithm,
                           uint64_t ullStart, uint64_t ullEnd, LPWSTR lpszHash, INT nMaxLength);
QNFAPI INT FtpSetTransferVerification(HCLIENT hClient, DWORD dwAlgorithm);
QNFAPI INT FtpGetTransferVerification(HCLIENT hClient);
QNFAPI INT FtpSetFileTimeA(HCLIENT hClient, LPCSTR lpszRemoteFile, const SYSTEMTIME* lpFileTime);
QNFAPI INT FtpSetFileTimeW(HCLIENT hClient, LPCWSTR lpszRemoteFile, const SYSTEMTIME* lpFileTime);
QNFAPI INT FtpMirrorDirectoryA(HCLIENT hClient, LPCSTR lpszLocalDirectory,
                               LPCSTR lpszRemoteDirectory, LPFTPMIRROROPTIONS lpOptions);
QNFAPI INT FtpMirrorDirectoryW(HCLIENT hClient, LPCWSTR lpszLocalDirectory,
                               LPCWSTR lpszRemoteDirectory, LPFTPMIRROROPTIONSW lpOptions);

/* ========================================================================
 * Protocol log
 * ======================================================================== */

/* Protocol log callback: nKind is FTP_PROTOCOL_COMMAND or FTP_PROTOCOL_REPLY,
   lpszLine one line without its line end, dwParam the value given to
   FtpSetProtocolLog. */
typedef void (*FTPPROTOCOLPROC)(HCLIENT hClient, UINT nKind, LPCSTR lpszLine, DWORD_PTR dwParam);
/* clang-format off */
#define FTP_PROTOCOL_COMMAND                 1 /* a command line as sent */
#define FTP_PROTOCOL_REPLY                   2 /* a reply line as received */
/* clang-format on */

/*
 * FtpSetProtocolLog
 *   Hand every line of the control connection to lpfnLog, in the order of
 *   the wire: each command line as it is sent (the arguments of PASS and ACCT
 *   replaced by "****"), and each reply line as it is received, the lines of
 *   a multi-line reply one by one, including the commands the library sends
 *   on its own account (FEAT, SYST, PWD, PBSZ, PROT, TYPE ...). Lines are
 *   UTF-8 or whatever bytes the server sent, cut at 4095 bytes. The callback
 *   runs on the client's owner thread inside the library call that sent or
 *   read the line; it must not call the library for the same client. With
 *   hClient INVALID_CLIENT, lpfnLog becomes the calling thread's default,
 *   taken by every client that thread connects afterwards (from the greeting
 *   on); a client keeps its callback when its connection is rebuilt. The
 *   extra sessions of FtpSetTransferConnections hand their lines to the
 *   client's callback too, with their own handle and from their own threads,
 *   at the same time as each other: such a callback must be thread-safe. The
 *   QUIT that ends an extra session is not logged (it may go out after the
 *   client has been released).
 *   lpfnLog NULL stops the log. Returns 0; FTP_ERROR with ERROR_FTP_HANDLE
 *   or ERROR_FTP_MEMORY.
 */
QNFAPI INT FtpSetProtocolLog(HCLIENT hClient, FTPPROTOCOLPROC lpfnLog, DWORD_PTR dwParam);

/* ========================================================================
 * Lists of named files over several connections
 * ======================================================================== */

/*
 * FtpGetNamedFilesA / FtpGetNamedFilesW
 *   Download each of the nFiles remote files lpszRemoteFiles[i] into the
 *   local file lpszLocalFiles[i], created (or truncated).
 * FtpPutNamedFilesA / FtpPutNamedFilesW
 *   Upload each local file lpszLocalFiles[i] to lpszRemoteFiles[i] (STOR).
 *   The names are paths the caller chose, taken as they are (relative ones
 *   in the current directories); none is filtered. dwFlags must be 0.
 *   With one transfer connection (FtpSetTransferConnections), or one file,
 *   the files are copied in their order, each exactly as FtpGetFile or
 *   FtpPutFile (bAppend 0) copies it, events included. Above one, the files
 *   are handed out in their order to whichever connection is free, the
 *   client's own one among them, as FtpGetMultipleFiles does: each file an
 *   extra session copied raises FTP_EVENT_GETFILE or FTP_EVENT_PUTFILE and
 *   one FTP_EVENT_PROGRESS on the calling thread once it is copied, and
 *   FtpCancel stops the handing out. The first failure stops the handing
 *   out too; the files under way finish, and the files copied stay. With
 *   verification on (FtpSetTransferVerification) each file is verified on
 *   the session that copied it, and FtpGetTransferVerification then gives
 *   the worst file's outcome.
 *   Return 0 when every file was copied (a file the server answered without
 *   a data connection counts as copied); FTP_ERROR with ERROR_FTP_PARAMETER
 *   before anything is sent (nFiles 0, a NULL array, a NULL or empty name,
 *   a remote name holding CR or LF, dwFlags not 0), ERROR_FTP_DATAOPEN (a
 *   stream is open), or the error of the first file that failed, as
 *   FtpGetFile or FtpPutFile gives it.
 */
QNFAPI INT FtpGetNamedFilesA(HCLIENT hClient, UINT nFiles, const LPCSTR* lpszLocalFiles,
                             const LPCSTR* lpszRemoteFiles, DWORD dwFlags);
QNFAPI INT FtpGetNamedFilesW(HCLIENT hClient, UINT nFiles, const LPCWSTR* lpszLocalFiles,
                             const LPCWSTR* lpszRemoteFiles, DWORD dwFlags);
QNFAPI INT FtpPutNamedFilesA(HCLIENT hClient, UINT nFiles, const LPCSTR* lpszLocalFiles,
                             const LPCSTR* lpszRemoteFiles, DWORD dwFlags);
QNFAPI INT FtpPutNamedFilesW(HCLIENT hClient, UINT nFiles, const LPCWSTR* lpszLocalFiles,
                             const LPCWSTR* lpszRemoteFiles, DWORD dwFlags);

/* ========================================================================
 * Uploads over several connections
 * ======================================================================== */

/*
 * FtpPutFileParallelA / FtpPutFileParallelW
 *   Upload lpszLocalFile to lpszRemoteFile over up to the client's transfer
 *   connections (FtpSetTransferConnections), replacing the remote file. The
 *   client's own session first stores the file's first 128 KiB with STOR,
 *   then its byte at 64 KiB again after REST, and asks SIZE; then its byte
 *   at 192 KiB, past the end, and asks SIZE again. Only a server that kept
 *   the length the first time (it wrote that STOR in place, neither cutting
 *   the file at the STOR's end nor storing through a fresh file) and wrote
 *   past the end the second (some refuse a REST beyond the end) gets the
 *   rest in ranges, each sent with REST and STOR on a connection of its own, a
 *   connection that finishes early taking over half of the largest range
 *   still being sent. Then the remote file's length (SIZE) is compared with
 *   the local file's, and its digests with the local ones where the server
 *   has a digest command (of each range sent where it digests ranges, else
 *   of the whole file, the local one read back): the algorithm
 *   FtpSetTransferVerification names, else the first the server offers.
 *   The copy is one stream (FtpPutFile) when the client has one transfer
 *   connection, the type is not image, a restart is pending (FtpRestart),
 *   or the file is shorter than FTP_PARALLEL_MINIMUM_SIZE; and it is sent
 *   again as one stream, replacing what the server holds, when the probe
 *   shows no writing in place (REST refused, another length, no SIZE), a
 *   range's connection fails, or the length or a digest differs.
 *   The probe cannot tell a server that stores one STOR of a file at a time
 *   (it locks the file for each upload): there the ranges go one after
 *   another, and the call is slower than one stream by the probe and the
 *   extra STORs.
 *   FTP_EVENT_PUTFILE once, FTP_EVENT_PROGRESS at most once a second and
 *   once at the end, and FtpGetTransferStatus, describe the whole file;
 *   FtpCancel stops every connection (the remote file is then partial). With
 *   verification on, FtpGetTransferVerification's outcome is the check's.
 *   dwFlags must be 0. Returns 0, or FTP_ERROR with ERROR_FTP_OPENFILE or
 *   ERROR_FTP_READFILE (the local file), ERROR_FTP_CANCELED, or the error
 *   of the one stream it fell back to.
 */
QNFAPI INT FtpPutFileParallelA(HCLIENT hClient, LPCSTR lpszLocalFile, LPCSTR lpszRemoteFile,
                               DWORD dwFlags);
QNFAPI INT FtpPutFileParallelW(HCLIENT hClient, LPCWSTR lpszLocalFile, LPCWSTR lpszRemoteFile,
                               DWORD dwFlags);

/* ---- Unsuffixed names: the A forms, or the W forms under UNICODE ------ */
#ifdef UNICODE
#define FtpInitialize FtpInitializeW
#define FtpGetErrorString FtpGetErrorStringW
#define FtpConnect FtpConnectW
#define FtpConnectEx FtpConnectExW
#define FtpProxyConnect FtpProxyConnectW
#define FtpProxyConnectEx FtpProxyConnectExW
#define FtpConnectThrough FtpConnectThroughW
#define FtpProxyConnectThrough FtpProxyConnectThroughW
#define FtpSetActiveAddress FtpSetActiveAddressW
#define FtpCommand FtpCommandW
#define FtpGetResultString FtpGetResultStringW
#define FtpGetFeatures FtpGetFeaturesW
#define FtpUsername FtpUsernameW
#define FtpPassword FtpPasswordW
#define FtpAccount FtpAccountW
#define FtpLogin FtpLoginW
#define FtpChangeDirectory FtpChangeDirectoryW
#define FtpGetDirectory FtpGetDirectoryW
#define FtpCreateDirectory FtpCreateDirectoryW
#define FtpRemoveDirectory FtpRemoveDirectoryW
#define FtpRemoveFile FtpRemoveFileW
#define FtpRenameFile FtpRenameFileW
#define FtpMountStructure FtpMountStructureW
#define FtpGetStatus FtpGetStatusW
#define FtpGetSystemInfo FtpGetSystemInfoW
#define FtpOpenFile FtpOpenFileW
#define FtpGetFile FtpGetFileW
#define FtpPutFile FtpPutFileW
#define FtpGetTransferStatus FtpGetTransferStatusW
#define FtpGetMultipleFiles FtpGetMultipleFilesW
#define FtpPutMultipleFiles FtpPutMultipleFilesW
#define FtpOpenDirectory FtpOpenDirectoryW
#define FtpFileList FtpFileListW
#define FtpGetFirstFile FtpGetFirstFileW
#define FtpGetNextFile FtpGetNextFileW
#define FtpGetFileMask FtpGetFileMaskW
#define FtpSetFileMask FtpSetFileMaskW
#define FtpGetFileStatus FtpGetFileStatusW
#define FtpGetFileLength FtpGetFileLengthW
#define FtpGetTransferStatusEx FtpGetTransferStatusExW
#define FtpGetFirstFileEx FtpGetFirstFileExW
#define FtpGetNextFileEx FtpGetNextFileExW
#define FtpGetFileStatusEx FtpGetFileStatusExW
#define FtpGetFileLengthEx FtpGetFileLengthExW
#define FtpGetFileTime FtpGetFileTimeW
#define FtpGetSecurityInformation FtpGetSecurityInformationW
#define FtpEnableTrace FtpEnableTraceW
#define FtpGetFileParallel FtpGetFileParallelW
#define FtpGetFileHash FtpGetFileHashW
#define FtpSetFileTime FtpSetFileTimeW
#define FtpMirrorDirectory FtpMirrorDirectoryW
#define FtpGetNamedFiles FtpGetNamedFilesW
#define FtpPutNamedFiles FtpPutNamedFilesW
#define FtpPutFileParallel FtpPutFileParallelW
#else
#define FtpInitialize FtpInitializeA
#define FtpGetErrorString FtpGetErrorStringA
#define FtpConnect FtpConnectA
#define FtpConnectEx FtpConnectExA
#define FtpProxyConnect FtpProxyConnectA
#define FtpProxyConnectEx FtpProxyConnectExA
#define FtpConnectThrough FtpConnectThroughA
#define FtpProxyConnectThrough FtpProxyConnectThroughA
#define FtpSetActiveAddress FtpSetActiveAddressA
#define FtpCommand FtpCommandA
#define FtpGetResultString FtpGetResultStringA
#define FtpGetFeatures FtpGetFeaturesA
#define FtpUsername FtpUsernameA
#define FtpPassword FtpPasswordA
#define FtpAccount FtpAccountA
#define FtpLogin FtpLoginA
#define FtpChangeDirectory FtpChangeDirectoryA
#define FtpGetDirectory FtpGetDirectoryA
#define FtpCreateDirectory FtpCreateDirectoryA
#define FtpRemoveDirectory FtpRemoveDirectoryA
#define FtpRemoveFile FtpRemoveFileA
#define FtpRenameFile FtpRenameFileA
#define FtpMountStructure FtpMountStructureA
#define FtpGetStatus FtpGetStatusA
#define FtpGetSystemInfo FtpGetSystemInfoA
#define FtpOpenFile FtpOpenFileA
#define FtpGetFile FtpGetFileA
#define FtpPutFile FtpPutFileA
#define FtpGetTransferStatus FtpGetTransferStatusA
#define FtpGetMultipleFiles FtpGetMultipleFilesA
#define FtpPutMultipleFiles FtpPutMultipleFilesA
#define FtpOpenDirectory FtpOpenDirectoryA
#define FtpFileList FtpFileListA
#define FtpGetFirstFile FtpGetFirstFileA
#define FtpGetNextFile FtpGetNextFileA
#define FtpGetFileMask FtpGetFileMaskA
#define FtpSetFileMask FtpSetFileMaskA
#define FtpGetFileStatus FtpGetFileStatusA
#define FtpGetFileLength FtpGetFileLengthA
#define FtpGetTransferStatusEx FtpGetTransferStatusExA
#define FtpGetFirstFileEx FtpGetFirstFileExA
#define FtpGetNextFileEx FtpGetNextFileExA
#define FtpGetFileStatusEx FtpGetFileStatusExA
#define FtpGetFileLengthEx FtpGetFileLengthExA
#define FtpGetFileTime FtpGetFileTimeA
#define FtpGetSecurityInformation FtpGetSecurityInformationA
#define FtpEnableTrace FtpEnableTraceA
#define FtpGetFileParallel FtpGetFileParallelA
#define FtpGetFileHash FtpGetFileHashA
#define FtpSetFileTime FtpSetFileTimeA
#define FtpMirrorDirectory FtpMirrorDirectoryA
#define FtpGetNamedFiles FtpGetNamedFilesA
#define FtpPutNamedFiles FtpPutNamedFilesA
#define FtpPutFileParallel FtpPutFileParallelA
#endif

#ifdef __cplusplus
}
#endif

#endif /* QNFCLI32_H */
