#include "listing/client_parsing.h"

#include "frame/errors.h"
#include "frame/handles.h"
#include "listing/dos_permissions.h"
#include "listing/listing_parser.h"

namespace qnf {

namespace {

LISTENTRY* Reported(const ParsedLine& parsed) {
    if (parsed.entry == nullptr && parsed.error != ERROR_FTP_NONE) SetLastError(parsed.error);
    return parsed.entry;
}

}  // namespace

LISTENTRY* ParseListingLine(ListingState& listing, int serverType, const char* line) {
    return Reported(ParseLine(listing, serverType, line));
}

LISTENTRY* ParseListingLineAs(ListingState& listing, int serverType, DWORD format,
                              const char* line) {
    return Reported(ParseLineAs(listing, serverType, format, line));
}

LISTENTRY* ParseListingLine(HCLIENT hClient, const char* line) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return nullptr;
    ListingState* listing = ListingOf(client);
    if (listing == nullptr) return nullptr;
    return ParseListingLine(*listing, client->serverType, line);
}

void SetDosPermissions(HCLIENT hClient, LISTENTRY* entry) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr || entry == nullptr) return;
    ApplyDosPermissions(client->serverType, *entry);
}

}  // namespace qnf
