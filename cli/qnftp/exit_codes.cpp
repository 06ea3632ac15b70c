#include "exit_codes.h"

#include <qnfcli32.h>

namespace qnftp {

ExitCode ExitCodeForError(std::uint32_t error) {
    switch (error) {
        case ERROR_FTP_CREATEFILE:
        case ERROR_FTP_OPENFILE:
        case ERROR_FTP_READFILE:
        case ERROR_FTP_WRITEFILE:
        case ERROR_FTP_LOCALPATH:
            return kExitLocal;
        case ERROR_FTP_LOGIN:
        case ERROR_FTP_NOLOGIN:
        case ERROR_FTP_NOACCOUNT:
        case ERROR_FTP_PROXYLOGIN:
        case ERROR_FTP_NETPROXY_AUTH:
            return kExitLogin;
        case ERROR_FTP_NETWORK:
        case ERROR_FTP_NOHANDLES:
        case ERROR_FTP_HANDLE:  // the client was released after a failed rebuild
        case ERROR_FTP_HOSTNAME:
        case ERROR_FTP_SOCKET:
        case ERROR_FTP_ACCEPT:
        case ERROR_FTP_CONNECT:
        case ERROR_FTP_PEERNAME:
        case ERROR_FTP_BIND:
        case ERROR_FTP_LISTEN:
        case ERROR_FTP_READ:
        case ERROR_FTP_WRITE:
        case ERROR_FTP_TIMEOUT:
        case ERROR_FTP_RESYNC:
        case ERROR_FTP_CLOSED:
        case ERROR_FTP_NOTREADY:
        case ERROR_FTP_NOTAVAIL:
        case ERROR_FTP_SERVICE:
        case ERROR_FTP_DATAPORT:
        case ERROR_FTP_OPENFAIL:
        case ERROR_FTP_ADDRESS:
        case ERROR_FTP_NETPROXY_CONNECT:
        case ERROR_FTP_NETPROXY_REFUSED:
        case ERROR_FTP_NETPROXY_PROTOCOL:
        case ERROR_FTP_NETPROXY_ACTIVE:
        case ERROR_FTP_PROXYRESYNC:
            return kExitConnection;
        case ERROR_FTP_SECURE_INITIALIZE:
        case ERROR_FTP_SECURE_CONTEXT:
        case ERROR_FTP_SECURE_CREDENTIALS:
        case ERROR_FTP_SECURE_CERTIFICATE:
        case ERROR_FTP_TLS_NEGOTIATION_FAILED:
        case ERROR_FTP_BAD_PROT_LEVEL:
        case ERROR_FTP_CACHED_TLS_REQUIRED:
            return kExitTls;
        case ERROR_FTP_DIGEST_MISMATCH:
            return kExitMismatch;
        case ERROR_FTP_DELETE_LIMIT:
            return kExitDeleteLimit;
        default:
            return kExitRemote;
    }
}

bool IsReplyError(std::uint32_t error) {
    switch (error) {
        case ERROR_FTP_NOTREADY:
        case ERROR_FTP_NOTAVAIL:
        case ERROR_FTP_OPENFAIL:
        case ERROR_FTP_CANCELED:
        case ERROR_FTP_FILEBUSY:
        case ERROR_FTP_NOSPACE:
        case ERROR_FTP_COMMAND:
        case ERROR_FTP_ARGUMENT:
        case ERROR_FTP_CMDIMP:
        case ERROR_FTP_CMDSEQ:
        case ERROR_FTP_NOLOGIN:
        case ERROR_FTP_NOACCOUNT:
        case ERROR_FTP_ACCESS:
        case ERROR_FTP_FILEALLOC:
        case ERROR_FTP_FILENAME:
        case ERROR_FTP_UNEXPECTED:
        case ERROR_FTP_LOGIN:
        case ERROR_FTP_RESTART:
        case ERROR_FTP_DIRECTORY_EXISTS:
        case ERROR_FTP_BAD_PROT_LEVEL:
        case ERROR_FTP_CACHED_TLS_REQUIRED:
            return true;
        default:
            return false;
    }
}

}  // namespace qnftp
