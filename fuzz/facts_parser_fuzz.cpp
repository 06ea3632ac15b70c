// Feeds arbitrary bytes to the machine-readable listing reader (MLSD lines
// and MLST entries) and to the reader of their times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "listing/file_status.h"
#include "listing/list_entry.h"
#include "listing/listing_date.h"
#include "listing/listing_parser.h"
#include "listing/listing_state.h"

namespace {

// Volatile, so the compiler must keep the strlen calls whose results are added here, and with them
// the reads of each text.
volatile std::size_t sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qnf::ListingState listing;
    // The static state outlives a call, so it is reset to make each input's result independent of
    // earlier ones.
    listing = qnf::ListingState{};
    listing.directoryFormat = FTP_DIRECTORY_MLSD;
    // The copy adds the terminating zero that the raw input lacks; a zero byte inside the input
    // ends the text early.
    std::string line(reinterpret_cast<const char*>(data), size);

    qnf::LISTENTRY* entry = qnf::ParseLine(listing, FTP_SERVER_UNKNOWN, line.c_str()).entry;
    if (entry != nullptr) {
        for (const char* text :
             {entry->lpszName, entry->lpszLinkTarget, entry->lpszOwner, entry->lpszGroup}) {
            if (text != nullptr) sink = sink + std::strlen(text);
        }
        FTPFILESTATUSEX status;
        FTPFILESTATUSEXW wide;
        qnf::FillFileStatus(*entry, &status);
        qnf::WidenFileStatus(status, &wide);
        std::free(entry);
    }
    // Parsing must leave a preset format alone, whether or not the line gave an entry.
    if (listing.directoryFormat != FTP_DIRECTORY_MLSD) __builtin_trap();

    SYSTEMTIME time{};
    if (qnf::ReadFactTime(line.c_str(), &time) && (time.wMonth < 1 || time.wMonth > 12))
        __builtin_trap();
    return 0;
}
