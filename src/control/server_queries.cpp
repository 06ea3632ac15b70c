// Server queries: STAT, SYST and the server type derived from SYST.
#include <cstring>

#include "control/commands.h"
#include "control/control_state.h"
#include "control/protocol.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"

namespace qnf {
namespace {

struct ServerWord {
    const char* word;
    int type;
    DWORD options;
};

// Searched in this order; "UNIX" first, so a UNIX emulation that mentions
// Windows still counts as UNIX.
constexpr ServerWord kServerWords[] = {
    {"UNIX", FTP_SERVER_UNIX, FTP_OPTION_NONE},
    {"MS-DOS", FTP_SERVER_MSDOS, FTP_OPTION_NONE},
    {"WINDOWS", FTP_SERVER_WINDOWS, FTP_OPTION_NOSIZE},
    {"VMS", FTP_SERVER_VMS, FTP_OPTION_NOSTAT},
};

bool IsStatusReply(INT rc) {
    return rc == 211;
}
bool IsSystemReply(INT rc) {
    return rc == 200 || rc == 215;
}

void UpperCaseInPlace(char* text) {
    for (; *text != '\0'; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

// Sends `command` and copies the reply text into the buffer on the replies
// `accepted` names.
INT QueryText(HCLIENT hClient, const char* command, bool (*accepted)(INT), char* buffer, INT size) {
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    if (buffer == nullptr || size < 1) return FailFtpError(ERROR_FTP_PARAMETER);
    INT rc = SendCommand(hClient, command, nullptr);
    if (rc != FTP_ERROR && accepted(rc)) FtpGetResultStringA(hClient, buffer, size);
    return rc;
}

using QueryA = INT (*)(HCLIENT, LPSTR, INT);

// The W form of a query: the caller's buffer is written only when the A
// form filled its own.
INT QueryTextWide(HCLIENT hClient, QueryA query, bool (*accepted)(INT), WCHAR* buffer, INT size) {
    if (buffer == nullptr || size < 1) return query(hClient, nullptr, size);
    NarrowOut narrow(kReplyWidth);
    INT rc = query(hClient, narrow.data(), static_cast<INT>(narrow.size()));
    if (rc != FTP_ERROR && accepted(rc)) narrow.CopyTo(buffer, static_cast<std::size_t>(size));
    return rc;
}

}  // namespace

int ServerTypeFromText(const char* upperText, DWORD* optionsAdded) {
    for (const ServerWord& candidate : kServerWords) {
        if (std::strstr(upperText, candidate.word) != nullptr) {
            *optionsAdded = candidate.options;
            return candidate.type;
        }
    }
    *optionsAdded = FTP_OPTION_NONE;
    return FTP_SERVER_UNKNOWN;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpGetStatusA(HCLIENT hClient, LPSTR lpszParam, INT cbParam) {
    ClientUse use(hClient);
    return QueryText(hClient, "STAT", IsStatusReply, lpszParam, cbParam);
}

QNFAPI INT FtpGetSystemInfoA(HCLIENT hClient, LPSTR lpszParam, INT cbParam) {
    ClientUse use(hClient);
    return QueryText(hClient, "SYST", IsSystemReply, lpszParam, cbParam);
}

QNFAPI INT FtpGetStatusW(HCLIENT hClient, LPWSTR lpszParam, INT cbParam) {
    ClientUse use(hClient);
    return QueryTextWide(hClient, FtpGetStatusA, IsStatusReply, lpszParam, cbParam);
}

QNFAPI INT FtpGetSystemInfoW(HCLIENT hClient, LPWSTR lpszParam, INT cbParam) {
    ClientUse use(hClient);
    return QueryTextWide(hClient, FtpGetSystemInfoA, IsSystemReply, lpszParam, cbParam);
}

QNFAPI INT FtpGetServerType(HCLIENT hClient) {
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (!client->loggedIn) return FailFtpError(ERROR_FTP_NOLOGIN);
    if (client->serverType != -1) return client->serverType;
    // Asked once per client: a failed SYST leaves the type unknown for good.
    client->serverType = FTP_SERVER_UNKNOWN;
    INT rc = SendCommand(hClient, "SYST", nullptr);
    if (rc == FTP_ERROR) return FTP_ERROR;
    client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (IsSystemReply(rc)) {
        ControlState* control = ControlOf(client);
        if (control == nullptr) return FTP_ERROR;
        UpperCaseInPlace(control->replyText);
        DWORD added = FTP_OPTION_NONE;
        client->serverType = ServerTypeFromText(control->replyText, &added);
        client->options |= added;
    }
    return client->serverType;
}

}  // extern "C"
