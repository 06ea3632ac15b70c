#include "listing/listing_parser.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "frame/errors.h"
#include "frame/handles.h"
#include "listing/format_detect.h"
#include "listing/layouts.h"

namespace qnf {
namespace {

struct Layout {
    DWORD format;
    LineVerdict (*readFields)(FieldInput& in);
    std::size_t (*spareBytes)(std::size_t lineLength);  // null: none needed
};

constexpr Layout kLayouts[] = {
    {FTP_DIRECTORY_UNIX, ReadUnixFields, nullptr},
    {FTP_DIRECTORY_MSDOS, ReadMsdosFields, nullptr},
    {FTP_DIRECTORY_VMS, ReadVmsFields, nullptr},
    {FTP_DIRECTORY_STERLING_1, ReadSterlingFields, nullptr},
    {FTP_DIRECTORY_STERLING_2, ReadSterlingFields, SterlingSpareBytes},
    {FTP_DIRECTORY_MLSD, ReadFactsFields, nullptr},
};

const Layout* FindLayout(DWORD format) {
    for (const Layout& layout : kLayouts) {
        if (layout.format == format) return &layout;
    }
    return nullptr;
}

std::string_view FirstToken(const char* line) {
    while (IsSeparator(*line)) ++line;
    const char* end = line;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    return {line, static_cast<std::size_t>(end - line)};
}

// A zeroed entry followed by its copy of the line and `spare` more bytes.
LISTENTRY* NewEntry(const char* line, std::size_t length, std::size_t spare) {
    void* block = std::malloc(offsetof(LISTENTRY, szLine) + length + 1 + spare);
    if (block == nullptr) return nullptr;
    auto* entry = static_cast<LISTENTRY*>(block);
    std::memset(entry, 0, offsetof(LISTENTRY, szLine));
    std::memcpy(entry->szLine, line, length + 1);
    return entry;
}

LISTENTRY* Reject(LISTENTRY* entry) {
    std::free(entry);
    SetLastError(ERROR_FTP_PARSELIST);
    return nullptr;
}

// The listing reader appends the next piece after the kept text; that only
// works for a line that is the client's own line buffer and leaves room.
LISTENTRY* KeepForJoining(FtpClient& client, const char* line, std::size_t length,
                          LISTENTRY* entry) {
    if (line != client.listingLine || length + 1 >= kLineWidth) return Reject(entry);
    std::free(entry);
    client.lineFillCount = static_cast<std::uint32_t>(length);
    return nullptr;
}

}  // namespace

LISTENTRY* ParseListingLine(FtpClient& client, const char* line) {
    if (line == nullptr) {
        SetLastError(ERROR_FTP_PARAMETER);
        return nullptr;
    }
    std::string_view first = FirstToken(line);
    if (first.empty()) return Reject(nullptr);
    std::size_t length = std::strlen(line);

    if (client.nameOnly) {
        LISTENTRY* entry = NewEntry(line, length, 0);
        if (entry == nullptr) {
            SetLastError(ERROR_FTP_MEMORY);
            return nullptr;
        }
        LineCursor cursor(entry->szLine);
        entry->lpszName = cursor.NextToken();
        return entry;
    }

    if (client.directoryFormat == FTP_DIRECTORY_AUTO) {
        client.directoryFormat = DetectDirectoryFormat(client.serverType, first);
    }
    const Layout* layout = FindLayout(client.directoryFormat);
    if (layout == nullptr) return Reject(nullptr);

    std::size_t spare = layout->spareBytes ? layout->spareBytes(length) : 0;
    LISTENTRY* entry = NewEntry(line, length, spare);
    if (entry == nullptr) {
        SetLastError(ERROR_FTP_MEMORY);
        return nullptr;
    }
    LineCursor cursor(entry->szLine);
    FieldInput in{*entry, cursor, client.serverType, client.directoryFormat,
                  spare ? entry->szLine + length + 1 : nullptr};
    switch (layout->readFields(in)) {
        case LineVerdict::kAccepted:
            return entry;
        case LineVerdict::kKeptForJoining:
            return KeepForJoining(client, line, length, entry);
        case LineVerdict::kRejected:
            break;
    }
    return Reject(entry);
}

LISTENTRY* ParseListingLine(HCLIENT hClient, const char* line) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return nullptr;
    return ParseListingLine(*client, line);
}

}  // namespace qnf
