// One-command file-system operations: DELE, RMD, MKD, SMNT, RNFR/RNTO, ALLO.
#include <cstdio>
#include <cstring>

#include "control/commands.h"
#include "control/control_state.h"
#include "control/protocol.h"
#include "control/reply_table.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"

namespace qnf {
namespace {

// The answer to RNFR that asks for the RNTO.
constexpr INT kPendingFurtherInformation = 350;
constexpr int kDirectoryExistsCode = 521;

// A refused MKD whose reply was 521 means the directory is already there;
// a failure that read no such reply (a time-out, say) keeps its own error.
void ReportExistingDirectory(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return;
    // The code alone is not enough: lastReplyCode may still be 521 from an earlier MKD when this
    // one timed out. The last error is then the time-out's, the second test fails and the time-out
    // stays.
    if (ControlView(client).lastReplyCode == kDirectoryExistsCode &&
        GetLastError() == ReplyError(kDirectoryExistsCode))
        SetLastError(ERROR_FTP_DIRECTORY_EXISTS);
}

}  // namespace

INT CommandWithArgument(HCLIENT hClient, const char* command, const char* argument) {
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    if (argument == nullptr || argument[0] == '\0') return FailFtpError(ERROR_FTP_PARAMETER);
    return SendCommand(hClient, command, argument);
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpRemoveFileA(HCLIENT hClient, LPCSTR lpszFileName) {
    ClientUse use(hClient);
    return CommandWithArgument(hClient, "DELE", lpszFileName);
}

QNFAPI INT FtpRemoveDirectoryA(HCLIENT hClient, LPCSTR lpszPathName) {
    ClientUse use(hClient);
    return CommandWithArgument(hClient, "RMD", lpszPathName);
}

QNFAPI INT FtpMountStructureA(HCLIENT hClient, LPCSTR lpszParam) {
    ClientUse use(hClient);
    return CommandWithArgument(hClient, "SMNT", lpszParam);
}

QNFAPI INT FtpCreateDirectoryA(HCLIENT hClient, LPCSTR lpszPathName) {
    ClientUse use(hClient);
    INT rc = CommandWithArgument(hClient, "MKD", lpszPathName);
    // Only the last error is made more exact; the result stays FTP_ERROR. It must run before
    // anything else can change the last error it tests.
    if (rc == FTP_ERROR) ReportExistingDirectory(hClient);
    return rc;
}

QNFAPI INT FtpRenameFileA(HCLIENT hClient, LPCSTR lpszOldName, LPCSTR lpszNewName) {
    ClientUse use(hClient);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    // The new name is checked first: a lone RNFR would leave the server
    // waiting for an RNTO.
    if (lpszNewName == nullptr || lpszNewName[0] == '\0' || std::strpbrk(lpszNewName, "\r\n"))
        return FailFtpError(ERROR_FTP_PARAMETER);
    INT rc = CommandWithArgument(hClient, "RNFR", lpszOldName);
    if (rc != kPendingFurtherInformation) return rc;
    return SendCommand(hClient, "RNTO", lpszNewName);
}

QNFAPI INT FtpAllocate(HCLIENT hClient, DWORD dwFileLength, DWORD dwRecSize) {
    ClientUse use(hClient);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    if (dwFileLength == 0) return FailFtpError(ERROR_FTP_PARAMETER);
    char argument[32];
    int length =
        std::snprintf(argument, sizeof argument, "%lu", static_cast<unsigned long>(dwFileLength));
    if (dwRecSize > 0)
        std::snprintf(argument + length, sizeof argument - static_cast<std::size_t>(length),
                      " R %lu", static_cast<unsigned long>(dwRecSize));
    return SendCommand(hClient, "ALLO", argument);
}

// The narrowed argument is a temporary that lives until the narrow function has returned, so its
// text must not be kept beyond that call. Both functions make a ClientUse for the same handle, so
// the uses nest.
QNFAPI INT FtpRemoveFileW(HCLIENT hClient, LPCWSTR lpszFileName) {
    ClientUse use(hClient);
    return FtpRemoveFileA(hClient, NarrowArg(lpszFileName));
}

QNFAPI INT FtpRemoveDirectoryW(HCLIENT hClient, LPCWSTR lpszPathName) {
    ClientUse use(hClient);
    return FtpRemoveDirectoryA(hClient, NarrowArg(lpszPathName));
}

QNFAPI INT FtpMountStructureW(HCLIENT hClient, LPCWSTR lpszParam) {
    ClientUse use(hClient);
    return FtpMountStructureA(hClient, NarrowArg(lpszParam));
}

QNFAPI INT FtpCreateDirectoryW(HCLIENT hClient, LPCWSTR lpszPathName) {
    ClientUse use(hClient);
    return FtpCreateDirectoryA(hClient, NarrowArg(lpszPathName));
}

// Both names are narrowed before the call, and the narrow function does all the checking, the new
// name before the old.
QNFAPI INT FtpRenameFileW(HCLIENT hClient, LPCWSTR lpszOldName, LPCWSTR lpszNewName) {
    ClientUse use(hClient);
    return FtpRenameFileA(hClient, NarrowArg(lpszOldName), NarrowArg(lpszNewName));
}

}  // extern "C"
