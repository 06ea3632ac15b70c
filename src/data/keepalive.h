// NOOPs on the control connection while a data transfer runs, so that
// address translators do not forget the idle control connection, and their
// replies read back before the transfer's final reply. Off (nothing sent,
// nothing changed) unless the client has a keepalive interval.
#pragma once

#include "net/wait.h"
#include "qnfcli32.h"

namespace qnf {

// A transfer's data connection is open from now on: the interval starts.
void ArmKeepAlive(HCLIENT hClient);

// Sends a NOOP when the interval has passed since the last command. 1, or 0
// with the error of the send (the control connection failed).
int KeepControlAlive(HCLIENT hClient);

// ChannelWait on the data channel, with a NOOP whenever the interval passes
// during the wait; the whole wait is still bounded by the time-out.
WaitResult WaitForDataKeepingAlive(HCLIENT hClient, WaitDirection direction);

// The transfer's final reply, with the replies of the NOOPs sent during it
// read before or after it, whichever way the server ordered them; the final
// reply stays the last reply. Its code, or FTP_ERROR as ReadReply.
int ReadFinalReply(HCLIENT hClient);

// Forgets the NOOPs still unanswered (the connection was reset or rebuilt).
void ForgetKeepAlive(HCLIENT hClient);

}  // namespace qnf
