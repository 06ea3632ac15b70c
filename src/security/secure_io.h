// A channel's bytes once its handshake is done: TLS records in and out, the
// layer the channel moves them through, and how the TLS side ends.
#pragma once

#include "frame/client.h"
#include "net/channel.h"
#include "net/wait.h"

namespace qnf {

// What a channel with TLS moves its bytes through.
extern const ChannelLayer kTlsLayer;

// At least 1 decrypted byte, at most `size` and one record's worth; 0 at the
// end of the data; -1 with the error set.
int SecureRecv(FtpClient& client, int channel, char* buffer, int size);
// Encrypts `data` into records (on a data connection several, as many as one
// send takes) and sends them whole within the time-out; returns the bytes
// taken, or -1 with the error set. A data connection whose send failed once
// fails every later one with ERROR_FTP_WRITE (its stream may end inside a
// record).
int SecureSend(FtpClient& client, int channel, const char* data, int size);

// A wait of the TLS code: a cancel raises FTP_EVENT_CANCEL, an expired limit
// FTP_EVENT_TIMEOUT. True when the socket is ready.
bool WaitForTlsSocket(FtpClient& client, SOCKET s, WaitDirection direction, const WaitRules& rules);

// Sends the close notification and deletes the context. 0 when there was no
// completed handshake to end.
int ShutdownTls(FtpClient& client, int channel);
// The end of an upload: the close notification, then the server's, read
// within the time-out, so that the server knows every byte arrived.
int FinishTlsUpload(FtpClient& client);

}  // namespace qnf
