// One remote file's status (STAT, parsed like a listing line) and length
// (SIZE, or the status when the server has no SIZE).

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "control/features.h"
#include "control/protocol.h"
#include "control/secure_session.h"
#include "event_delivery/suppress_events.h"
#include "frame/counts.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "listing/client_parsing.h"
#include "listing/file_query.h"
#include "listing/file_status.h"
#include "listing/listing_date.h"
#include "listing/listing_state.h"
#include "platform/ascii_case.h"

namespace qnf {
namespace {

// Links are followed this deep; a loop of links fails instead of recursing.
constexpr int kMaxLinkDepth = 8;

using EntryPtr = std::unique_ptr<LISTENTRY, decltype(&std::free)>;

// The part after the last slash, compared with the names in a reply. /pub/a.txt gives a.txt; a
// path ending in a slash, like /pub/, comes back whole rather than as an empty name.
const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr && slash[1] != '\0' ? slash + 1 : path;
}

// Parses one status line as a listing line would be, on a listing state of
// its own: no detected format or joined line is left behind in the client's.
EntryPtr ParseStatusLine(int serverType, const std::string& line, DWORD lineFormat) {
    ListingState scratch{};
    // A preset format tells the parser which layout to read; FTP_DIRECTORY_AUTO leaves it to be
    // worked out from this line alone, as the scratch state remembers nothing.
    scratch.directoryFormat = lineFormat;
    // The entry and the line its texts point into are one malloc block, so the texts die with the
    // entry.
    return EntryPtr(ParseListingLine(scratch, serverType, line.c_str()), &std::free);
}

// The entry of the asked-for file among the lines of a STAT reply. Some
// servers list more than the named file (a link to it first, say), so a
// line naming the file wins; otherwise the first line that parses. A reply
// that lists nothing between its first and last lines (vsftpd's answer for a
// missing file) is the server knowing no such file.
EntryPtr FindStatusEntry(int serverType, const char* text, const char* name, DWORD format) {
    const char* line = std::strchr(text, '\n');
    if (line == nullptr) {
        SetLastError(ERROR_FTP_PARSELIST);
        return EntryPtr(nullptr, &std::free);
    }
    EntryPtr first(nullptr, &std::free);
    bool unix = serverType == FTP_SERVER_UNIX;
    bool listed = false;
    for (++line; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        std::string current(line, end ? static_cast<std::size_t>(end - line) : std::strlen(line));
        line = end ? end + 1 : line + current.size();
        while (!current.empty() && current[0] == ' ') current.erase(0, 1);  // the reply's indent
        if (end != nullptr && !current.empty()) listed = true;
        if (current.empty() ||
            (unix && platform::CompareIgnoringCase(current.c_str(), "total ", 6) == 0))
            continue;
        EntryPtr entry = ParseStatusLine(serverType, current, format);
        if (!entry) continue;
        if (entry->lpszName != nullptr && std::strcmp(entry->lpszName, BaseName(name)) == 0)
            return entry;
        if (!first) first = std::move(entry);
    }
    if (!first) SetLastError(listed ? ERROR_FTP_PARSELIST : ERROR_FTP_ACCESS);
    return first;
}

BOOL GetFileStatus(HCLIENT hClient, const char* name, LPFTPFILESTATUSEX status, int depth) {
    if (name == nullptr || name[0] == '\0') return FailZero(ERROR_FTP_PARAMETER);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (client->options & FTP_OPTION_NOSTAT) return FailZero(ERROR_FTP_NOTSUPPORTED);
    if (std::strpbrk(name, "?*") != nullptr) return FailZero(ERROR_FTP_NOTSUPPORTED);
    if (status == nullptr) return FailZero(ERROR_FTP_PARAMETER);
    if (client->dataSocket != -1) return FailZero(ERROR_FTP_DATAOPEN);
    if (depth > kMaxLinkDepth) return FailZero(ERROR_FTP_ACCESS);

    // A server that lists facts is asked for them: exact sizes and times.
    bool facts = UseFactListings(hClient, ListingView(client).directoryFormat);
    if ((client = GetClientRecord(hClient)) == nullptr) return 0;
    // Some servers that require protected data refuse MLST (521) until PROT P.
    if (facts && !RequestDataProtection(hClient)) return 0;
    int code = FTP_ERROR;
    const char* reply = nullptr;
    if (!WithEventsSuppressed(
            hClient, [&] { code = SendCommand(hClient, facts ? "MLST" : "STAT", name, &reply); }))
        return 0;
    if (code == FTP_ERROR) return 0;

    std::string text = reply;
    if ((client = GetClientRecord(hClient)) == nullptr) return 0;
    EntryPtr entry = FindStatusEntry(client->serverType, text.c_str(), name,
                                     facts ? FTP_DIRECTORY_MLSD : FTP_DIRECTORY_AUTO);
    if (!entry) return 0;
    std::memset(status, 0, sizeof *status);
    if (entry->bIsLink && entry->lpszLinkTarget != nullptr && entry->lpszLinkTarget[0] != '\0') {
        std::string target = entry->lpszLinkTarget;
        // A relative target is relative to the link's own directory.
        const char* slash = std::strrchr(name, '/');
        if (target[0] != '/' && slash != nullptr)
            target = std::string(name, static_cast<std::size_t>(slash - name) + 1) + target;
        entry.reset();
        BOOL result = GetFileStatus(hClient, target.c_str(), status, depth + 1);
        if (result) CopyText(status->szFileName, sizeof status->szFileName, name);
        return result;
    }
    FillFileStatus(*entry, status);
    CopyText(status->szFileName, sizeof status->szFileName, name);
    status->bIsDirectory = entry->bIsDirectory ? 1 : 0;
    return 1;
}

// The length in a 213 reply: after the first ';' when there is one. Digits
// beyond what 64 bits hold saturate.
std::uint64_t LengthFromReply(const char* text) {
    // Reading stops at the first character that is no digit, and text with no digits gives 0.
    const char* semicolon = std::strchr(text, ';');
    const char* p = semicolon ? semicolon + 1 : text;
    while (*p == ' ') ++p;
    std::uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        unsigned digit = static_cast<unsigned>(*p - '0');
        // Tested before multiplying, so the sum cannot wrap. With value 1844674407370955161, a
        // digit 5 just fits and gives UINT64_MAX; a digit 6 makes the limit 1844674407370955160,
        // so the result saturates.
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

int QueryFileLength(HCLIENT hClient, const char* lpszFileName, std::uint64_t* lpqwBytes) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (lpqwBytes == nullptr) return FailFtpError(ERROR_FTP_PARAMETER);
    *lpqwBytes = 0;
    // SIZE could not go out now; that says nothing about the server's SIZE.
    if (client->dataSocket != -1) return FailFtpError(ERROR_FTP_DATAOPEN);
    if (!(client->options & FTP_OPTION_NOSIZE)) {
        const char* reply = nullptr;
        int code = SendCommand(hClient, "SIZE", lpszFileName, &reply);
        client = GetClientRecord(hClient);
        if (client == nullptr) return FTP_ERROR;
        if (code == 213) {
            *lpqwBytes = LengthFromReply(reply);
            return 213;
        }
        client->options |= FTP_OPTION_NOSIZE;
    }
    FTPFILESTATUSEX status;
    if (!FtpGetFileStatusExA(hClient, lpszFileName, &status)) return FTP_ERROR;
    *lpqwBytes = status.qwFileSize;
    return 213;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI BOOL FtpGetFileStatusExA(HCLIENT hClient, LPCSTR lpszFileName,
                                LPFTPFILESTATUSEX lpFileStatus) {
    ClientUse use(hClient);
    return GetFileStatus(hClient, lpszFileName, lpFileStatus, 0);
}

QNFAPI BOOL FtpGetFileStatusExW(HCLIENT hClient, LPCWSTR lpszFileName,
                                LPFTPFILESTATUSEXW lpFileStatus) {
    ClientUse use(hClient);
    NarrowArg name(lpszFileName);
    FTPFILESTATUSEX narrow;
    // A null record is handed on as null, so the narrow form reports it in its usual order of
    // checks.
    BOOL result = FtpGetFileStatusExA(hClient, name, lpFileStatus ? &narrow : nullptr);
    // Converted only on success, as a failed call may leave the local record unfilled.
    if (result) WidenFileStatus(narrow, lpFileStatus);
    return result;
}

QNFAPI BOOL FtpGetFileStatusA(HCLIENT hClient, LPCSTR lpszFileName, LPFTPFILESTATUS lpFileStatus) {
    ClientUse use(hClient);
    FTPFILESTATUSEX full;
    BOOL result = FtpGetFileStatusExA(hClient, lpszFileName, lpFileStatus ? &full : nullptr);
    if (result) NarrowFileStatus(full, lpFileStatus);
    return result;
}

QNFAPI BOOL FtpGetFileStatusW(HCLIENT hClient, LPCWSTR lpszFileName,
                              LPFTPFILESTATUSW lpFileStatus) {
    ClientUse use(hClient);
    NarrowArg name(lpszFileName);
    FTPFILESTATUS narrow;
    BOOL result = FtpGetFileStatusA(hClient, name, lpFileStatus ? &narrow : nullptr);
    if (result) WidenFileStatus(narrow, lpFileStatus);
    return result;
}

QNFAPI INT FtpGetFileLengthExA(HCLIENT hClient, LPCSTR lpszFileName, uint64_t* lpqwBytes) {
    ClientUse use(hClient);
    return QueryFileLength(hClient, lpszFileName, lpqwBytes);
}

QNFAPI INT FtpGetFileLengthExW(HCLIENT hClient, LPCWSTR lpszFileName, uint64_t* lpqwBytes) {
    ClientUse use(hClient);
    NarrowArg name(lpszFileName);
    return FtpGetFileLengthExA(hClient, name, lpqwBytes);
}

QNFAPI INT FtpGetFileTimeA(HCLIENT hClient, LPCSTR lpszFileName, LPSYSTEMTIME lpFileTime) {
    ClientUse use(hClient);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    if (lpszFileName == nullptr || lpszFileName[0] == '\0' || lpFileTime == nullptr)
        return FailFtpError(ERROR_FTP_PARAMETER);
    const char* reply = nullptr;
    int code = SendCommand(hClient, "MDTM", lpszFileName, &reply);
    if (code == FTP_ERROR) return FTP_ERROR;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (code != 213 || !ReadFactTime(reply, lpFileTime)) return FailFtpError(ERROR_FTP_UNEXPECTED);
    return 213;
}

QNFAPI INT FtpGetFileTimeW(HCLIENT hClient, LPCWSTR lpszFileName, LPSYSTEMTIME lpFileTime) {
    ClientUse use(hClient);
    NarrowArg name(lpszFileName);
    return FtpGetFileTimeA(hClient, name, lpFileTime);
}

QNFAPI INT FtpGetFileLengthA(HCLIENT hClient, LPCSTR lpszFileName, LPDWORD lpdwBytes) {
    ClientUse use(hClient);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    if (lpdwBytes == nullptr) return FailFtpError(ERROR_FTP_PARAMETER);
    std::uint64_t length = 0;
    int result = FtpGetFileLengthExA(hClient, lpszFileName, &length);
    *lpdwBytes = SaturateToDword(length);
    return result;
}

QNFAPI INT FtpGetFileLengthW(HCLIENT hClient, LPCWSTR lpszFileName, LPDWORD lpdwBytes) {
    ClientUse use(hClient);
    NarrowArg name(lpszFileName);
    return FtpGetFileLengthA(hClient, name, lpdwBytes);
}

}  // extern "C"
