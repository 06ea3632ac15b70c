// Feeds arbitrary bytes to the listing line parser under every directory
// format, server type and name-only setting: once as a single line of any
// length, and once as a listing stream assembled in the listing's line buffer
// the way the listing reader does (so that VMS joining is exercised too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "listing/file_status.h"
#include "listing/list_entry.h"
#include "listing/listing_parser.h"
#include "listing/listing_state.h"

namespace {

constexpr int kFormats = 8;      // AUTO, the six layouts, and one unknown value
constexpr int kServerTypes = 6;  // the five known types and one unknown value

volatile std::size_t sink;

void Consume(const qnf::ParsedLine& parsed) {
    qnf::LISTENTRY* entry = parsed.entry;
    if (entry == nullptr) return;
    if (parsed.error != ERROR_FTP_NONE) __builtin_trap();
    // Touch every text to the end so that the sanitizer sees any stray pointer.
    for (const char* text :
         {entry->lpszName, entry->lpszLinkTarget, entry->lpszOwner, entry->lpszGroup}) {
        if (text != nullptr) sink = sink + std::strlen(text);
    }
    FTPFILESTATUS status;
    FTPFILESTATUSW wide;
    qnf::FillFileStatus(*entry, &status);
    qnf::WidenFileStatus(status, &wide);
    std::free(entry);
}

// Appends the stream piece by piece after the bytes already kept, as the
// listing reader does, and parses each completed line from the line buffer.
void FeedAsListing(qnf::ListingState& listing, int serverType, const char* data, std::size_t size) {
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t room = qnf::kLineWidth - 1 - listing.lineFillCount;
        if (room == 0) {  // the reader gives up on a line longer than its buffer
            listing.lineFillCount = 0;
            continue;
        }
        const void* feed = std::memchr(data + pos, '\n', size - pos);
        std::size_t count = feed ? static_cast<const char*>(feed) - (data + pos) + 1 : size - pos;
        if (count > room) count = room;
        char* at = listing.line + listing.lineFillCount;
        std::memcpy(at, data + pos, count);
        pos += count;
        listing.lineFillCount += static_cast<std::uint32_t>(count);
        if (at[count - 1] != '\n') continue;  // incomplete line
        at[count - 1] = '\0';
        listing.lineFillCount = 0;
        Consume(qnf::ParseLine(listing, serverType, listing.line));
        if (listing.lineFillCount >= qnf::kLineWidth) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static qnf::ListingState listing;
    listing = qnf::ListingState{};
    unsigned control = data[0];
    const DWORD format = control % kFormats;
    const int serverType = static_cast<int>(control / kFormats % kServerTypes);
    listing.directoryFormat = format;
    listing.nameOnly = (control / (kFormats * kServerTypes)) % 2;

    const char* text = reinterpret_cast<const char*>(data + 1);
    std::string line(text, size - 1);
    Consume(qnf::ParseLine(listing, serverType, line.c_str()));

    listing.directoryFormat = format;
    listing.lineFillCount = 0;
    FeedAsListing(listing, serverType, text, size - 1);
    return 0;
}
