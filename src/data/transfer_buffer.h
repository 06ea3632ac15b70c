// The client's one transfer buffer between the caller and the data
// connection.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// Makes sure the buffer holds unread received bytes; returns their count (at
// least 1), or -1 with the error set (ERROR_FTP_EOF once the server has
// closed the connection).
int ReceiveData(HCLIENT hClient);

// Sends the buffered bytes; with `wait`, keeps retrying while the socket
// would block. Returns the bytes sent by this call (0 when none were
// buffered), or -1 with the error set.
int SendData(HCLIENT hClient, bool wait);

// Fails a read or write of a canceled transfer: ERROR_FTP_CANCELED and
// FTP_EVENT_CANCEL. Always -1.
int FailCanceled(HCLIENT hClient);

}  // namespace qnf
