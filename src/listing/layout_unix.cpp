// UNIX layout: permissions, links, owner, group, size, month, day, time or year, name.
//   -rwxr-x---  1 alice  staff  10240 Nov  3 09:41 report final.txt
//   lrwxrwxrwx  1 root   11 Jan 15  2001 current -> release-2.1      (one name column)
#include <cstring>

#include "listing/dos_permissions.h"
#include "listing/layouts.h"
#include "listing/listing_date.h"

namespace qnf {
namespace {

// Bits granted by positions 1 to 9 of the permission string, each only for the
// exact lower-case letter; s, t and capitals grant nothing.
constexpr struct {
    char letter;
    DWORD bit;
} kPermissionLetters[9] = {
    {'r', FILE_OWNER_READ}, {'w', FILE_OWNER_WRITE}, {'x', FILE_OWNER_EXECUTE},
    {'r', FILE_GROUP_READ}, {'w', FILE_GROUP_WRITE}, {'x', FILE_GROUP_EXECUTE},
    {'r', FILE_WORLD_READ}, {'w', FILE_WORLD_WRITE}, {'x', FILE_WORLD_EXECUTE},
};

void ReadKindAndPermissions(const char* token, LISTENTRY& entry) {
    if (token[0] == 'd') entry.bIsDirectory = 1;
    if (token[0] == 'l') {
        entry.bIsLink = 1;
        entry.dwFilePerms |= FILE_SYMBOLIC_LINK;
    }
    std::size_t length = std::strlen(token);
    for (std::size_t i = 1; i < 10 && i < length; ++i) {
        if (token[i] == kPermissionLetters[i - 1].letter) {
            entry.dwFilePerms |= kPermissionLetters[i - 1].bit;
        }
    }
}

void SplitLinkTarget(char* name, LISTENTRY& entry) {
    char* arrow = std::strstr(name, " -> ");
    if (arrow == nullptr) {
        entry.bIsDirectory = 1;  // a link of unknown target may lead anywhere
        return;
    }
    *arrow = '\0';
    entry.lpszLinkTarget = arrow + 4;
}

}  // namespace

LineVerdict ReadUnixFields(FieldInput& in) {
    LISTENTRY& entry = in.entry;
    char* permissions = in.cursor.NextToken();
    if (permissions == nullptr) return LineVerdict::kRejected;
    ReadKindAndPermissions(permissions, entry);

    char* links = in.cursor.NextToken();
    char* owner = in.cursor.NextToken();
    char* group = owner ? in.cursor.NextToken() : nullptr;
    char* token = group ? in.cursor.NextToken() : nullptr;
    if (links == nullptr || token == nullptr) return LineVerdict::kRejected;
    entry.dwFileLinks = ToDword(ReadNumber(links));

    int month = MonthFromName(token);
    if (month != 0) {
        // One name column: what looked like the group is the size.
        entry.qwFileSize = ToSize(ReadNumber(group));
        entry.lpszGroup = owner;
        entry.lpszOwner = group + std::strlen(group);  // an empty text
    } else {
        entry.lpszOwner = owner;
        entry.lpszGroup = group;
        entry.qwFileSize = ToSize(ReadNumber(token));
        char* monthToken = in.cursor.NextToken();
        month = monthToken ? MonthFromName(monthToken) : 0;
        if (month == 0) return LineVerdict::kRejected;
    }
    entry.stFileDate.wMonth = static_cast<WORD>(month);

    char* day = in.cursor.NextToken();
    char* timeOrYear = day ? in.cursor.NextToken() : nullptr;
    if (timeOrYear == nullptr) return LineVerdict::kRejected;
    entry.stFileDate.wDay = ToWord(ReadNumber(day));
    ReadTimeOrYear(timeOrYear, entry.stFileDate);
    entry.stFileDate.wDayOfWeek = static_cast<WORD>(
        DayOfWeek(entry.stFileDate.wYear, entry.stFileDate.wMonth, entry.stFileDate.wDay));

    char* name = in.cursor.Rest();
    if (*name == '\0') return LineVerdict::kRejected;
    entry.lpszName = name;
    if (entry.bIsLink) SplitLinkTarget(name, entry);

    ApplyDosPermissions(in.serverType, entry);
    return LineVerdict::kAccepted;
}

}  // namespace qnf
