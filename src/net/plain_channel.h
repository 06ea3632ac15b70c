// A channel without a layer: the socket calls themselves.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// As ChannelReceive: the control channel waits for its reply bytes first;
// the data channel, which does not block, takes what has arrived.
int PlainReceive(HCLIENT hClient, int channel, char* buffer, int size);

// As ChannelSend.
int PlainSend(HCLIENT hClient, int channel, const char* data, int size);

}  // namespace qnf
