#include "file_status_text.h"

#include <cstdio>

namespace qnftp {

std::string PermissionText(const FTPFILESTATUSEX& status) {
    std::string text = "----------";
    if (status.dwFilePerms & FILE_SYMBOLIC_LINK) {
        text[0] = 'l';
    } else if (status.bIsDirectory) {
        text[0] = 'd';
    }
    static constexpr struct {
        DWORD bit;
        int at;
        char letter;
    } kBits[] = {
        {FILE_OWNER_READ, 1, 'r'}, {FILE_OWNER_WRITE, 2, 'w'}, {FILE_OWNER_EXECUTE, 3, 'x'},
        {FILE_GROUP_READ, 4, 'r'}, {FILE_GROUP_WRITE, 5, 'w'}, {FILE_GROUP_EXECUTE, 6, 'x'},
        {FILE_WORLD_READ, 7, 'r'}, {FILE_WORLD_WRITE, 8, 'w'}, {FILE_WORLD_EXECUTE, 9, 'x'},
    };
    for (const auto& bit : kBits) {
        if (status.dwFilePerms & bit.bit) text[bit.at] = bit.letter;
    }
    return text;
}

std::string DateText(const SYSTEMTIME& date, bool exact) {
    if (date.wYear == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", date.wYear, date.wMonth, date.wDay,
                  date.wHour, date.wMinute);
    std::string shown = text;
    if (exact || date.wSecond != 0) {
        std::snprintf(text, sizeof text, ":%02u", date.wSecond);
        shown += text;
    }
    return shown;
}

std::string KindText(const FTPFILESTATUSEX& status) {
    if (status.dwFilePerms & FILE_SYMBOLIC_LINK) return "symbolic link";
    return status.bIsDirectory ? "directory" : "file";
}

}  // namespace qnftp
