// One parsed listing line. The entry and its own copy of the line are a single
// std::malloc block, freed with std::free; the text fields point into szLine,
// which the parser cuts into fields in place.
#pragma once

#include <cstdint>

#include "qnfcli32.h"

namespace qnf {

struct LISTENTRY {
    char* lpszName;
    char* lpszLinkTarget;  // symbolic links only; null otherwise
    char* lpszOwner;       // null when the layout gives none
    char* lpszGroup;       // null when the layout gives none
    BOOL bIsDirectory;
    BOOL bIsLink;              // UNIX layout only
    std::uint64_t qwFileSize;  // bytes
    DWORD dwFileLinks;         // UNIX layout only
    DWORD dwFileVersion;       // VMS layout only
    DWORD dwFilePerms;         // FILE_* bits, or the Sterling flag and status bits
    SYSTEMTIME stFileDate;
    char szLine[];  // the line and, for some layouts, room for built texts
};

}  // namespace qnf
