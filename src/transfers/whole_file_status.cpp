#include "transfers/whole_file_status.h"

#include "data/data_state.h"
#include "frame/handles.h"
#include "platform/kernel.h"

namespace qnf {

WholeFileStatus::WholeFileStatus(TransferState& transfer, const std::atomic<std::uint64_t>* copied)
    : transfer_(transfer) {
    transfer_.whole = {true, copied, 0, platform::TickCount(), 0, 0};
}

void WholeFileStatus::End(HCLIENT hClient, std::uint64_t copied) {
    FtpClient* client = GetClientRecord(hClient);
    transfer_.whole.liveCopied = nullptr;
    transfer_.whole.copied = copied;
    transfer_.whole.endTime = platform::TickCount();
    if (transfer_.whole.endTime == 0) transfer_.whole.endTime = 1;
    if (client != nullptr) transfer_.whole.ownStartTime = DataView(client).transferStartTime;
}

}  // namespace qnf
