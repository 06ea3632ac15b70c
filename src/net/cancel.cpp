// FtpCancel and FtpIsBlocking: called from handlers that run while a wait of
// the same thread is in progress.
#include "frame/errors.h"
#include "frame/handles.h"
#include "net/sockets.h"

using namespace qnf;

extern "C" {

QNFAPI INT FtpCancel(HCLIENT hClient) {
    ClientUse use(hClient);
    if (hClient == INVALID_CLIENT && net::WSAIsBlocking()) {
        net::WSACancelBlockingCall();
        return 0;
    }
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    // A transfer over several connections goes on while the client's own
    // data connection is closed (it waits for the others, or opens its next).
    if (client->dataSocket == -1 && !client->besideOtherSessions)
        return FailFtpError(ERROR_FTP_DATACLOSED);
    client->canceled = 1;
    client->restartPending = 0;
    return 0;
}

QNFAPI BOOL FtpIsBlocking(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return net::WSAIsBlocking();
    return (client->blocking || net::WSAIsBlocking()) ? 1 : 0;
}

}  // extern "C"
