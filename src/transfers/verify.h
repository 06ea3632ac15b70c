// Verified whole-file transfers: the local digest of the bytes as they pass,
// compared with the server's digest of the remote file once the transfer
// has ended.
#pragma once

#include <cstddef>

#include "platform/local_digest.h"
#include "qnfcli32.h"

namespace qnf {

// The EVP name of an FTP_HASH_* algorithm that can be computed locally; null
// for CRC32 (OpenSSL has none) and anything unknown.
const char* LocalDigestName(DWORD algorithm);

class TransferVerifier {
  public:
    // Before the data connection opens (FEAT may be asked): with
    // verification on and `whole` (no restart, no append), chooses the
    // algorithm and starts the local digest. Records FTP_VERIFY_NONE as the
    // outcome until Finish. Keeps the last error.
    void Begin(HCLIENT hClient, bool whole);
    void Pass(const void* data, std::size_t size) {
        if (digest_.started()) digest_.Update(data, size);
    }
    // After a transfer that succeeded: asks the server's digest of `remote`
    // and records the outcome. ERROR_FTP_DIGEST_MISMATCH when the digests
    // differ, else ERROR_FTP_NONE (a server without a digest: not verified).
    // Keeps the last error unless the digests differ.
    DWORD Finish(HCLIENT hClient, const char* remote);

  private:
    bool wanted_ = false;
    DWORD algorithm_ = FTP_HASH_NONE;
    platform::Digest digest_;
};

}  // namespace qnf
