// A channel without a layer: the socket calls themselves.
#pragma once

#include "frame/client.h"
#include "qnfcli32.h"

namespace qnf {

// As ChannelReceive: the control channel waits for its reply bytes first;
// the data channel, which does not block, takes what has arrived.
int PlainReceive(FtpClient& client, int channel, char* buffer, int size);

// As ChannelSend.
int PlainSend(FtpClient& client, int channel, const char* data, int size);

// All of `data` on the channel's socket within the client's time-out (60 s
// when 0), whichever channel: the count, or -1 with ERROR_FTP_TIMEOUT or
// ERROR_FTP_WRITE. What a layer sends its own bytes through (TLS records,
// handshake tokens, the close notification).
int PlainSendAll(FtpClient& client, int channel, const char* data, int size);

}  // namespace qnf
