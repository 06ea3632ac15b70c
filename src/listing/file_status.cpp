#include "listing/file_status.h"

#include <cstddef>
#include <cstring>

#include "frame/wide.h"

namespace qnf {

// Callers lay these records out by offset; keep them fixed.
static_assert(sizeof(FTPFILESTATUS) == 676);
static_assert(offsetof(FTPFILESTATUS, bIsDirectory) == 640);
static_assert(offsetof(FTPFILESTATUS, stFileDate) == 660);
static_assert(sizeof(FTPFILESTATUSW) == 1316);
static_assert(offsetof(FTPFILESTATUSW, szFileOwner) == 1024);
static_assert(offsetof(FTPFILESTATUSW, bIsDirectory) == 1280);
static_assert(offsetof(FTPFILESTATUSW, stFileDate) == 1300);

namespace {

void CopyField(char* out, std::size_t capacity, const char* text) {
    if (text != nullptr) CopyText(out, capacity, text);
}

}  // namespace

void FillFileStatus(const LISTENTRY& entry, FTPFILESTATUS* status) {
    std::memset(status, 0, sizeof(*status));
    CopyField(status->szFileName, sizeof(status->szFileName), entry.lpszName);
    CopyField(status->szFileOwner, sizeof(status->szFileOwner), entry.lpszOwner);
    CopyField(status->szFileGroup, sizeof(status->szFileGroup), entry.lpszGroup);
    status->bIsDirectory = (entry.bIsDirectory || entry.bIsLink) ? 1 : 0;
    status->dwFileSize = entry.dwFileSize;
    status->dwFileLinks = entry.dwFileLinks;
    status->dwFileVersion = entry.dwFileVersion;
    status->dwFilePerms = entry.dwFilePerms;
    status->stFileDate = entry.stFileDate;
}

void WidenFileStatus(const FTPFILESTATUS& status, FTPFILESTATUSW* wide) {
    std::memset(wide, 0, sizeof(*wide));
    Utf8ToUtf16(status.szFileName, wide->szFileName, 512);
    Utf8ToUtf16(status.szFileOwner, wide->szFileOwner, 64);
    Utf8ToUtf16(status.szFileGroup, wide->szFileGroup, 64);
    wide->bIsDirectory = status.bIsDirectory;
    wide->dwFileSize = status.dwFileSize;
    wide->dwFileLinks = status.dwFileLinks;
    wide->dwFileVersion = status.dwFileVersion;
    wide->dwFilePerms = status.dwFilePerms;
    wide->stFileDate = status.stFileDate;
}

}  // namespace qnf
