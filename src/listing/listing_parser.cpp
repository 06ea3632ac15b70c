#include "listing/listing_parser.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "listing/format_detect.h"
#include "listing/layouts.h"

namespace qnf {
namespace {

struct Layout {
    DWORD format;
    LineVerdict (*readFields)(FieldInput& in);
    std::size_t (*spareBytes)(std::size_t lineLength);  // null: none needed
};

// Both Sterling formats share one reader, which tells them apart by the format it is given; only
// the second needs spare room.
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
    // The readers rely on this: fields a layout does not set stay null or 0, and permission bits
    // are added with OR. The spare bytes are left uninitialised.
    std::memset(entry, 0, offsetof(LISTENTRY, szLine));
    std::memcpy(entry->szLine, line, length + 1);
    return entry;
}

ParsedLine Reject(LISTENTRY* entry) {
    // Freeing null does nothing, so this also serves rejections made before an entry exists.
    std::free(entry);
    return {nullptr, ERROR_FTP_PARSELIST};
}

// The listing reader appends the next piece after the kept text; that only
// works for a line that is the listing's own line buffer and leaves room.
ParsedLine KeepForJoining(ListingState& listing, const char* line, std::size_t length,
                          LISTENTRY* entry) {
    // At most 1022 characters can be kept: with the terminator that is 1023 of the 1024 bytes,
    // leaving room for at least one more.
    if (line != listing.line || length + 1 >= kLineWidth) return Reject(entry);
    std::free(entry);
    listing.lineFillCount = static_cast<std::uint32_t>(length);
    return {nullptr, ERROR_FTP_NONE};
}

// `format`: the line's own directory format, or FTP_DIRECTORY_AUTO for the
// listing's (recognised from the line while it is automatic).
ParsedLine Parse(ListingState& listing, int serverType, const char* line, DWORD format) {
    if (line == nullptr) return {nullptr, ERROR_FTP_PARAMETER};
    std::string_view first = FirstToken(line);
    if (first.empty()) return Reject(nullptr);
    std::size_t length = std::strlen(line);

    if (listing.nameOnly) {
        LISTENTRY* entry = NewEntry(line, length, 0);
        if (entry == nullptr) return {nullptr, ERROR_FTP_MEMORY};
        LineCursor cursor(entry->szLine);
        entry->lpszName = cursor.NextToken();
        return {entry, ERROR_FTP_NONE};
    }

    if (format == FTP_DIRECTORY_AUTO) {
        if (listing.directoryFormat == FTP_DIRECTORY_AUTO)
            listing.directoryFormat = DetectDirectoryFormat(serverType, first);
        format = listing.directoryFormat;
    }
    const Layout* layout = FindLayout(format);
    if (layout == nullptr) return Reject(nullptr);

    std::size_t spare = layout->spareBytes ? layout->spareBytes(length) : 0;
    LISTENTRY* entry = NewEntry(line, length, spare);
    if (entry == nullptr) return {nullptr, ERROR_FTP_MEMORY};
    LineCursor cursor(entry->szLine);
    FieldInput in{*entry, cursor, serverType, format, spare ? entry->szLine + length + 1 : nullptr};
    switch (layout->readFields(in)) {
        case LineVerdict::kAccepted:
            return {entry, ERROR_FTP_NONE};
        case LineVerdict::kKeptForJoining:
            return KeepForJoining(listing, line, length, entry);
        case LineVerdict::kRejected:
            break;
    }
    return Reject(entry);
}

}  // namespace

ParsedLine ParseLine(ListingState& listing, int serverType, const char* line) {
    return Parse(listing, serverType, line, FTP_DIRECTORY_AUTO);
}

ParsedLine ParseLineAs(ListingState& listing, int serverType, DWORD format, const char* line) {
    return Parse(listing, serverType, line, format);
}

}  // namespace qnf
