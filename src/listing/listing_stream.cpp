#include "listing/listing_stream.h"

#include <cstdlib>
#include <cstring>

#include "control/features.h"
#include "control/protocol.h"
#include "data/data_connection.h"
#include "data/data_state.h"
#include "data/file_stream.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "listing/client_parsing.h"
#include "listing/entry_list.h"
#include "listing/file_status.h"
#include "listing/listing_state.h"
#include "platform/ascii_case.h"

namespace qnf {
namespace {

constexpr std::uint32_t kLineRoom = kLineWidth - 1;

// A UNIX listing may begin with a block count, which is no entry.
bool IsTotalLine(const ListingState& listing, int serverType, const char* line) {
    return listing.entryHead == nullptr &&
           (serverType == FTP_SERVER_UNKNOWN || serverType == FTP_SERVER_UNIX) &&
           platform::CompareIgnoringCase(line, "total ", 6) == 0;
}

// Reads until a line yields an entry; 0 when the stream fails or ends first.
int ReadUntilEntry(HCLIENT hClient) {
    // One read may bring only a fragment, a rejected line or a dropped one, so success without an
    // entry means read on.
    BOOL found = 0;
    while (!found)
        if (!ReadListingEntry(hClient, &found)) return 0;
    return 1;
}

int FillNext(HCLIENT hClient, LPFTPFILESTATUSEX status) {
    ClientLookup client(hClient);
    if (!client) return 0;
    if (status == nullptr) return FailZero(ERROR_FTP_PARAMETER);
    if (ListingView(client).entryCursor == nullptr) {
        if (client->dataSocket == -1) return FailZero(ERROR_FTP_ENDOFLIST);
        if (!ReadUntilEntry(hClient)) return 0;
        if (!client.Refresh()) return 0;
        // An entry was stored: the part exists.
        client->listingPart->entryCursor = client->listingPart->entryTail;
    }
    ListingState& listing = *client->listingPart;
    FillFileStatus(*listing.entryCursor->entry, status);
    listing.entryCursor = listing.entryCursor->next;
    return 1;
}

}  // namespace

int OpenListing(HCLIENT hClient, const char* path, BOOL nameOnly) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (client->dataSocket != -1) return FailFtpError(ERROR_FTP_DATAOPEN);
    ListingState* listing = ListingOf(client);
    if (listing == nullptr) return FTP_ERROR;
    listing->nameOnly = nameOnly;
    if (client->fileType != FILE_TYPE_ASCII) {
        int code = SendCommand(hClient, "TYPE", "A");
        if (code == FTP_ERROR) return FTP_ERROR;
        if (code != 200) return FailFtpError(ERROR_FTP_FILETYPE);
    }
    // Asked before the data connection: FEAT cannot go out while one is open.
    bool facts = !nameOnly && UseFactListings(hClient, listing->directoryFormat);
    if (!client.Refresh()) return FTP_ERROR;
    int code = StartTransfer(hClient, FTP_FILE_READ,
                             nameOnly ? "NLST"
                             : facts  ? "MLSD"
                                      : "LIST",
                             path);
    if (code == FTP_ERROR) return FTP_ERROR;
    if (code != 125 && code != 150) return FailFtpError(ERROR_FTP_DATAOPEN);
    if (!client.Refresh()) return FTP_ERROR;
    ResetListing(hClient);
    client->dataPart->listing = 1;  // made by the transfer's start
    listing = client->listingPart;
    listing->factsListing = facts ? 1 : 0;
    listing->droppingLongLine = 0;
    return code;
}

int CloseListing(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (client->dataSocket == -1) return 0;
    if (!DataView(client).listing) return FailFtpError(ERROR_FTP_NOFILELIST);
    return CloseFileStream(hClient);
}

int ResetListing(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return 0;
    if (client->listingPart == nullptr) return 1;  // nothing to empty
    // A fragment left from an earlier listing would otherwise be joined to the first line of the
    // next.
    client->listingPart->lineFillCount = 0;
    FreeListingEntries(*client->listingPart);
    return 1;
}

int AppendListingEntry(HCLIENT hClient, LISTENTRY* entry) {
    ClientLookup client(hClient);
    if (!client) return 0;
    if (entry == nullptr) return FailZero(ERROR_FTP_PARAMETER);
    ListingState* listing = ListingOf(client);
    auto* node =
        listing != nullptr ? static_cast<ListNode*>(std::malloc(sizeof(ListNode))) : nullptr;
    if (node == nullptr) {
        std::free(entry);
        return FailZero(ERROR_FTP_MEMORY);
    }
    node->entry = entry;
    node->next = nullptr;
    if (listing->entryTail != nullptr)
        listing->entryTail->next = node;
    else
        listing->entryHead = node;
    listing->entryTail = node;
    return 1;
}

int ReadListingEntry(HCLIENT hClient, BOOL* found) {
    ClientLookup client(hClient);
    if (!client) return 0;
    if (found == nullptr) return FailZero(ERROR_FTP_PARAMETER);
    *found = 0;

    ListingState* listing = ListingOf(client);
    if (listing == nullptr) return 0;
    // The part goes only with the record, which the call's use keeps.
    char* line = listing->line;
    int n = ReadFileStream(hClient, line + listing->lineFillCount,
                           static_cast<int>(kLineRoom - listing->lineFillCount));
    if (n < 1) {
        if (FileStreamAtEnd(hClient) == 1) SetLastError(ERROR_FTP_ENDOFLIST);
        return 0;
    }
    if (!client.Refresh()) return 0;
    listing->lineFillCount += static_cast<std::uint32_t>(n);
    bool complete = line[listing->lineFillCount - 1] == '\n';
    if (listing->droppingLongLine) {
        // The rest of a line too long for the buffer: drop it, keep the next.
        listing->lineFillCount = 0;
        if (complete) listing->droppingLongLine = 0;
        return 1;
    }
    if (!complete) {
        if (listing->lineFillCount == kLineRoom) {
            listing->lineFillCount = 0;
            listing->droppingLongLine = 1;
        }
        return 1;
    }
    line[listing->lineFillCount - 1] = '\0';
    listing->lineFillCount = 0;
    LISTENTRY* entry;
    if (listing->factsListing) {
        // The automatic format stays automatic for the next LIST.
        entry = ParseListingLineAs(*listing, client->serverType, FTP_DIRECTORY_MLSD, line);
    } else {
        if (IsTotalLine(*listing, client->serverType, line)) return 1;
        entry = ParseListingLine(*listing, client->serverType, line);
    }
    if (entry == nullptr) return 1;  // rejected, or kept for joining with the next line
    if (!AppendListingEntry(hClient, entry)) return 0;
    *found = 1;
    if (listing->entryCursor == nullptr) listing->entryCursor = listing->entryTail;
    return 1;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

// ClientUse spans the whole call, so the record lasts even if the client is released during a
// wait.
QNFAPI INT FtpFileListA(HCLIENT hClient, LPCSTR lpszPathName, BOOL bNameOnly) {
    ClientUse use(hClient);
    return OpenListing(hClient, lpszPathName, bNameOnly ? 1 : 0);
}

QNFAPI INT FtpFileListW(HCLIENT hClient, LPCWSTR lpszPathName, BOOL bNameOnly) {
    ClientUse use(hClient);
    // The narrowed path is a named local so that it lasts through the inner call.
    NarrowArg path(lpszPathName);
    return FtpFileListA(hClient, path, bNameOnly);
}

QNFAPI INT FtpOpenDirectoryA(HCLIENT hClient, LPCSTR lpszDirectory) {
    ClientUse use(hClient);
    return OpenListing(hClient, lpszDirectory, 0);
}

QNFAPI INT FtpOpenDirectoryW(HCLIENT hClient, LPCWSTR lpszDirectory) {
    ClientUse use(hClient);
    NarrowArg path(lpszDirectory);
    return FtpOpenDirectoryA(hClient, path);
}

QNFAPI INT FtpCloseDirectory(HCLIENT hClient) {
    ClientUse use(hClient);
    return CloseListing(hClient);
}

QNFAPI BOOL FtpGetFirstFileExA(HCLIENT hClient, LPFTPFILESTATUSEX lpFileStatus) {
    ClientLookup client(hClient);
    if (!client) return 0;
    if (lpFileStatus == nullptr) return FailZero(ERROR_FTP_PARAMETER);
    if (ListingView(client).entryHead == nullptr) {
        if (client->dataSocket == -1) return FailZero(ERROR_FTP_NOFILELIST);
        if (!ReadUntilEntry(hClient)) return 0;
        if (!client.Refresh()) return 0;
    }
    // An entry is stored: the part exists.
    client->listingPart->entryCursor = client->listingPart->entryHead;
    return FillNext(hClient, lpFileStatus);
}

QNFAPI BOOL FtpGetNextFileExA(HCLIENT hClient, LPFTPFILESTATUSEX lpFileStatus) {
    ClientUse use(hClient);
    return FillNext(hClient, lpFileStatus);
}

QNFAPI BOOL FtpGetFirstFileExW(HCLIENT hClient, LPFTPFILESTATUSEXW lpFileStatus) {
    ClientUse use(hClient);
    return ConvertedStatus(hClient, lpFileStatus, &FtpGetFirstFileExA);
}

QNFAPI BOOL FtpGetNextFileExW(HCLIENT hClient, LPFTPFILESTATUSEXW lpFileStatus) {
    ClientUse use(hClient);
    return ConvertedStatus(hClient, lpFileStatus, &FtpGetNextFileExA);
}

QNFAPI BOOL FtpGetFirstFileA(HCLIENT hClient, LPFTPFILESTATUS lpFileStatus) {
    ClientUse use(hClient);
    return ConvertedStatus(hClient, lpFileStatus, &FtpGetFirstFileExA);
}

QNFAPI BOOL FtpGetNextFileA(HCLIENT hClient, LPFTPFILESTATUS lpFileStatus) {
    ClientUse use(hClient);
    return ConvertedStatus(hClient, lpFileStatus, &FtpGetNextFileExA);
}

// Two conversions run in turn: FtpGetFirstFileA fills its structure from the Ex version, and that
// result is then converted to the wide form.
QNFAPI BOOL FtpGetFirstFileW(HCLIENT hClient, LPFTPFILESTATUSW lpFileStatus) {
    ClientUse use(hClient);
    return ConvertedStatus(hClient, lpFileStatus, &FtpGetFirstFileA);
}

QNFAPI BOOL FtpGetNextFileW(HCLIENT hClient, LPFTPFILESTATUSW lpFileStatus) {
    ClientUse use(hClient);
    return ConvertedStatus(hClient, lpFileStatus, &FtpGetNextFileA);
}

QNFAPI INT FtpGetDirectoryFormat(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    return static_cast<INT>(ListingView(client).directoryFormat);
}

// During a LIST the new format is in the state passed to the parser from the next line on. During
// an MLSD listing the lines are still parsed as MLSD and the value is kept for later.
QNFAPI INT FtpSetDirectoryFormat(HCLIENT hClient, INT idFormat) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    ListingState* listing = ListingOf(client);
    if (listing == nullptr) return FTP_ERROR;
    listing->directoryFormat = static_cast<DWORD>(idFormat);
    return 0;
}

QNFAPI INT FtpGetFileMaskA(HCLIENT hClient, LPSTR lpszFileMask, INT cchFileMask) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (lpszFileMask == nullptr || cchFileMask < 1) return FailFtpError(ERROR_FTP_PARAMETER);
    return static_cast<INT>(CopyText(lpszFileMask, static_cast<std::size_t>(cchFileMask),
                                     ListingView(client).fileMask));
}

QNFAPI INT FtpGetFileMaskW(HCLIENT hClient, LPWSTR lpszFileMask, INT cchFileMask) {
    ClientUse use(hClient);
    if (lpszFileMask == nullptr || cchFileMask < 1) {
        if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
        return FailFtpError(ERROR_FTP_PARAMETER);
    }
    char narrow[kMaskWidth];
    if (FtpGetFileMaskA(hClient, narrow, sizeof narrow) == FTP_ERROR) return FTP_ERROR;
    return static_cast<INT>(
        Utf8ToUtf16(narrow, lpszFileMask, static_cast<std::size_t>(cchFileMask)));
}

QNFAPI INT FtpSetFileMaskA(HCLIENT hClient, LPCSTR lpszFileMask) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    ListingState* listing = ListingOf(client);
    if (listing == nullptr) return FTP_ERROR;
    // A null mask clears the stored one.
    CopyText(listing->fileMask, sizeof listing->fileMask, lpszFileMask ? lpszFileMask : "");
    return 0;
}

QNFAPI INT FtpSetFileMaskW(HCLIENT hClient, LPCWSTR lpszFileMask) {
    ClientUse use(hClient);
    NarrowArg mask(lpszFileMask);
    return FtpSetFileMaskA(hClient, mask);
}

}  // extern "C"
