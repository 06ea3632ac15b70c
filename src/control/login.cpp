// Logging in: USER, PASS, ACCT, the whole login sequence, and REIN.
#include <cstdio>
#include <cstring>

#include "control/clear_control.h"
#include "control/control_state.h"
#include "control/protocol.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "platform/kernel.h"

namespace qnf {
namespace {

constexpr std::size_t kLongestCredential = 128;
constexpr std::size_t kProxyUserWidth = 1024;
constexpr INT kNeedPassword = 331;
constexpr INT kNeedAccount = 332;
constexpr INT kNoPendingCode = 0;  // no reply code is 0

bool TooLong(const char* text) {
    return text != nullptr && std::strlen(text) > kLongestCredential;
}

// Keeps text in a credential field, cut to the field's width. The reconnection
// passes the field itself, which is then left alone. The whole field is
// cleared first so that no tail of an older, longer secret stays behind.
void StoreCredential(char (&field)[kNameWidth], const char* text) {
    if (text == field) return;
    platform::SecureZeroMemory(field, sizeof field);
    if (text != nullptr) CopyText(field, sizeof field, text);
}

// The command line still holds the secret after it was sent.
void WipeCommandLine(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client != nullptr && client->controlPart != nullptr)
        platform::SecureZeroMemory(client->controlPart->commandLine,
                                   sizeof client->controlPart->commandLine);
}

void MarkLoggedIn(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client != nullptr) client->loggedIn = 1;
}

// A login that ended well may clear the control connection (CCC).
INT EndOfLogin(HCLIENT hClient, INT rc) {
    if (rc >= 200 && rc < 300 && !ClearControlAfterLogin(hClient)) return FTP_ERROR;
    return rc;
}

// PASS or ACCT: the text may be null or empty (then the command goes alone).
INT SendCredential(HCLIENT hClient, const char* command, char (FtpClient::*field)[kNameWidth],
                   const char* text, INT pendingCode) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (TooLong(text)) return FailFtpError(ERROR_FTP_PARAMETER);
    StoreCredential(client->*field, text);
    INT rc = SendCommand(hClient, command, text);
    WipeCommandLine(hClient);
    if (rc != FTP_ERROR && rc != pendingCode) MarkLoggedIn(hClient);
    return EndOfLogin(hClient, rc);
}

}  // namespace

int LogIn(HCLIENT hClient, const char* lpszUserName, const char* lpszPassword,
          const char* lpszAccount) {
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    // Checked before USER goes out, so that a bad password sends nothing.
    if (TooLong(lpszPassword) || TooLong(lpszAccount)) return FailFtpError(ERROR_FTP_PARAMETER);
    INT rc = FtpUsernameA(hClient, lpszUserName);
    if (rc == FTP_ERROR) return rc;
    if (rc == kNeedPassword) {
        rc = FtpPasswordA(hClient, lpszPassword);
        if (rc == FTP_ERROR) return FailFtpError(ERROR_FTP_LOGIN);
    }
    if (rc == kNeedAccount) {
        rc = FtpAccountA(hClient, lpszAccount);
        if (rc == FTP_ERROR) return FailFtpError(ERROR_FTP_LOGIN);
    }
    return rc;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpUsernameA(HCLIENT hClient, LPCSTR lpszUserName) {
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (lpszUserName == nullptr || lpszUserName[0] == '\0' || TooLong(lpszUserName))
        return FailFtpError(ERROR_FTP_PARAMETER);
    StoreCredential(client->userName, lpszUserName);

    // Through a proxy that takes the target from the login, USER names the
    // remote host too (the host name field holds the remote host there).
    char proxyUser[kProxyUserWidth];
    const char* argument = lpszUserName;
    if (client->proxyType == FTP_PROXY_USER || client->proxyType == FTP_PROXY_LOGIN) {
        std::snprintf(proxyUser, sizeof proxyUser, "%s@%s", lpszUserName, client->hostName);
        argument = proxyUser;
    }
    INT rc = SendCommand(hClient, "USER", argument);
    // 331 asks for a password and 332 for an account: not logged in yet.
    if (rc != FTP_ERROR && rc != kNeedPassword && rc != kNeedAccount) MarkLoggedIn(hClient);
    return EndOfLogin(hClient, rc);
}

QNFAPI INT FtpPasswordA(HCLIENT hClient, LPCSTR lpszPassword) {
    ClientUse use(hClient);
    return SendCredential(hClient, "PASS", &FtpClient::password, lpszPassword, kNeedAccount);
}

QNFAPI INT FtpAccountA(HCLIENT hClient, LPCSTR lpszAccount) {
    ClientUse use(hClient);
    // ACCT has no "not yet" answer: any success completes the login.
    return SendCredential(hClient, "ACCT", &FtpClient::account, lpszAccount, kNoPendingCode);
}

QNFAPI INT FtpLoginA(HCLIENT hClient, LPCSTR lpszUserName, LPCSTR lpszPassword,
                     LPCSTR lpszAccount) {
    ClientUse use(hClient);
    return LogIn(hClient, lpszUserName, lpszPassword, lpszAccount);
}

QNFAPI INT FtpLogout(HCLIENT hClient) {
    ClientUse use(hClient);
    return SendCommand(hClient, "REIN", nullptr);
}

QNFAPI INT FtpUsernameW(HCLIENT hClient, LPCWSTR lpszUserName) {
    ClientUse use(hClient);
    return FtpUsernameA(hClient, NarrowArg(lpszUserName));
}

QNFAPI INT FtpPasswordW(HCLIENT hClient, LPCWSTR lpszPassword) {
    ClientUse use(hClient);
    return FtpPasswordA(hClient, NarrowSecret(lpszPassword));
}

QNFAPI INT FtpAccountW(HCLIENT hClient, LPCWSTR lpszAccount) {
    ClientUse use(hClient);
    return FtpAccountA(hClient, NarrowSecret(lpszAccount));
}

QNFAPI INT FtpLoginW(HCLIENT hClient, LPCWSTR lpszUserName, LPCWSTR lpszPassword,
                     LPCWSTR lpszAccount) {
    ClientUse use(hClient);
    return FtpLoginA(hClient, NarrowArg(lpszUserName), NarrowSecret(lpszPassword),
                     NarrowSecret(lpszAccount));
}

}  // extern "C"
