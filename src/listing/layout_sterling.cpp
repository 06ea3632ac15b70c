// Sterling layouts: flag word, two owner words, group, size, month, day, time or year, name.
//   -ART------TCP B MAILBOX1 ACCT7 20480 Mar 10 16:12 PAYROLL.DAT    (1: flags and protocol)
//   -ART------ 1 MAILBOX1 ACCT7 20480 Mar 10 2002 PAYROLL.DAT        (2: flags only)
#include <cstring>
#include <string_view>

#include "listing/layouts.h"
#include "listing/listing_date.h"

namespace qnf {
namespace {

constexpr std::size_t kFlagLetters = 10;

constexpr struct {
    std::string_view name;
    DWORD bit;
} kProtocols[] = {
    {"TCP", FTP_STERLING_STATUS_TCP}, {"FTP", FTP_STERLING_STATUS_FTP},
    {"BSC", FTP_STERLING_STATUS_BSC}, {"ASC", FTP_STERLING_STATUS_ASC},
    {"FTS", FTP_STERLING_STATUS_FTS},
};

// The exact length tells the two layouts apart: 10 flag positions, or 13 with a protocol attached.
// A letter sets the bit of its place in the alphabet wherever it stands in the word, so
// "-ART------" sets bits 0, 17 and 19. A word that fails halfway may leave bits in perms; the
// caller then rejects the whole line.
bool ReadFlagWord(const char* token, DWORD format, DWORD& perms) {
    std::size_t length = std::strlen(token);
    if (length != (format == FTP_DIRECTORY_STERLING_1 ? 13u : 10u)) return false;
    for (std::size_t i = 0; i < kFlagLetters; ++i) {
        char c = ToUpperAscii(token[i]);
        if (c == '-') continue;
        if (c < 'A' || c > 'Z') return false;
        perms |= DWORD{1} << (c - 'A');
    }
    if (format == FTP_DIRECTORY_STERLING_1) {
        std::string_view protocol(token + kFlagLetters, 3);
        // A protocol that matches no row of the table does not reject the line; it is recorded as
        // OTHER.
        DWORD bit = FTP_STERLING_STATUS_OTHER;
        for (const auto& known : kProtocols) {
            if (EqualsNoCase(protocol, known.name)) bit = known.bit;
        }
        perms |= bit;
    }
    return true;
}

// "first second" over the two tokens, in place: the second word only moves
// towards the first.
char* JoinOwnerWords(char* first, char* second) {
    std::size_t firstLength = std::strlen(first);
    std::size_t secondLength = std::strlen(second);
    first[firstLength] = ' ';
    // With one blank between the words the text stays where it is, with more it shifts left over
    // itself, hence memmove; the extra byte carries the terminator along.
    std::memmove(first + firstLength + 1, second, secondLength + 1);
    return first;
}

}  // namespace

std::size_t SterlingSpareBytes(std::size_t lineLength) {
    return lineLength + 2;  // "#" and a group token no longer than the line
}

LineVerdict ReadSterlingFields(FieldInput& in) {
    LISTENTRY& entry = in.entry;
    const bool second = in.format == FTP_DIRECTORY_STERLING_2;
    char* flags = in.cursor.NextToken();
    if (flags == nullptr || !ReadFlagWord(flags, in.format, entry.dwFilePerms)) {
        return LineVerdict::kRejected;
    }

    char* firstWord = in.cursor.NextToken();
    // Each step runs only if the one before it gave a token, or for the month a known name, so the
    // single test of timeOrYear covers the whole chain.
    char* secondWord = firstWord ? in.cursor.NextToken() : nullptr;
    char* group = secondWord ? in.cursor.NextToken() : nullptr;
    char* size = group ? in.cursor.NextToken() : nullptr;
    char* monthToken = size ? in.cursor.NextToken() : nullptr;
    int month = monthToken ? MonthFromName(monthToken) : 0;
    char* day = month ? in.cursor.NextToken() : nullptr;
    char* timeOrYear = day ? in.cursor.NextToken() : nullptr;
    if (timeOrYear == nullptr) return LineVerdict::kRejected;

    // This has to come before the join, which turns the first word "1" into "1 MAILBOX1".
    if (second && std::strcmp(firstWord, "1") == 0) entry.dwFilePerms |= FTP_STERLING_STATUS_FTP;
    entry.lpszOwner = JoinOwnerWords(firstWord, secondWord);
    if (second) {
        if (in.spare == nullptr) return LineVerdict::kRejected;
        // With single blanks the byte before the group is the owner's terminator, so "#ACCT7" is
        // built in the spare room and not in the line.
        in.spare[0] = '#';
        std::strcpy(in.spare + 1, group);
        group = in.spare;
    }
    entry.lpszGroup = group;
    entry.qwFileSize = ToSize(ReadNumber(size));
    entry.stFileDate.wMonth = static_cast<WORD>(month);
    entry.stFileDate.wDay = ToWord(ReadNumber(day));
    // The month must be in place by now, because a time such as 16:12 takes its year from it; the
    // weekday below then needs year, month and day.
    ReadTimeOrYear(timeOrYear, entry.stFileDate);
    entry.stFileDate.wDayOfWeek = static_cast<WORD>(
        DayOfWeek(entry.stFileDate.wYear, entry.stFileDate.wMonth, entry.stFileDate.wDay));

    char* name = in.cursor.Rest();
    if (*name == '\0') return LineVerdict::kRejected;
    entry.lpszName = name;
    return LineVerdict::kAccepted;
}

}  // namespace qnf
