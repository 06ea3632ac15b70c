// The client's one transfer buffer between the caller and the data
// connection.
#pragma once

#include <cstdint>

#include "qnfcli32.h"

namespace qnf {

// Makes sure the buffer holds unread received bytes; returns their count (at
// least 1), or -1 with the error set (ERROR_FTP_EOF once the server has
// closed the connection).
int ReceiveData(HCLIENT hClient);
// The same with nothing buffered, but the bytes go straight to `to` (at most
// `size`), not through the buffer.
int ReceiveDataInto(HCLIENT hClient, char* to, std::uint32_t size);

// Sends the buffered bytes; with `wait`, keeps retrying while the socket
// would block. Returns the bytes sent by this call (0 when none were
// buffered), or -1 with the error set.
int SendData(HCLIENT hClient, bool wait);
// With nothing buffered: sends `count` bytes straight from `from`, waiting as
// SendData does. The count sent, or -1 with the error set when nothing went
// out or the transfer was canceled; *went: the bytes that went out either
// way (the rest are the caller's).
int SendDataFrom(HCLIENT hClient, const char* from, std::uint32_t count, std::uint32_t* went);

// Fails a read or write of a canceled transfer: ERROR_FTP_CANCELED and
// FTP_EVENT_CANCEL. Always -1.
int FailCanceled(HCLIENT hClient);

}  // namespace qnf
