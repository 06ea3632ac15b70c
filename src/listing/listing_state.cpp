#include "listing/listing_state.h"

#include <new>

#include "frame/client.h"
#include "frame/errors.h"
#include "frame/release.h"
#include "listing/entry_list.h"

namespace qnf {
namespace {

void ReleaseListing(FtpClient* client) {
    if (client->listingPart == nullptr) return;
    FreeListingEntries(*client->listingPart);
    delete client->listingPart;
    client->listingPart = nullptr;
}

// A new connection starts without entries or a half-assembled line; the
// settings stay.
void ClearListing(FtpClient* client) {
    if (client->listingPart == nullptr) return;
    ListingState& listing = *client->listingPart;
    FreeListingEntries(listing);
    listing.line[0] = '\0';
    listing.lineFillCount = 0;
}

const RecordPartHooks kListingHooks{ReleaseListing, ClearListing};

}  // namespace

ListingState* ListingOf(FtpClient* client) {
    if (client->listingPart == nullptr) {
        client->listingPart = new (std::nothrow) ListingState{};
        if (client->listingPart == nullptr) {
            SetLastError(ERROR_FTP_MEMORY);
            return nullptr;
        }
        AttachRecordPart(client, kListingPart, &kListingHooks);
    }
    return client->listingPart;
}

const ListingState& ListingView(const FtpClient* client) {
    static const ListingState kDefaults{};
    return client->listingPart != nullptr ? *client->listingPart : kDefaults;
}

}  // namespace qnf
