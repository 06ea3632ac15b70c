#include "listing/entry_list.h"

#include <cstdlib>

#include "frame/release.h"

namespace qnf {
namespace {

void ClearListing(FtpClient* client) {
    FreeListingEntries(client);
    client->listingLine[0] = '\0';
    client->lineFillCount = 0;
}

const RecordPartHooks kListingHooks{FreeListingEntries, ClearListing};

}  // namespace

void AttachListingPart(FtpClient* client) {
    AttachRecordPart(client, kListingPart, &kListingHooks);
}

void FreeListingEntries(FtpClient* client) {
    ListNode* node = client->entryHead;
    while (node != nullptr) {
        ListNode* next = node->next;
        std::free(node->entry);  // an entry and its copy of the line are one block
        std::free(node);
        node = next;
    }
    client->entryHead = client->entryTail = client->entryCursor = nullptr;
}

}  // namespace qnf
