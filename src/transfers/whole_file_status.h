// What FtpGetTransferStatus reports of a file copied over several
// connections: the bytes of all of them, live while the copy runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "qnfcli32.h"
#include "transfers/transfer_state.h"

namespace qnf {

class WholeFileStatus {
  public:
    WholeFileStatus(TransferState& transfer, const std::atomic<std::uint64_t>* copied);
    // The copy is over, with `copied` bytes in all.
    void End(HCLIENT hClient, std::uint64_t copied);

  private:
    TransferState& transfer_;
};

}  // namespace qnf
