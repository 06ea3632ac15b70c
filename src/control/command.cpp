// SendCommand and FtpCommand: one command line out, its reply in.

#include <cstring>
#include <optional>

#include "control/control_io.h"
#include "control/control_state.h"
#include "control/features.h"
#include "control/protocol.h"
#include "control/protocol_log.h"
#include "control/reset.h"
#include "event_delivery/suppress_events.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "net/secret_send.h"
#include "platform/ascii_case.h"

namespace qnf {
namespace {

bool HasLineBreak(const char* text) {
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

constexpr std::size_t kSecretWordLength = 4;  // "PASS", "ACCT"

// Whether a command (its word, perhaps with its argument) sends a password
// or an account: its line is traced with only the word and the blank shown.
bool CarriesSecret(const char* command) {
    if (platform::CompareIgnoringCase(command, "PASS", kSecretWordLength) != 0 &&
        platform::CompareIgnoringCase(command, "ACCT", kSecretWordLength) != 0)
        return false;
    char next = command[kSecretWordLength];
    return next == '\0' || next == ' ' || next == '\r';
}

// Before the first command after login the library learns the server type
// and the current directory, without events of its own.
bool RunAutomaticQueries(HCLIENT hClient, const char* command) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return false;
    ControlState* control = ControlOf(client);
    if (control == nullptr) return false;
    control->automaticQueriesDone = 1;
    StartUtf8(hClient);
    if (GetClientRecord(hClient) == nullptr) return false;
    return WithEventsSuppressed(hClient, [&] {
        FtpClient* now = GetClientRecord(hClient);
        if (now != nullptr && now->serverType == -1) FtpGetServerType(hClient);
        if (std::strcmp(command, "PWD") == 0) return;
        FtpClient* again = GetClientRecord(hClient);
        if (again != nullptr && again->currentDirectory[0] == '\0')
            FtpGetDirectoryA(hClient, nullptr, 0);
    });
}

}  // namespace

bool EnsureAutomaticQueries(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return false;
    if (!client->loggedIn || ControlView(client).automaticQueriesDone) return true;
    return RunAutomaticQueries(hClient, "FEAT");
}

int SendCommand(HCLIENT hClient, const char* lpszCommand, const char* lpszParam,
                const char** text) {
    if (text != nullptr) *text = "";
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (lpszCommand == nullptr) return FailFtpError(ERROR_FTP_PARAMETER);
    std::size_t commandLength = std::strlen(lpszCommand);
    std::size_t paramLength = lpszParam != nullptr ? std::strlen(lpszParam) : 0;
    if (commandLength + paramLength + 3 >= kReplyWidth) return FailFtpError(ERROR_FTP_PARAMETER);
    // A line break would let the text (often a file name from elsewhere)
    // smuggle a second command onto the connection.
    if (HasLineBreak(lpszCommand) || HasLineBreak(lpszParam))
        return FailFtpError(ERROR_FTP_PARAMETER);
    if (client->replyPending) return FailFtpError(ERROR_FTP_BLOCKED);
    // The open stream's final reply would be read as this command's, or the
    // server would answer only once the transfer is over.
    if (client->transferOpen && client->dataSocket != -1) return FailFtpError(ERROR_FTP_BLOCKED);
    if (client->outOfStep) {
        // Whatever is left of a reply that was cut off would be read as the
        // reply to this command.
        if (ResetControlConnection(hClient) == FTP_ERROR) return FTP_ERROR;
        if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
    }

    if (client->loggedIn && !ControlView(client).automaticQueriesDone) {
        if (!RunAutomaticQueries(hClient, lpszCommand)) return FTP_ERROR;
        if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
    }

    ControlState* control = ControlOf(client);
    if (control == nullptr) return FTP_ERROR;
    char* line = control->commandLine;
    std::memcpy(line, lpszCommand, commandLength);
    std::size_t length = commandLength;
    if (paramLength > 0) {
        line[length++] = ' ';
        std::memcpy(line + length, lpszParam, paramLength);
        length += paramLength;
    }
    line[length++] = '\r';
    line[length++] = '\n';
    line[length] = '\0';

    std::optional<net::SecretSend> secret;
    if (CarriesSecret(lpszCommand))
        secret.emplace(line, static_cast<int>(length), static_cast<int>(kSecretWordLength + 1));
    if (!SendControlLine(*client, line, static_cast<int>(length))) return FTP_ERROR;
    LogCommandLine(hClient, line, length, secret.has_value());
    secret.reset();
    // A send that had to wait let handlers run.
    if (ClientGone(*client)) return FTP_ERROR;
    client->replyPending = 1;
    return ReadReply(hClient, text);
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpCommandA(HCLIENT hClient, LPCSTR lpszCommand, LPCSTR lpszParam) {
    ClientUse use(hClient);
    return SendCommand(hClient, lpszCommand, lpszParam);
}

QNFAPI INT FtpCommandW(HCLIENT hClient, LPCWSTR lpszCommand, LPCWSTR lpszParam) {
    ClientUse use(hClient);
    NarrowArg command(lpszCommand);
    NarrowArg param(lpszParam);
    return FtpCommandA(hClient, command, param);
}

}  // extern "C"
