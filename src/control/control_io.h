// Bytes on the control connection: one command line out, reply bytes in,
// through the control channel.
#pragma once

#include "frame/client.h"

namespace qnf {

// Sends the whole line. Returns 1, or 0 with the error set.
int SendControlLine(FtpClient& client, const char* line, int length);

// Receives at most `size` bytes of the pending reply, never a byte beyond the
// next LF, so that whatever follows the reply is left for the next read.
// Returns the count; 0 with ERROR_FTP_CLOSED when the server closed the
// connection; -1 with the error set on any other failure.
int ReceiveControlBytes(FtpClient& client, char* buffer, int size);

}  // namespace qnf
