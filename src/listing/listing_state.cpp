/*
 * Ties the listing state to the life of its client record, through one hook that releases it and
 * one that clears it.
 */
#include "listing/listing_state.h"

#include "frame/client.h"
#include "frame/release.h"
#include "listing/entry_list.h"

namespace qnf {
namespace {

void ReleaseListing(FtpClient* client) {
    // The entries go first, as their list is reached through the part that is dropped next.
    if (client->listingPart != nullptr) FreeListingEntries(*client->listingPart);
    DropPart(client, &FtpClient::listingPart);
}

// A new connection starts without entries or a half-assembled line; the
// settings stay.
void ClearListing(FtpClient* client) {
    if (client->listingPart == nullptr) return;
    ListingState& listing = *client->listingPart;
    FreeListingEntries(listing);
    // Text and count are reset together, so the next piece starts at the front.
    listing.line[0] = '\0';
    listing.lineFillCount = 0;
}

const RecordPartHooks kListingHooks{ReleaseListing, ClearListing};

}  // namespace

ListingState* ListingOf(FtpClient* client) {
    return MakePart(client, &FtpClient::listingPart, kListingPart, &kListingHooks);
}

const ListingState& ListingView(const FtpClient* client) {
    return ViewPart(client, &FtpClient::listingPart);
}

}  // namespace qnf
