#include "control/control_io.h"

#include "frame/errors.h"
#include "net/channel.h"

namespace qnf {

int SendControlLine(HCLIENT hClient, const char* line, int length) {
    int taken = ChannelSend(hClient, kControlChannel, line, length);
    if (taken < 0) return 0;
    return taken == length ? 1 : FailZero(ERROR_FTP_WRITE);
}

int ReceiveControlBytes(HCLIENT hClient, char* buffer, int size) {
    int n = ChannelReceiveLine(hClient, kControlChannel, buffer, size);
    return n == 0 ? FailZero(ERROR_FTP_CLOSED) : n;
}

}  // namespace qnf
