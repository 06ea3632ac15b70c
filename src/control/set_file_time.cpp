// FtpSetFileTime: a remote file's modification time through MFMT, SITE UTIME
// or the MDTM form that takes a time.
#include <cstdio>
#include <cstring>
#include <string>

#include "control/control_state.h"
#include "control/features.h"
#include "control/file_time.h"
#include "control/protocol.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"

namespace qnf {
namespace {

enum Form { kUnknown, kMfmt, kSiteUtime, kMdtm, kForms };

bool ValidTime(const SYSTEMTIME& t) {
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return t.wYear >= 1970 && t.wYear <= 9999 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= kDays[t.wMonth - 1] && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60;
}

// The reply says the server lacks this form, so the next one may work.
bool Unsupported(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    int reply = client != nullptr ? ControlView(client).lastReplyCode : 0;
    return reply >= 500 && reply <= 504;
}

int SendForm(HCLIENT hClient, Form form, const char* stamp, const char* name) {
    std::string argument;
    switch (form) {
        case kMfmt:
        case kMdtm:
            argument = std::string(stamp) + " " + name;
            break;
        case kSiteUtime:
            argument = std::string("UTIME ") + stamp + " " + name;
            break;
        default:
            return FailFtpError(ERROR_FTP_PARAMETER);
    }
    const char* verb = form == kMfmt ? "MFMT" : form == kMdtm ? "MDTM" : "SITE";
    return SendCommand(hClient, verb, argument.c_str());
}

void Remember(HCLIENT hClient, Form form) {
    if (FtpClient* client = GetClientRecord(hClient))
        if (ControlState* control = ControlOf(client)) control->fileTimeForm = form;
}

}  // namespace

int SetRemoteFileTime(HCLIENT hClient, const char* lpszRemoteFile, const SYSTEMTIME* lpFileTime) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (lpszRemoteFile == nullptr || lpszRemoteFile[0] == '\0' ||
        std::strpbrk(lpszRemoteFile, "\r\n") != nullptr || lpFileTime == nullptr ||
        !ValidTime(*lpFileTime))
        return FailFtpError(ERROR_FTP_PARAMETER);
    if (client->dataSocket != -1) return FailFtpError(ERROR_FTP_DATAOPEN);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u%02u%02u%02u", lpFileTime->wYear,
                  lpFileTime->wMonth, lpFileTime->wDay, lpFileTime->wHour, lpFileTime->wMinute,
                  lpFileTime->wSecond);
    DWORD callerError = GetLastError();

    // The form that worked before goes first; MFMT only where FEAT lists it.
    int known = ControlView(client).fileTimeForm;
    Form order[kForms] = {};
    int count = 0;
    if (known != kUnknown) order[count++] = static_cast<Form>(known);
    if (known != kMfmt && ServerOffers(hClient, "MFMT")) order[count++] = kMfmt;
    for (Form form : {kSiteUtime, kMdtm})
        if (form != known) order[count++] = form;
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;

    for (int i = 0; i < count; ++i) {
        int code = SendForm(hClient, order[i], stamp, lpszRemoteFile);
        if (code != FTP_ERROR) {
            Remember(hClient, order[i]);
            SetLastError(callerError);
            return code;
        }
        if (!Unsupported(hClient)) return FTP_ERROR;
    }
    return FailFtpError(ERROR_FTP_NOTSUPPORTED);
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpSetFileTimeA(HCLIENT hClient, LPCSTR lpszRemoteFile, const SYSTEMTIME* lpFileTime) {
    ClientUse use(hClient);
    return SetRemoteFileTime(hClient, lpszRemoteFile, lpFileTime);
}

QNFAPI INT FtpSetFileTimeW(HCLIENT hClient, LPCWSTR lpszRemoteFile, const SYSTEMTIME* lpFileTime) {
    ClientUse use(hClient);
    NarrowArg name(lpszRemoteFile);
    return FtpSetFileTimeA(hClient, name, lpFileTime);
}

}  // extern "C"
