// File length queries for the library's own callers.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// What FtpGetFileLength does: SIZE, or STAT where the server has no SIZE.
// 213 with *bytes set, or FTP_ERROR with the error set.
int QueryFileLength(HCLIENT hClient, const char* name, std::uint64_t* bytes);

}  // namespace qnf
