// Verified whole-file transfers: the local digest of the bytes as they pass,
// compared with the server's digest of the remote file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/local_digest.h"
#include "qnfcli32.h"
#include "transfers/hash_worker.h"

namespace qnf {

// The EVP name of an FTP_HASH_* algorithm that can be computed locally; null
// for CRC32 (OpenSSL has none) and anything unknown.
const char* LocalDigestName(DWORD algorithm);

// The algorithm to verify with when `asked` (FTP_HASH_AUTO: the first the
// server offers of SHA-256, SHA-512, SHA-1, MD5); FTP_HASH_NONE when the
// server has no digest of it. FEAT may be asked.
DWORD ChooseVerifyAlgorithm(HCLIENT hClient, DWORD asked);
// The FTP_VERIFY_* outcome of the client's last whole-file transfer.
void RecordVerifyOutcome(HCLIENT hClient, DWORD outcome);

struct EarlyDigest;  // the server's digest asked on an extra session

class TransferVerifier {
  public:
    TransferVerifier() = default;
    ~TransferVerifier();
    TransferVerifier(const TransferVerifier&) = delete;
    TransferVerifier& operator=(const TransferVerifier&) = delete;

    // Before the data connection opens (FEAT may be asked): with
    // verification on and `whole` (no restart, no append), chooses the
    // algorithm and starts the local digest. `length` is the file's length
    // when known, else 0; a large one is hashed on threads of its own, in
    // buffers of `readSize` reads. For a download of a large file, `early`
    // names it: the server is asked for its digests on extra sessions of the
    // client while the bytes come (of ranges, on four sessions at once, where
    // it gives range digests, each range hashed locally on its own; else of
    // the whole file), so that
    // Finish need not wait for the server to read the file after the
    // transfer. Records FTP_VERIFY_NONE as the outcome until Finish. Keeps
    // the last error.
    void Begin(HCLIENT hClient, bool whole, std::uint64_t length = 0, std::uint32_t readSize = 0,
               const char* early = nullptr);

    // Where the next read of up to the chunk size goes: `own` (the caller's
    // chunk) unless the bytes are hashed on the worker thread.
    char* Into(char* own) { return worker_.started() ? worker_.Space() : own; }
    // The `size` bytes just read into Into()'s buffer passed.
    void Pass(const void* data, std::size_t size) {
        if (worker_.started())
            worker_.Filled(size);
        else if (digest_.started())
            digest_.Update(data, size);
    }
    // After a transfer that succeeded: the server's digest of `remote` (the
    // early ones when they came) against the local one; records the outcome.
    // When range digests do not all agree, the server's whole-file digest is
    // compared with the digest of the local file `local` read back (a server
    // may ignore a range it was asked for). ERROR_FTP_DIGEST_MISMATCH when
    // the digests differ, else ERROR_FTP_NONE (a server without a digest: not
    // verified). Keeps the last error unless the digests differ.
    DWORD Finish(HCLIENT hClient, const char* remote, const char* local = nullptr);

  private:
    bool wanted_ = false;
    DWORD algorithm_ = FTP_HASH_NONE;
    platform::Digest digest_;
    HashWorker worker_;
    // The cuts of the ranges asked early; empty when none were.
    std::vector<std::uint64_t> AskEarly(HCLIENT hClient, const char* remote, std::uint64_t length);
    // The whole file's digests, the server's and the local file's read back.
    DWORD Confirm(HCLIENT hClient, const char* remote, const char* local);

    std::shared_ptr<EarlyDigest> early_;
};

}  // namespace qnf
