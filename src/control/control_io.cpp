#include "control/control_io.h"

#include "frame/errors.h"
#include "net/channel.h"

namespace qnf {

int SendControlLine(FtpClient& client, const char* line, int length) {
    int taken = ChannelSend(client, kControlChannel, line, length);
    if (taken < 0) return 0;
    return taken == length ? 1 : FailZero(ERROR_FTP_WRITE);
}

int ReceiveControlBytes(FtpClient& client, char* buffer, int size) {
    int n = ChannelReceiveLine(client, kControlChannel, buffer, size);
    return n == 0 ? FailZero(ERROR_FTP_CLOSED) : n;
}

}  // namespace qnf
