// Which reply codes are failures, and the error each one sets.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// ERROR_FTP_NONE for a success (100 to 399 and not listed as a failure).
DWORD ReplyError(int code);

}  // namespace qnf
