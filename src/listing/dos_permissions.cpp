/*
 * Fills in permission bits for an entry that has none, starting from read for all and widening by
 * kind: the directory flag is tested first, and the name's extension counts only for other
 * entries.
 */
#include "listing/dos_permissions.h"

#include <cstring>
#include <string_view>

#include "listing/line_text.h"

namespace qnf {
namespace {

constexpr DWORD kReadAll = FILE_OWNER_READ | FILE_GROUP_READ | FILE_WORLD_READ;
constexpr DWORD kWriteAll = FILE_OWNER_WRITE | FILE_GROUP_WRITE | FILE_WORLD_WRITE;
constexpr DWORD kExecuteAll = FILE_OWNER_EXECUTE | FILE_GROUP_EXECUTE | FILE_WORLD_EXECUTE;

constexpr std::string_view kProgramExtensions[] = {"BAT", "CMD", "COM", "EXE", "PIF"};

bool IsProgramName(const char* name) {
    // The last dot decides: SETUP.OLD.EXE is a program, RUN.EXE.TXT is not.
    const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
    if (dot == nullptr) return false;
    for (std::string_view extension : kProgramExtensions) {
        if (EqualsNoCase(dot + 1, extension)) return true;
    }
    return false;
}

}  // namespace

void ApplyDosPermissions(int serverType, LISTENTRY& entry) {
    if (serverType != FTP_SERVER_MSDOS && serverType != FTP_SERVER_WINDOWS) return;
    // After one call the bits are nonzero, so a second call changes nothing.
    if (entry.dwFilePerms != 0) return;
    entry.dwFilePerms = kReadAll;
    if (entry.bIsDirectory) {
        entry.dwFilePerms |= kWriteAll;
    } else if (IsProgramName(entry.lpszName)) {
        entry.dwFilePerms |= kExecuteAll;
    }
}

}  // namespace qnf
