// How ls and stat show the fields of a file's status.
#pragma once

#include <qnfcli32.h>

#include <string>

namespace qnftp {

// "drwxr-xr-x"; the first letter is l for a symbolic link, d for a directory.
std::string PermissionText(const FTPFILESTATUSEX& status);
// "2024-05-01 12:30", or "-" when the server gave no date. Seconds are shown when the
// server gave them: always for `exact` times (MLSD, MLST), else when they are not 0.
std::string DateText(const SYSTEMTIME& date, bool exact);
// "file", "directory" or "symbolic link".
std::string KindText(const FTPFILESTATUSEX& status);

}  // namespace qnftp
