#include "listing/entry_list.h"

#include <cstdlib>

namespace qnf {

void FreeListingEntries(ListingState& listing) {
    ListNode* node = listing.entryHead;
    while (node != nullptr) {
        ListNode* next = node->next;
        std::free(node->entry);  // an entry and its copy of the line are one block
        std::free(node);
        node = next;
    }
    listing.entryHead = listing.entryTail = listing.entryCursor = nullptr;
}

}  // namespace qnf
