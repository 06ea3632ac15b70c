// One remote file's status (STAT, parsed like a listing line) and length
// (SIZE, or the status when the server has no SIZE).
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "control/protocol.h"
#include "event_delivery/suppress_events.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "listing/entry_list.h"
#include "listing/file_query.h"
#include "listing/file_status.h"
#include "listing/listing_parser.h"

namespace qnf {
namespace {

// Links are followed this deep; a loop of links fails instead of recursing.
constexpr int kMaxLinkDepth = 8;

using EntryPtr = std::unique_ptr<LISTENTRY, decltype(&std::free)>;

const char* BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr && slash[1] != '\0' ? slash + 1 : path;
}

// Parses one status line as a listing line would be, without leaving a
// detected format or the name-only setting behind in the client.
EntryPtr ParseStatusLine(HCLIENT hClient, const std::string& line) {
    FtpClient* client = GetClientRecord(hClient);
    DWORD format = client->directoryFormat;
    BOOL nameOnly = client->nameOnly;
    std::uint32_t fill = client->lineFillCount;
    client->directoryFormat = FTP_DIRECTORY_AUTO;
    client->nameOnly = 0;
    EntryPtr entry(ParseListingLine(hClient, line.c_str()), &std::free);
    client->directoryFormat = format;
    client->nameOnly = nameOnly;
    client->lineFillCount = fill;
    return entry;
}

// The entry of the asked-for file among the lines of a STAT reply. Some
// servers list more than the named file (a link to it first, say), so a
// line naming the file wins; otherwise the first line that parses.
EntryPtr FindStatusEntry(HCLIENT hClient, const char* text, const char* name) {
    const char* line = std::strchr(text, '\n');
    if (line == nullptr) {
        SetLastError(ERROR_FTP_PARSELIST);
        return EntryPtr(nullptr, &std::free);
    }
    EntryPtr first(nullptr, &std::free);
    bool unix = GetClientRecord(hClient)->serverType == FTP_SERVER_UNIX;
    for (++line; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        std::string current(line, end ? static_cast<std::size_t>(end - line) : std::strlen(line));
        line = end ? end + 1 : line + current.size();
        while (!current.empty() && current[0] == ' ') current.erase(0, 1);  // the reply's indent
        if (current.empty() || (unix && strncasecmp(current.c_str(), "total ", 6) == 0)) continue;
        EntryPtr entry = ParseStatusLine(hClient, current);
        if (!entry) continue;
        if (entry->lpszName != nullptr && std::strcmp(entry->lpszName, BaseName(name)) == 0)
            return entry;
        if (!first) first = std::move(entry);
    }
    if (!first) SetLastError(ERROR_FTP_PARSELIST);
    return first;
}

BOOL GetFileStatus(HCLIENT hClient, const char* name, LPFTPFILESTATUS status, int depth) {
    if (name == nullptr || name[0] == '\0') return Fail(ERROR_FTP_PARAMETER);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (client->options & FTP_OPTION_NOSTAT) return Fail(ERROR_FTP_NOTSUPPORTED);
    if (std::strpbrk(name, "?*") != nullptr) return Fail(ERROR_FTP_NOTSUPPORTED);
    if (status == nullptr) return Fail(ERROR_FTP_PARAMETER);
    if (client->dataSocket != -1) return Fail(ERROR_FTP_DATAOPEN);
    if (depth > kMaxLinkDepth) return Fail(ERROR_FTP_ACCESS);
    AttachListingPart(client);  // the parser may keep half of a joined line

    int code = FTP_ERROR;
    const char* reply = nullptr;
    if (!WithEventsSuppressed(hClient, [&] { code = SendCommand(hClient, "STAT", name, &reply); }))
        return 0;
    if (code == FTP_ERROR) return 0;

    std::string text = reply;
    EntryPtr entry = FindStatusEntry(hClient, text.c_str(), name);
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

// The length in a 213 reply: after the first ';' when there is one.
DWORD LengthFromReply(const char* text) {
    const char* semicolon = std::strchr(text, ';');
    return static_cast<DWORD>(std::strtoul(semicolon ? semicolon + 1 : text, nullptr, 10));
}

}  // namespace

int QueryFileLength(HCLIENT hClient, const char* lpszFileName, DWORD* lpdwBytes) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (lpdwBytes == nullptr) return FailWithError(ERROR_FTP_PARAMETER);
    *lpdwBytes = 0;
    if (!(client->options & FTP_OPTION_NOSIZE)) {
        const char* reply = nullptr;
        int code = SendCommand(hClient, "SIZE", lpszFileName, &reply);
        client = GetClientRecord(hClient);
        if (client == nullptr) return FTP_ERROR;
        if (code == 213) {
            *lpdwBytes = LengthFromReply(reply);
            return 213;
        }
        client->options |= FTP_OPTION_NOSIZE;
    }
    FTPFILESTATUS status;
    if (!FtpGetFileStatusA(hClient, lpszFileName, &status)) return FTP_ERROR;
    *lpdwBytes = status.dwFileSize;
    return 213;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI BOOL FtpGetFileStatusA(HCLIENT hClient, LPCSTR lpszFileName, LPFTPFILESTATUS lpFileStatus) {
    return GetFileStatus(hClient, lpszFileName, lpFileStatus, 0);
}

QNFAPI BOOL FtpGetFileStatusW(HCLIENT hClient, LPCWSTR lpszFileName,
                              LPFTPFILESTATUSW lpFileStatus) {
    NarrowArg name(lpszFileName);
    FTPFILESTATUS narrow;
    BOOL result = FtpGetFileStatusA(hClient, name, lpFileStatus ? &narrow : nullptr);
    if (result) WidenFileStatus(narrow, lpFileStatus);
    return result;
}

QNFAPI INT FtpGetFileLengthA(HCLIENT hClient, LPCSTR lpszFileName, LPDWORD lpdwBytes) {
    return QueryFileLength(hClient, lpszFileName, lpdwBytes);
}

QNFAPI INT FtpGetFileLengthW(HCLIENT hClient, LPCWSTR lpszFileName, LPDWORD lpdwBytes) {
    NarrowArg name(lpszFileName);
    return FtpGetFileLengthA(hClient, name, lpdwBytes);
}

}  // extern "C"
