// The current directory: CWD, CDUP and PWD with the cached path.
#include <cstring>

#include "control/commands.h"
#include "control/control_state.h"
#include "control/protocol.h"
#include "event_delivery/suppress_events.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"

namespace qnf {
namespace {

constexpr INT kPathCreated = 257;

// After an accepted change the cached path is stale: it is emptied and asked
// for again at once, without events for that PWD. A failed refresh fails the
// call although the server did change directory.
INT RefreshAfterChange(HCLIENT hClient, INT changeReply) {
    if (changeReply == FTP_ERROR) return FTP_ERROR;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    client->currentDirectory[0] = '\0';
    INT refresh = FTP_ERROR;
    if (!WithEventsSuppressed(hClient, [&] { refresh = FtpGetDirectoryA(hClient, nullptr, 0); }))
        return FTP_ERROR;
    return refresh == FTP_ERROR ? FTP_ERROR : changeReply;
}

}  // namespace

void ExtractDirectoryPath(const char* replyText, char* out, std::size_t capacity) {
    std::size_t n = 0;
    const char* p = replyText;
    if (*p != '"') {
        // Not quoted as it should be: the path is the first word.
        while (*p != '\0' && *p != ' ' && *p != '\n' && n + 1 < capacity) out[n++] = *p++;
        out[n] = '\0';
        return;
    }
    for (++p; *p != '\0' && n + 1 < capacity; ++p) {
        if (*p == '"') {
            if (p[1] != '"') break;
            ++p;  // a doubled quote stands for one
        }
        out[n++] = *p;
    }
    out[n] = '\0';
}

int ChangeDirectory(HCLIENT hClient, const char* lpszPathName) {
    return RefreshAfterChange(hClient, CommandWithArgument(hClient, "CWD", lpszPathName));
}

int GetDirectory(HCLIENT hClient, char* lpszBuffer, int cchBuffer) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (lpszBuffer != nullptr && cchBuffer < 2) return FailFtpError(ERROR_FTP_PARAMETER);
    if (!client->loggedIn) return FailFtpError(ERROR_FTP_NOLOGIN);
    INT rc = SendCommand(hClient, "PWD", nullptr);
    if (rc != kPathCreated) return rc;
    client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    ExtractDirectoryPath(ControlView(client).replyText, client->currentDirectory,
                         sizeof client->currentDirectory);
    if (lpszBuffer != nullptr)
        CopyText(lpszBuffer, static_cast<std::size_t>(cchBuffer), client->currentDirectory);
    return kPathCreated;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpChangeDirectoryA(HCLIENT hClient, LPCSTR lpszPathName) {
    ClientUse use(hClient);
    return ChangeDirectory(hClient, lpszPathName);
}

QNFAPI INT FtpChangeDirectoryUp(HCLIENT hClient) {
    ClientUse use(hClient);
    return RefreshAfterChange(hClient, SendCommand(hClient, "CDUP", nullptr));
}

QNFAPI INT FtpGetDirectoryA(HCLIENT hClient, LPSTR lpszBuffer, INT cchBuffer) {
    ClientUse use(hClient);
    return GetDirectory(hClient, lpszBuffer, cchBuffer);
}

QNFAPI INT FtpChangeDirectoryW(HCLIENT hClient, LPCWSTR lpszPathName) {
    ClientUse use(hClient);
    return FtpChangeDirectoryA(hClient, NarrowArg(lpszPathName));
}

QNFAPI INT FtpGetDirectoryW(HCLIENT hClient, LPWSTR lpszBuffer, INT cchBuffer) {
    ClientUse use(hClient);
    if (lpszBuffer == nullptr) return FtpGetDirectoryA(hClient, nullptr, 0);
    if (cchBuffer < 2) {
        char refused[2];  // the A form refuses the size before writing
        return FtpGetDirectoryA(hClient, refused, cchBuffer);
    }
    // The path is at most kPathWidth - 1 bytes; the conversion cuts it to
    // the caller's units at a character boundary.
    NarrowOut narrow(kPathWidth);
    INT rc = FtpGetDirectoryA(hClient, narrow.data(), static_cast<INT>(narrow.size()));
    if (rc == kPathCreated) narrow.CopyTo(lpszBuffer, static_cast<std::size_t>(cchBuffer));
    return rc;
}

}  // extern "C"
