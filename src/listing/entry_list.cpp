#include "listing/entry_list.h"

#include <cstdlib>

namespace qnf {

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
