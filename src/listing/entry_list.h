// The list of parsed listing entries a client keeps.
#pragma once

#include "listing/listing_state.h"

namespace qnf {

// Frees every entry and its node, and empties the list and its cursor.
void FreeListingEntries(ListingState& listing);

}  // namespace qnf
