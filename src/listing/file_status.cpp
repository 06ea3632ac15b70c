/*
 * Moves a file's status between the public record forms. An entry first fills the 8-bit record
 * with a 64-bit size; the others are made from a filled 8-bit record, by capping the size to 32
 * bits or by converting the texts to UTF-16. Each step clears its target first, so unused bytes
 * read as zero.
 */
#include "listing/file_status.h"

#include <cstddef>
#include <cstring>

#include "frame/counts.h"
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
// Four bytes more than the 676 of FTPFILESTATUS, just the growth of the size from 32 to 64 bits;
// padding would show up here.
static_assert(sizeof(FTPFILESTATUSEX) == 680);
static_assert(offsetof(FTPFILESTATUSEX, qwFileSize) == 656);
static_assert(sizeof(FTPFILESTATUSEXW) == 1320);
static_assert(offsetof(FTPFILESTATUSEXW, qwFileSize) == 1296);

namespace {

// A missing text leaves the field as the caller's clearing left it, an empty string.
void CopyField(char* out, std::size_t capacity, const char* text) {
    if (text != nullptr) CopyText(out, capacity, text);
}

template <typename Wide, typename Narrow>
void WidenTexts(const Narrow& status, Wide* wide) {
    // Capacities are in UTF-16 units, not bytes: 512 units fill the 1024 bytes before szFileOwner
    // in FTPFILESTATUSW.
    Utf8ToUtf16(status.szFileName, wide->szFileName, 512);
    Utf8ToUtf16(status.szFileOwner, wide->szFileOwner, 64);
    Utf8ToUtf16(status.szFileGroup, wide->szFileGroup, 64);
    wide->bIsDirectory = status.bIsDirectory;
    wide->dwFileLinks = status.dwFileLinks;
    wide->dwFileVersion = status.dwFileVersion;
    wide->dwFilePerms = status.dwFilePerms;
    wide->stFileDate = status.stFileDate;
}

}  // namespace

void FillFileStatus(const LISTENTRY& entry, FTPFILESTATUSEX* status) {
    std::memset(status, 0, sizeof(*status));
    CopyField(status->szFileName, sizeof(status->szFileName), entry.lpszName);
    CopyField(status->szFileOwner, sizeof(status->szFileOwner), entry.lpszOwner);
    CopyField(status->szFileGroup, sizeof(status->szFileGroup), entry.lpszGroup);
    status->bIsDirectory = (entry.bIsDirectory || entry.bIsLink) ? 1 : 0;
    status->qwFileSize = entry.qwFileSize;
    status->dwFileLinks = entry.dwFileLinks;
    status->dwFileVersion = entry.dwFileVersion;
    status->dwFilePerms = entry.dwFilePerms;
    status->stFileDate = entry.stFileDate;
}

void FillFileStatus(const LISTENTRY& entry, FTPFILESTATUS* status) {
    // Going through the 64-bit record keeps the rules for texts, links and size in one place.
    FTPFILESTATUSEX full;
    FillFileStatus(entry, &full);
    NarrowFileStatus(full, status);
}

void NarrowFileStatus(const FTPFILESTATUSEX& status, FTPFILESTATUS* narrow) {
    std::memset(narrow, 0, sizeof(*narrow));
    // Copied by array size, so the terminator and the zeros after the text come along.
    std::memcpy(narrow->szFileName, status.szFileName, sizeof narrow->szFileName);
    std::memcpy(narrow->szFileOwner, status.szFileOwner, sizeof narrow->szFileOwner);
    std::memcpy(narrow->szFileGroup, status.szFileGroup, sizeof narrow->szFileGroup);
    narrow->bIsDirectory = status.bIsDirectory;
    narrow->dwFileSize = SaturateToDword(status.qwFileSize);
    narrow->dwFileLinks = status.dwFileLinks;
    narrow->dwFileVersion = status.dwFileVersion;
    narrow->dwFilePerms = status.dwFilePerms;
    narrow->stFileDate = status.stFileDate;
}

void WidenFileStatus(const FTPFILESTATUS& status, FTPFILESTATUSW* wide) {
    std::memset(wide, 0, sizeof(*wide));
    WidenTexts(status, wide);
    // Set here because the size field differs in name and width between the two record pairs.
    wide->dwFileSize = status.dwFileSize;
}

void WidenFileStatus(const FTPFILESTATUSEX& status, FTPFILESTATUSEXW* wide) {
    std::memset(wide, 0, sizeof(*wide));
    WidenTexts(status, wide);
    wide->qwFileSize = status.qwFileSize;
}

}  // namespace qnf
