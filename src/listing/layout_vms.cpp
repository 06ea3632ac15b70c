// VMS layout: name;version, size in blocks, date, time, [group,owner], (protection).
//   BACKUP.DIR;1  3  12-MAR-2002 17:05:33  [STAFF,JONES]  (RWE,RWE,RE,E)
//   LOGIN.COM;3   2   5-JAN-2003 11:20:00
//   A-VERY-LONG-FILE-NAME.TXT;2                     (the fields follow on the next line)
#include <cstring>

#include "listing/layouts.h"
#include "listing/listing_date.h"

namespace qnf {
namespace {

constexpr DWORD kBlockSize = 512;
constexpr DWORD kAllAccess = 0x777;

void ReadNameAndVersion(char* token, LISTENTRY& entry) {
    // The version goes first, since "DIR;1" would not match "DIR". "BACKUP.DIR;1" ends up as the
    // directory "BACKUP" with version 1; a name without a semicolon keeps version 0.
    if (char* semicolon = std::strrchr(token, ';')) {
        *semicolon = '\0';
        entry.dwFileVersion = ToDword(ReadNumber(semicolon + 1));
    }
    char* dot = std::strrchr(token, '.');
    if (dot != nullptr && EqualsNoCase(dot + 1, "DIR")) {
        *dot = '\0';
        entry.bIsDirectory = 1;
    }
    entry.lpszName = token;
}

// day-MON-year; a two-digit year is 1960 to 2059.
bool ReadDate(char* token, SYSTEMTIME& date) {
    char* firstDash = std::strchr(token, '-');
    char* secondDash = firstDash ? std::strchr(firstDash + 1, '-') : nullptr;
    if (secondDash == nullptr) return false;
    // For "12-MAR-2002" the dashes are at 2 and 6, which leaves the three characters "MAR" between
    // them.
    int month = MonthFromName(std::string_view(firstDash + 1, secondDash - firstDash - 1));
    if (month == 0) return false;
    std::int64_t year;
    if (!ReadYear(secondDash + 1, 60, &year)) return false;
    // The number ends at the first dash, so the whole token can be passed. The date is written
    // only once month and year have been accepted.
    date.wDay = ToWord(ReadNumber(token));
    date.wMonth = static_cast<WORD>(month);
    date.wYear = ToWord(year);
    return true;
}

// [group,owner] or [owner].
bool ReadOwnerAndGroup(char* field, LISTENTRY& entry) {
    // The caller has already seen the opening bracket. A blank inside the brackets ends the token
    // before the closing one, so such a field is refused.
    char* inside = field + 1;
    char* close = std::strchr(inside, ']');
    if (close == nullptr) return false;
    *close = '\0';
    if (char* comma = std::strchr(inside, ',')) {
        *comma = '\0';
        entry.lpszGroup = inside;
        entry.lpszOwner = comma + 1;
    } else {
        entry.lpszOwner = inside;
        entry.lpszGroup = close;  // an empty text
    }
    return true;
}

// (system,owner,group,world): R, W and E in the last three segments.
bool ReadProtection(char* field, LISTENTRY& entry) {
    // Indexed by segment; the zero in front makes the system segment grant nothing.
    constexpr DWORD kReadBit[] = {0, FILE_OWNER_READ, FILE_GROUP_READ, FILE_WORLD_READ};
    constexpr DWORD kWriteBit[] = {0, FILE_OWNER_WRITE, FILE_GROUP_WRITE, FILE_WORLD_WRITE};
    constexpr DWORD kExecuteBit[] = {0, FILE_OWNER_EXECUTE, FILE_GROUP_EXECUTE, FILE_WORLD_EXECUTE};
    if (field == nullptr || field[0] != '(') return false;
    DWORD perms = 0;
    int segment = 0;
    for (const char* p = field + 1; *p != '\0' && *p != ')'; ++p) {
        if (*p == ',') {
            ++segment;
            continue;
        }
        // Keeps the index within the four-element tables; letters after a fourth comma are
        // ignored.
        if (segment > 3) continue;
        if (*p == 'R') perms |= kReadBit[segment];
        if (*p == 'W') perms |= kWriteBit[segment];
        if (*p == 'E') perms |= kExecuteBit[segment];
    }
    // At least three segments are required. "(RWE,RWE,RE,E)" gives the owner all three rights, the
    // group read and execute, and the world execute; "(RWE,RWE)" has one comma and fails.
    if (segment < 2) return false;
    entry.dwFilePerms |= perms;
    return true;
}

}  // namespace

LineVerdict ReadVmsFields(FieldInput& in) {
    LISTENTRY& entry = in.entry;
    char* name = in.cursor.NextToken();
    if (name == nullptr) return LineVerdict::kRejected;
    ReadNameAndVersion(name, entry);

    char* blocks = in.cursor.NextToken();
    // The name stands alone, so the caller drops this entry and keeps the raw line for the next
    // piece to be appended.
    if (blocks == nullptr) return LineVerdict::kKeptForJoining;
    // Three blocks become 1536 bytes. ReadNumber stays below 10^15, so the product fits in 64
    // bits.
    entry.qwFileSize = ToSize(ReadNumber(blocks) * kBlockSize);

    char* date = in.cursor.NextToken();
    if (date == nullptr || !ReadDate(date, entry.stFileDate)) return LineVerdict::kRejected;
    char* token = in.cursor.NextToken();
    if (token == nullptr) return LineVerdict::kRejected;
    // The time is optional. When present, its hour and minute are taken and the token after it
    // moves up; otherwise this token is already the owner field.
    if (const char* colon = std::strchr(token, ':')) {
        entry.stFileDate.wHour = ToWord(ReadNumber(token));
        entry.stFileDate.wMinute = ToWord(ReadNumber(colon + 1));
        token = in.cursor.NextToken();
    }
    entry.stFileDate.wDayOfWeek = static_cast<WORD>(
        DayOfWeek(entry.stFileDate.wYear, entry.stFileDate.wMonth, entry.stFileDate.wDay));

    if (token == nullptr) {
        // No owner and no protection: the server shows everything as allowed.
        entry.lpszOwner = entry.lpszGroup = name + std::strlen(name);
        entry.dwFilePerms = kAllAccess;
        return LineVerdict::kAccepted;
    }
    // Any other trailing text is accepted, with owner and group null and no permission bits, as
    // the zeroed entry had them.
    if (token[0] != '[') return LineVerdict::kAccepted;
    if (!ReadOwnerAndGroup(token, entry)) return LineVerdict::kRejected;
    // An owner field must be followed by a protection field; a missing one arrives as null and is
    // refused.
    if (!ReadProtection(in.cursor.NextToken(), entry)) return LineVerdict::kRejected;
    return LineVerdict::kAccepted;
}

}  // namespace qnf
