// The public records are an ABI: their sizes and field offsets must not move.
// Everything here is checked at compile time; the few runtime cases check
// the bit-set constants as sets.

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "qnfcli32.h"

namespace qnf::test {
namespace {

// Pins one field at compile time. The offset check catches a field that was moved or swapped with
// a neighbour of equal size, and the size check catches a changed type. The names are pasted into
// the message, as in "INITDATA.dwSize offset". The last assertion has no semicolon, so each use
// supplies it.
#define CHECK_FIELD(Record, field, offset, size)                                      \
    static_assert(offsetof(Record, field) == (offset), #Record "." #field " offset"); \
    static_assert(sizeof(Record::field) == (size), #Record "." #field " size")

// ---- Basic types ---------------------------------------------------------
static_assert(sizeof(HCLIENT) == 4 && std::is_signed_v<HCLIENT>);
static_assert(sizeof(DWORD) == 4 && std::is_unsigned_v<DWORD>);
static_assert(sizeof(BOOL) == 4 && std::is_signed_v<BOOL>);
static_assert(sizeof(WORD) == 2 && std::is_unsigned_v<WORD>);
static_assert(sizeof(UINT) == 4 && sizeof(INT) == 4 && sizeof(LONG) == 4);
static_assert(sizeof(DWORD_PTR) == sizeof(void*) && std::is_unsigned_v<DWORD_PTR>);
#ifdef _WIN32
// The system's own types, which the header takes there.
static_assert(std::is_same_v<SOCKET, UINT_PTR>);
static_assert(std::is_same_v<WCHAR, wchar_t> && sizeof(WCHAR) == 2);
#else
static_assert(std::is_same_v<SOCKET, int>);
static_assert(std::is_same_v<WCHAR, char16_t>);
#endif
static_assert(std::is_same_v<HWND, QNFHWND>);
static_assert(INVALID_CLIENT == -1 && FTP_ERROR == -1);

// ---- INITDATA / INITDATAW --------------------------------------------------
static_assert(sizeof(INITDATA) == 160);
// The size member comes first in the record; callers fill it in before the call, and
// FtpInitializeA compares it with the record size.
CHECK_FIELD(INITDATA, dwSize, 0, 4);
CHECK_FIELD(INITDATA, dwVersionMajor, 4, 4);
CHECK_FIELD(INITDATA, dwVersionMinor, 8, 4);
CHECK_FIELD(INITDATA, dwVersionBuild, 12, 4);
CHECK_FIELD(INITDATA, dwOptions, 16, 4);
CHECK_FIELD(INITDATA, dwReserved1, 20, 4);
CHECK_FIELD(INITDATA, dwReserved2, 24, 4);
// Seven 4-byte fields end at 28, and 28 + 132 = 160, so there is no padding.
CHECK_FIELD(INITDATA, szDescription, 28, 132);

static_assert(sizeof(INITDATAW) == 288);
CHECK_FIELD(INITDATAW, dwSize, 0, 4);
CHECK_FIELD(INITDATAW, dwVersionMajor, 4, 4);
CHECK_FIELD(INITDATAW, dwVersionMinor, 8, 4);
CHECK_FIELD(INITDATAW, dwVersionBuild, 12, 4);
CHECK_FIELD(INITDATAW, dwOptions, 16, 4);
CHECK_FIELD(INITDATAW, dwReserved1, 20, 4);
CHECK_FIELD(INITDATAW, dwReserved2, 24, 4);
// The wide text holds 130 characters, not the 132 of the A form: 28 + 260 = 288. Doubling the
// narrow size would give 292 and break the layout.
CHECK_FIELD(INITDATAW, szDescription, 28, 260);

// ---- DLLVERSIONINFO --------------------------------------------------------
static_assert(sizeof(DLLVERSIONINFO) == 20);
CHECK_FIELD(DLLVERSIONINFO, cbSize, 0, 4);
CHECK_FIELD(DLLVERSIONINFO, dwMajorVersion, 4, 4);
CHECK_FIELD(DLLVERSIONINFO, dwMinorVersion, 8, 4);
CHECK_FIELD(DLLVERSIONINFO, dwBuildNumber, 12, 4);
CHECK_FIELD(DLLVERSIONINFO, dwPlatformID, 16, 4);

// ---- SYSTEMTIME ------------------------------------------------------------
static_assert(sizeof(SYSTEMTIME) == 16 && alignof(SYSTEMTIME) == 2);
CHECK_FIELD(SYSTEMTIME, wYear, 0, 2);
CHECK_FIELD(SYSTEMTIME, wMonth, 2, 2);
// wDayOfWeek stands before wDay. Both are 2 bytes wide, so only the offsets would reveal a swap.
CHECK_FIELD(SYSTEMTIME, wDayOfWeek, 4, 2);
CHECK_FIELD(SYSTEMTIME, wDay, 6, 2);
CHECK_FIELD(SYSTEMTIME, wHour, 8, 2);
CHECK_FIELD(SYSTEMTIME, wMinute, 10, 2);
CHECK_FIELD(SYSTEMTIME, wSecond, 12, 2);
CHECK_FIELD(SYSTEMTIME, wMilliseconds, 14, 2);

// ---- FTPFILESTATUS / FTPFILESTATUSW -----------------------------------------
static_assert(sizeof(FTPFILESTATUS) == 676);
// The three texts take 512 + 64 + 64 = 640 bytes, five 4-byte fields bring that to 660, and the
// 16-byte date ends the record at 676 without padding.
CHECK_FIELD(FTPFILESTATUS, szFileName, 0, 512);
CHECK_FIELD(FTPFILESTATUS, szFileOwner, 512, 64);
CHECK_FIELD(FTPFILESTATUS, szFileGroup, 576, 64);
CHECK_FIELD(FTPFILESTATUS, bIsDirectory, 640, 4);
CHECK_FIELD(FTPFILESTATUS, dwFileSize, 644, 4);
CHECK_FIELD(FTPFILESTATUS, dwFileLinks, 648, 4);
CHECK_FIELD(FTPFILESTATUS, dwFileVersion, 652, 4);
CHECK_FIELD(FTPFILESTATUS, dwFilePerms, 656, 4);
CHECK_FIELD(FTPFILESTATUS, stFileDate, 660, 16);

static_assert(sizeof(FTPFILESTATUSW) == 1316);
// Only the texts double: 1024 + 128 + 128 = 1280. The numbers and the date keep their sizes, so
// the date starts at 1300 and the record ends at 1316.
CHECK_FIELD(FTPFILESTATUSW, szFileName, 0, 1024);
CHECK_FIELD(FTPFILESTATUSW, szFileOwner, 1024, 128);
CHECK_FIELD(FTPFILESTATUSW, szFileGroup, 1152, 128);
CHECK_FIELD(FTPFILESTATUSW, bIsDirectory, 1280, 4);
CHECK_FIELD(FTPFILESTATUSW, dwFileSize, 1284, 4);
CHECK_FIELD(FTPFILESTATUSW, dwFileLinks, 1288, 4);
CHECK_FIELD(FTPFILESTATUSW, dwFileVersion, 1292, 4);
CHECK_FIELD(FTPFILESTATUSW, dwFilePerms, 1296, 4);
CHECK_FIELD(FTPFILESTATUSW, stFileDate, 1300, 16);

// ---- FTPTRANSFERSTATUS / FTPTRANSFERSTATUSW -----------------------------------
static_assert(sizeof(FTPTRANSFERSTATUS) == 1044);
CHECK_FIELD(FTPTRANSFERSTATUS, dwBytesTotal, 0, 4);
CHECK_FIELD(FTPTRANSFERSTATUS, dwBytesCopied, 4, 4);
CHECK_FIELD(FTPTRANSFERSTATUS, dwBytesPerSecond, 8, 4);
CHECK_FIELD(FTPTRANSFERSTATUS, dwTimeElapsed, 12, 4);
CHECK_FIELD(FTPTRANSFERSTATUS, dwTimeEstimated, 16, 4);
// Five 4-byte counters end at 20, and two 512-byte names bring the record to 1044.
CHECK_FIELD(FTPTRANSFERSTATUS, szLocalFile, 20, 512);
CHECK_FIELD(FTPTRANSFERSTATUS, szRemoteFile, 532, 512);

static_assert(sizeof(FTPTRANSFERSTATUSW) == 2068);
CHECK_FIELD(FTPTRANSFERSTATUSW, dwBytesTotal, 0, 4);
CHECK_FIELD(FTPTRANSFERSTATUSW, dwBytesCopied, 4, 4);
CHECK_FIELD(FTPTRANSFERSTATUSW, dwBytesPerSecond, 8, 4);
CHECK_FIELD(FTPTRANSFERSTATUSW, dwTimeElapsed, 12, 4);
CHECK_FIELD(FTPTRANSFERSTATUSW, dwTimeEstimated, 16, 4);
CHECK_FIELD(FTPTRANSFERSTATUSW, szLocalFile, 20, 1024);
// The second name starts at 20 + 1024 = 1044, which happens to equal the size of the whole A
// record.
CHECK_FIELD(FTPTRANSFERSTATUSW, szRemoteFile, 1044, 1024);

// ---- The 64-bit records ------------------------------------------------------
static_assert(sizeof(FTPFILESTATUSEX) == 680);
CHECK_FIELD(FTPFILESTATUSEX, bIsDirectory, 640, 4);
CHECK_FIELD(FTPFILESTATUSEX, dwFilePerms, 652, 4);
// The 8-byte size sits at 656, a multiple of 8, so it needs no padding before it. This is why the
// permissions are at 652 here and not at 656 as in FTPFILESTATUS. The date then ends at 680, also
// a multiple of 8, so no padding follows either.
CHECK_FIELD(FTPFILESTATUSEX, qwFileSize, 656, 8);
CHECK_FIELD(FTPFILESTATUSEX, stFileDate, 664, 16);
static_assert(sizeof(FTPFILESTATUSEXW) == 1320);
CHECK_FIELD(FTPFILESTATUSEXW, bIsDirectory, 1280, 4);
// The same arrangement with wide texts: 1296 is a multiple of 8, and the date at 1304 ends the
// record at 1320.
CHECK_FIELD(FTPFILESTATUSEXW, qwFileSize, 1296, 8);
CHECK_FIELD(FTPFILESTATUSEXW, stFileDate, 1304, 16);
static_assert(sizeof(FTPTRANSFERSTATUSEX) == 1056);
// With the three 8-byte counters in front, each is aligned by itself. They end at 24, two 4-byte
// times end at 32, and the names follow: 32 + 2 * 512 = 1056.
CHECK_FIELD(FTPTRANSFERSTATUSEX, qwBytesTotal, 0, 8);
CHECK_FIELD(FTPTRANSFERSTATUSEX, qwBytesCopied, 8, 8);
CHECK_FIELD(FTPTRANSFERSTATUSEX, qwBytesPerSecond, 16, 8);
CHECK_FIELD(FTPTRANSFERSTATUSEX, dwTimeElapsed, 24, 4);
CHECK_FIELD(FTPTRANSFERSTATUSEX, dwTimeEstimated, 28, 4);
CHECK_FIELD(FTPTRANSFERSTATUSEX, szLocalFile, 32, 512);
CHECK_FIELD(FTPTRANSFERSTATUSEX, szRemoteFile, 544, 512);
static_assert(sizeof(FTPTRANSFERSTATUSEXW) == 2080);
CHECK_FIELD(FTPTRANSFERSTATUSEXW, szLocalFile, 32, 1024);
// 32 + 1024 = 1056 for the second name, and another 1024 gives the 2080 of the whole record.
CHECK_FIELD(FTPTRANSFERSTATUSEXW, szRemoteFile, 1056, 1024);

// ---- SECURITYINFO / SECURITYINFOW: two pointers at the end ------------------
constexpr std::size_t kPtr = sizeof(void*);
// Eight 4-byte fields and two 16-byte dates fill the first 64 bytes on every platform; only the
// two pointers vary with its width. Since a pointer has the same size whatever it points to, sizes
// cannot tell the A record from the W record, so the text type is passed in and compared as well.
#define CHECK_SECURITYINFO(Record, Text)                                   \
    static_assert(sizeof(Record) == 64 + 2 * kPtr);                        \
    CHECK_FIELD(Record, dwSize, 0, 4);                                     \
    CHECK_FIELD(Record, dwProtocol, 4, 4);                                 \
    CHECK_FIELD(Record, dwCipher, 8, 4);                                   \
    CHECK_FIELD(Record, dwCipherStrength, 12, 4);                          \
    CHECK_FIELD(Record, dwHash, 16, 4);                                    \
    CHECK_FIELD(Record, dwHashStrength, 20, 4);                            \
    CHECK_FIELD(Record, dwKeyExchange, 24, 4);                             \
    CHECK_FIELD(Record, dwCertStatus, 28, 4);                              \
    CHECK_FIELD(Record, stCertIssued, 32, 16);                             \
    CHECK_FIELD(Record, stCertExpires, 48, 16);                            \
    CHECK_FIELD(Record, lpszCertIssuer, 64, kPtr);                         \
    CHECK_FIELD(Record, lpszCertSubject, 64 + kPtr, kPtr);                 \
    static_assert(std::is_same_v<decltype(Record::lpszCertIssuer), Text>); \
    static_assert(std::is_same_v<decltype(Record::lpszCertSubject), Text>)
CHECK_SECURITYINFO(SECURITYINFO, LPCSTR);
CHECK_SECURITYINFO(SECURITYINFOW, LPCWSTR);
// Written as an implication: where pointers have 8 bytes the record must have 80, and elsewhere
// the check passes and the macro's formula alone applies, giving 72 for 4-byte pointers.
static_assert(sizeof(void*) != 8 || sizeof(SECURITYINFO) == 80);

// ---- FTPMIRRORACTION / FTPMIRROROPTIONS: pointers in the middle --------------
static_assert(sizeof(FTPMIRRORACTION) == 528 && sizeof(FTPMIRRORACTIONW) == 1040);
CHECK_FIELD(FTPMIRRORACTION, dwAction, 0, 4);
CHECK_FIELD(FTPMIRRORACTION, dwVerify, 4, 4);
CHECK_FIELD(FTPMIRRORACTION, qwFileSize, 8, 8);
CHECK_FIELD(FTPMIRRORACTION, szPath, 16, 512);
CHECK_FIELD(FTPMIRRORACTIONW, szPath, 16, 1024);
#define CHECK_MIRROROPTIONS(Record, Text)                      \
    static_assert(sizeof(Record) == (kPtr == 8 ? 80 : 64));    \
    CHECK_FIELD(Record, dwSize, 0, 4);                         \
    CHECK_FIELD(Record, dwConnections, 20, 4);                 \
    CHECK_FIELD(Record, lpszInclude, 24, kPtr);                \
    CHECK_FIELD(Record, lpszExclude, 24 + kPtr, kPtr);         \
    CHECK_FIELD(Record, lpfnAction, 24 + 2 * kPtr, kPtr);      \
    CHECK_FIELD(Record, dwParam, 24 + 3 * kPtr, kPtr);         \
    CHECK_FIELD(Record, dwFilesCopied, 24 + 4 * kPtr, 4);      \
    CHECK_FIELD(Record, dwFilesNotVerified, 36 + 4 * kPtr, 4); \
    CHECK_FIELD(Record, qwBytesCopied, 40 + 4 * kPtr, 8);      \
    static_assert(std::is_same_v<decltype(Record::lpszInclude), Text>)
CHECK_MIRROROPTIONS(FTPMIRROROPTIONS, LPCSTR);
CHECK_MIRROROPTIONS(FTPMIRROROPTIONSW, LPCWSTR);

// ---- Constants other code relies on -----------------------------------------
static_assert(FTP_EVENT_CANCEL == 0x800 && FTP_EVENT_COMMAND == 0x80);
static_assert(FTP_OPTION_SECURE == 0x1000 && FTP_OPTION_SECURE_AUTH == 0x2000);
static_assert(FTP_OPTION_SECURE_UNVERIFIED == 0x8000);
// The default covers exactly TLS 1.2 and 1.3; adding an older protocol to it fails here.
static_assert(FTP_SECURITY_DEFAULT == (FTP_SECURITY_TLS12 | FTP_SECURITY_TLS13));
static_assert(IPPORT_FTP == 21 && IPPORT_FTPS == 990);
static_assert(FTP_REPLY_READY == 220 && FTP_REPLY_SSL_ENABLED == 234);
static_assert(FTP_PROXY_OTHER == 255 && FTP_FILE_UNIQUE == 3);
// This is the top bit of a DWORD, hence the unsigned literal.
static_assert(FTP_STERLING_STATUS_OTHER == 0x80000000u);
static_assert(ERROR_FTP_HANDLE == 25705 && ERROR_FTP_SECURE_CERTIFICATE == 25794);

// ---- Each W form is its A form with every text type widened -----------------
template <typename T>
struct Widen {
    using type = T;
};
template <>
struct Widen<LPCSTR> {
    using type = LPCWSTR;
};
template <>
struct Widen<LPSTR> {
    using type = LPWSTR;
};
template <>
struct Widen<LPINITDATA> {
    using type = LPINITDATAW;
};
template <>
struct Widen<LPFTPFILESTATUS> {
    using type = LPFTPFILESTATUSW;
};
template <>
struct Widen<LPFTPTRANSFERSTATUS> {
    using type = LPFTPTRANSFERSTATUSW;
};
template <>
struct Widen<LPSECURITYINFO> {
    using type = LPSECURITYINFOW;
};
template <>
struct Widen<LPFTPMIRROROPTIONS> {
    using type = LPFTPMIRROROPTIONSW;
};
// Declared but not defined, so using it with anything other than a function type does not compile.
template <typename F>
struct WideForm;
// Splits a signature and widens each parameter but not the return type: INT(DWORD, LPSTR, INT) of
// FtpGetErrorStringA becomes INT(DWORD, LPWSTR, INT), which must be the type of
// FtpGetErrorStringW.
template <typename R, typename... Args>
struct WideForm<R(Args...)> {
    using type = R(typename Widen<Args>::type...);
};

// The unsuffixed macro must name the A form (UNICODE is not defined here).
#define CHECK_PAIR(name)                                                                        \
    static_assert(std::is_same_v<WideForm<decltype(name##A)>::type, decltype(name##W)>, #name); \
    static_assert(std::is_same_v<decltype(&name), decltype(&name##A)>, #name)

CHECK_PAIR(FtpInitialize);
CHECK_PAIR(FtpGetErrorString);
CHECK_PAIR(FtpConnect);
CHECK_PAIR(FtpConnectEx);
CHECK_PAIR(FtpProxyConnect);
CHECK_PAIR(FtpProxyConnectEx);
CHECK_PAIR(FtpCommand);
CHECK_PAIR(FtpGetResultString);
CHECK_PAIR(FtpUsername);
CHECK_PAIR(FtpPassword);
CHECK_PAIR(FtpAccount);
CHECK_PAIR(FtpLogin);
CHECK_PAIR(FtpChangeDirectory);
CHECK_PAIR(FtpGetDirectory);
CHECK_PAIR(FtpCreateDirectory);
CHECK_PAIR(FtpRemoveDirectory);
CHECK_PAIR(FtpRemoveFile);
CHECK_PAIR(FtpRenameFile);
CHECK_PAIR(FtpMountStructure);
CHECK_PAIR(FtpGetStatus);
CHECK_PAIR(FtpGetSystemInfo);
CHECK_PAIR(FtpOpenFile);
CHECK_PAIR(FtpGetFile);
CHECK_PAIR(FtpPutFile);
CHECK_PAIR(FtpGetTransferStatus);
CHECK_PAIR(FtpGetMultipleFiles);
CHECK_PAIR(FtpPutMultipleFiles);
CHECK_PAIR(FtpOpenDirectory);
CHECK_PAIR(FtpFileList);
CHECK_PAIR(FtpGetFirstFile);
CHECK_PAIR(FtpGetNextFile);
CHECK_PAIR(FtpGetFileMask);
CHECK_PAIR(FtpSetFileMask);
CHECK_PAIR(FtpGetFileStatus);
CHECK_PAIR(FtpGetFileLength);
CHECK_PAIR(FtpGetSecurityInformation);
CHECK_PAIR(FtpEnableTrace);
CHECK_PAIR(FtpGetFileHash);
CHECK_PAIR(FtpSetFileTime);
CHECK_PAIR(FtpMirrorDirectory);

// The callback takes no text, so one type serves both the A and the W callers.
static_assert(std::is_same_v<FTPEVENTPROC, void (*)(HCLIENT, UINT, DWORD, DWORD_PTR)>);

// The order matters: the index of each event is its expected bit number. FTP_EVENT_COMMAND at
// index 7 must be 0x80, and FTP_EVENT_CANCEL at index 11 must be 0x800.
constexpr DWORD kEvents[] = {
    FTP_EVENT_CONNECT,  FTP_EVENT_DISCONNECT, FTP_EVENT_OPENDATA, FTP_EVENT_CLOSEDATA,
    FTP_EVENT_READDATA, FTP_EVENT_WRITEDATA,  FTP_EVENT_TIMEOUT,  FTP_EVENT_COMMAND,
    FTP_EVENT_PROGRESS, FTP_EVENT_GETFILE,    FTP_EVENT_PUTFILE,  FTP_EVENT_CANCEL,
};

TEST(PublicHeader, EventCodesAreTheTwelveLowBitsInSlotOrder) {
    for (unsigned slot = 0; slot < std::size(kEvents); ++slot) {
        EXPECT_EQ(kEvents[slot], 1u << slot) << "slot " << slot;
    }
    EXPECT_EQ(std::size(kEvents), 12u);
}

TEST(PublicHeader, OptionBitsAreDistinctAndLeaveTheHighBitsFree) {
    const DWORD options[] = {FTP_OPTION_NOSIZE,          FTP_OPTION_NOSTAT,
                             FTP_OPTION_SECURE_AUTH_TLS, FTP_OPTION_SECURE_AUTH_SSL,
                             FTP_OPTION_SECURE,          FTP_OPTION_SECURE_AUTH,
                             FTP_OPTION_SECURE_DATA,     FTP_OPTION_SECURE_UNVERIFIED};
    // Starting from FTP_OPTION_NONE, not from a literal 0, means that any option bit set in it
    // would be reported as used twice.
    DWORD seen = FTP_OPTION_NONE;
    for (DWORD bit : options) {
        // Subtracting 1 flips the lowest set bit and all below it, so the AND leaves only the
        // higher bits: 0x1000 & 0x0FFF is 0, but 0x3000 & 0x2FFF is 0x2000.
        EXPECT_EQ(bit & (bit - 1), 0u) << std::hex << bit << " is not a single bit";
        EXPECT_EQ(seen & bit, 0u) << std::hex << bit << " is used twice";
        seen |= bit;
    }
    // The library keeps bits of its own above the caller's options.
    EXPECT_EQ(seen & 0xFFFF0000u, 0u);
}

TEST(PublicHeader, PermissionAndSterlingBitsDoNotOverlap) {
    const DWORD perms[] = {FILE_OWNER_READ,   FILE_OWNER_WRITE, FILE_OWNER_EXECUTE,
                           FILE_GROUP_READ,   FILE_GROUP_WRITE, FILE_GROUP_EXECUTE,
                           FILE_WORLD_READ,   FILE_WORLD_WRITE, FILE_WORLD_EXECUTE,
                           FILE_SYMBOLIC_LINK};
    DWORD all = 0;
    for (DWORD bit : perms) {
        EXPECT_EQ(all & bit, 0u) << std::hex << bit;
        all |= bit;
    }
    // The nine read, write and execute bits fill three hex digits with 7 each, and the symbolic
    // link flag adds 0x1000. The loop has ruled out overlaps, so a changed bit shows up in this
    // sum.
    EXPECT_EQ(all, 0x1777u);
    // Sterling flag letters A..Z take the low 26 bits; the protocol bits sit above.
    const DWORD sterling = FTP_STERLING_STATUS_TCP | FTP_STERLING_STATUS_FTP |
                           FTP_STERLING_STATUS_BSC | FTP_STERLING_STATUS_ASC |
                           FTP_STERLING_STATUS_FTS | FTP_STERLING_STATUS_OTHER;
    // (1u << 26) - 1 is 0x03FFFFFF, the room for the 26 letters. Its complement 0xFC000000 has six
    // bits, one for each of the six constants above, so a constant that reached into the letters
    // or repeated another's bit would change the result.
    EXPECT_EQ(sterling, ~((1u << 26) - 1));
}

}  // namespace
}  // namespace qnf::test
