#include "listing/format_detect.h"

#include "listing/line_text.h"

namespace qnf {
namespace {

// Each recogniser answers with its format, or FTP_DIRECTORY_AUTO for "not mine".
using Recogniser = DWORD (*)(int serverType, std::string_view token);

// 03-14-03  04:12PM  <DIR>  Old Reports           (MS-DOS and Windows servers)
// BACKUP.DIR;1  3  12-MAR-2002 17:05:33  [STAFF,JONES]  (RWE,RWE,RE,E)   (VMS)
DWORD ByServerType(int serverType, std::string_view token) {
    switch (serverType) {
        case FTP_SERVER_MSDOS:
        case FTP_SERVER_WINDOWS:
            return IsAsciiDigit(token[0]) ? FTP_DIRECTORY_MSDOS : FTP_DIRECTORY_AUTO;
        case FTP_SERVER_VMS:
            return token.find_first_of(".;") != std::string_view::npos ? FTP_DIRECTORY_VMS
                                                                       : FTP_DIRECTORY_AUTO;
        default:
            return FTP_DIRECTORY_AUTO;  // UNIX servers are left to the UNIX test
    }
}

// -rwxr-x---  1 alice  staff  10240 Nov  3 09:41 report final.txt
DWORD UnixPermissions(int, std::string_view token) {
    constexpr std::string_view kPattern = "?rwxrwxrwx";
    if (token.size() != 10) return FTP_DIRECTORY_AUTO;
    if (!IsAsciiLetter(token[0]) && token[0] != '-') return FTP_DIRECTORY_AUTO;
    for (std::size_t i = 1; i < 10; ++i) {
        if (i % 3 == 0) continue;  // execute positions also carry s, t and the like
        if (token[i] != '-' && token[i] != kPattern[i]) return FTP_DIRECTORY_AUTO;
    }
    return FTP_DIRECTORY_UNIX;
}

// -ART------TCP B MAILBOX1 ACCT7 20480 Mar 10 16:12 PAYROLL.DAT    (Sterling 1)
// -ART------ 1 MAILBOX1 ACCT7 20480 Mar 10 2002 PAYROLL.DAT        (Sterling 2)
DWORD SterlingFlags(int, std::string_view token) {
    if (token.size() != 13 && token.size() != 10) return FTP_DIRECTORY_AUTO;
    for (std::size_t i = 0; i < 10; ++i) {
        if (!IsAsciiLetter(token[i]) && token[i] != '-') return FTP_DIRECTORY_AUTO;
    }
    return token.size() == 13 ? FTP_DIRECTORY_STERLING_1 : FTP_DIRECTORY_STERLING_2;
}

// Tried in order; the first that claims the token decides.
constexpr Recogniser kRecognisers[] = {ByServerType, UnixPermissions, SterlingFlags};

}  // namespace

DWORD DetectDirectoryFormat(int serverType, std::string_view firstToken) {
    if (firstToken.empty()) return FTP_DIRECTORY_AUTO;
    for (Recogniser recognise : kRecognisers) {
        DWORD format = recognise(serverType, firstToken);
        if (format != FTP_DIRECTORY_AUTO) return format;
    }
    return FTP_DIRECTORY_AUTO;
}

}  // namespace qnf
