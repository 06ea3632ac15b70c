// Machine-readable listings (MLSD lines and the entry of an MLST reply): facts
// separated by ';', one blank, then the name exactly as the server sent it.
//   type=file;size=13;modify=20261222152837;UNIX.mode=0644;UNIX.owner=1001; normal.txt
// The entries for the listed directory itself and its parent are skipped.
#include <cstring>

#include "listing/layouts.h"
#include "listing/listing_date.h"

namespace qnf {
namespace {

struct Facts {
    int ownerRank = -1;  // the most telling owner fact wins: a name over a number
    int groupRank = -1;
    bool haveMode = false;
    bool haveSize = false;
    const char* perm = nullptr;
};

// Prefix of the symbolic-link types, as "OS.unix=slink:/target" or
// "OS.unix=symlink".
bool ReadLinkType(char* value, LISTENTRY& entry) {
    constexpr std::string_view kUnix = "OS.unix=";
    std::string_view text(value);
    if (text.size() <= kUnix.size() || !EqualsNoCase(text.substr(0, kUnix.size()), kUnix))
        return false;
    std::string_view kind = text.substr(kUnix.size());
    if (EqualsNoCase(kind, "symlink")) {
        entry.bIsLink = 1;
        return true;
    }
    if (kind.size() >= 5 && EqualsNoCase(kind.substr(0, 5), "slink")) {
        entry.bIsLink = 1;
        char* colon = std::strchr(value + kUnix.size(), ':');
        if (colon != nullptr && colon[1] != '\0') entry.lpszLinkTarget = colon + 1;
        return true;
    }
    return false;
}

// False for the entries of the directory itself and its parent.
bool ReadType(char* value, LISTENTRY& entry) {
    if (EqualsNoCase(value, "cdir") || EqualsNoCase(value, "pdir")) return false;
    if (EqualsNoCase(value, "dir")) {
        entry.bIsDirectory = 1;
    } else if (ReadLinkType(value, entry)) {
        entry.dwFilePerms |= FILE_SYMBOLIC_LINK;
    }
    return true;
}

// An octal mode's last three digits as the FILE_* bits, one nibble each.
void ReadMode(const char* value, LISTENTRY& entry) {
    unsigned mode = 0;
    for (const char* p = value; *p >= '0' && *p <= '7'; ++p)
        mode = ((mode << 3) | (*p - '0')) & 0777;
    entry.dwFilePerms |= ((mode >> 6) & 7) << 8 | ((mode >> 3) & 7) << 4 | (mode & 7);
}

// Without a mode, the "perm" fact tells what the user may do, as owner bits.
void ReadPerm(const char* value, LISTENTRY& entry) {
    for (const char* p = value; *p != '\0'; ++p) {
        switch (*p | 0x20) {
            case 'r':
            case 'l':
                entry.dwFilePerms |= FILE_OWNER_READ;
                break;
            case 'a':
            case 'c':
            case 'd':
            case 'f':
            case 'm':
            case 'p':
            case 'w':
                entry.dwFilePerms |= FILE_OWNER_WRITE;
                break;
            case 'e':
                entry.dwFilePerms |= FILE_OWNER_EXECUTE;
                break;
            default:
                break;
        }
    }
}

void Keep(char* value, int rank, int& bestRank, char*& field) {
    if (rank > bestRank && value[0] != '\0') {
        bestRank = rank;
        field = value;
    }
}

// False when the entry is to be skipped.
bool ReadFact(std::string_view name, char* value, LISTENTRY& entry, Facts& facts) {
    if (EqualsNoCase(name, "type")) return ReadType(value, entry);
    if (EqualsNoCase(name, "size")) {
        entry.qwFileSize = ToSize(ReadNumber(value));
        facts.haveSize = true;
    } else if (EqualsNoCase(name, "sizd")) {
        if (!facts.haveSize) entry.qwFileSize = ToSize(ReadNumber(value));
    } else if (EqualsNoCase(name, "modify")) {
        ReadFactTime(value, &entry.stFileDate);
    } else if (EqualsNoCase(name, "unix.mode")) {
        ReadMode(value, entry);
        facts.haveMode = true;
    } else if (EqualsNoCase(name, "perm")) {
        facts.perm = value;
    } else if (EqualsNoCase(name, "unix.ownername")) {
        Keep(value, 2, facts.ownerRank, entry.lpszOwner);
    } else if (EqualsNoCase(name, "unix.owner")) {
        Keep(value, 1, facts.ownerRank, entry.lpszOwner);
    } else if (EqualsNoCase(name, "unix.uid")) {
        Keep(value, 0, facts.ownerRank, entry.lpszOwner);
    } else if (EqualsNoCase(name, "unix.groupname")) {
        Keep(value, 2, facts.groupRank, entry.lpszGroup);
    } else if (EqualsNoCase(name, "unix.group")) {
        Keep(value, 1, facts.groupRank, entry.lpszGroup);
    } else if (EqualsNoCase(name, "unix.gid")) {
        Keep(value, 0, facts.groupRank, entry.lpszGroup);
    }
    return true;
}

}  // namespace

LineVerdict ReadFactsFields(FieldInput& in) {
    LISTENTRY& entry = in.entry;
    char* line = entry.szLine;
    // Fact values hold no blank, so the first one ends the facts.
    char* blank = std::strchr(line, ' ');
    if (blank == nullptr) return LineVerdict::kRejected;
    *blank = '\0';
    char* name = blank + 1;
    std::size_t length = std::strlen(name);
    while (length > 0 && (name[length - 1] == '\r' || name[length - 1] == '\n'))
        name[--length] = '\0';
    if (length == 0) return LineVerdict::kRejected;
    entry.lpszName = name;

    Facts facts;
    for (char* fact = line; *fact != '\0';) {
        char* end = std::strchr(fact, ';');
        if (end != nullptr) *end = '\0';
        char* equals = std::strchr(fact, '=');
        if (equals != nullptr) {
            *equals = '\0';
            if (!ReadFact(fact, equals + 1, entry, facts)) return LineVerdict::kRejected;
        }
        if (end == nullptr) break;
        fact = end + 1;
    }
    if (!facts.haveMode && facts.perm != nullptr) ReadPerm(facts.perm, entry);
    return LineVerdict::kAccepted;
}

}  // namespace qnf
