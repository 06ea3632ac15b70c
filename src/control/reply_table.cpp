/*
 * Finds the error for a reply code by searching a table of known failures, then judges a code the
 * table lacks by its range alone.
 */
#include "control/reply_table.h"

namespace qnf {
namespace {

struct ReplyFailure {
    int code;
    DWORD error;
};

// 120 is a failure although it is a preliminary reply: the server is not
// ready yet.
constexpr ReplyFailure kFailures[] = {
    {120, ERROR_FTP_NOTREADY},       {421, ERROR_FTP_NOTAVAIL},
    {425, ERROR_FTP_OPENFAIL},       {426, ERROR_FTP_CANCELED},
    {450, ERROR_FTP_FILEBUSY},       {451, ERROR_FTP_CANCELED},
    {452, ERROR_FTP_NOSPACE},        {500, ERROR_FTP_COMMAND},
    {501, ERROR_FTP_ARGUMENT},       {502, ERROR_FTP_CMDIMP},
    {503, ERROR_FTP_CMDSEQ},         {504, ERROR_FTP_CMDIMP},
    {521, ERROR_FTP_BAD_PROT_LEVEL}, {522, ERROR_FTP_CACHED_TLS_REQUIRED},
    {530, ERROR_FTP_NOLOGIN},        {532, ERROR_FTP_NOACCOUNT},
    {550, ERROR_FTP_ACCESS},         {552, ERROR_FTP_FILEALLOC},
    {553, ERROR_FTP_FILENAME},
};

}  // namespace

DWORD ReplyError(int code) {
    // Listed codes must be tried before the range test, which would turn 421 into
    // ERROR_FTP_UNEXPECTED and lose its own error.
    for (const auto& failure : kFailures)
        if (failure.code == code) return failure.error;
    // An unlisted 431 fails here, while 350 is within the range and counts as success.
    if (code < 100 || code > 399) return ERROR_FTP_UNEXPECTED;
    return ERROR_FTP_NONE;
}

}  // namespace qnf
