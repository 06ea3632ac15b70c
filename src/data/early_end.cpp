// A download ended on purpose before the end of the file: the data
// connection closes, and the server's complaint about it is the normal end.
#include "control/control_state.h"
#include "control/protocol.h"
#include "data/data_state.h"
#include "data/file_stream.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "net/channel.h"
#include "platform/kernel.h"

namespace qnf {

int EndFileStreamEarly(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (client->dataSocket == -1) return FailFtpError(ERROR_FTP_DATACLOSED);
    DataState* data = DataOf(client);
    if (data == nullptr) return FTP_ERROR;
    if (data->dataKind != FTP_FILE_READ) return FailFtpError(ERROR_FTP_WRITEONLY);
    CloseChannel(*client, kDataChannel, ChannelEnding::kQuiet);
    if (client.Gone()) return FTP_ERROR;
    client->blocking = 0;
    client->canceled = 0;
    client->restartPending = 0;
    client->restartOffset = 0;
    data->endOfData = 0;
    data->heldReadError = ERROR_FTP_NONE;
    data->bufferedCount = 0;
    data->transferEndTime = platform::TickCount();

    client->replyPending = 1;
    int result = ReadReply(hClient);
    if (result != FTP_ERROR) return result;
    DWORD error = GetLastError();
    if (!client.Refresh()) return FTP_ERROR;
    int code = ControlView(client).lastReplyCode;
    bool whole = !client->replyPending && !client->outOfStep;
    if (whole && (code == 426 || code == 450 || code == 451)) return code;
    return FailFtpError(error);
}

}  // namespace qnf
