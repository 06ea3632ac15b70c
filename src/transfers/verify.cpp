// Verification of whole-file transfers, and FtpSetTransferVerification /
// FtpGetTransferVerification.
#include "transfers/verify.h"

#include <string>

#include "control/file_hash.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "transfers/transfer_state.h"

namespace qnf {
namespace {

// FTP_HASH_AUTO takes the first of these the server offers.
constexpr DWORD kAutoOrder[] = {FTP_HASH_SHA256, FTP_HASH_SHA512, FTP_HASH_SHA1, FTP_HASH_MD5};

void Record(HCLIENT hClient, DWORD outcome) {
    if (FtpClient* client = GetClientRecord(hClient))
        if (TransferState* transfer = TransferOf(client)) transfer->lastVerify = outcome;
}

}  // namespace

const char* LocalDigestName(DWORD algorithm) {
    switch (algorithm) {
        case FTP_HASH_MD5:
            return "MD5";
        case FTP_HASH_SHA1:
            return "SHA1";
        case FTP_HASH_SHA256:
            return "SHA256";
        case FTP_HASH_SHA512:
            return "SHA512";
        default:
            return nullptr;
    }
}

void TransferVerifier::Begin(HCLIENT hClient, bool whole) {
    KeepLastError keep;
    Record(hClient, FTP_VERIFY_NONE);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return;
    DWORD asked = TransferView(client).verifyAlgorithm;
    wanted_ = asked != FTP_HASH_NONE && whole;
    if (!wanted_ || client->fileType != FILE_TYPE_IMAGE) return;  // text changes the bytes
    if (asked == FTP_HASH_AUTO) {
        for (DWORD candidate : kAutoOrder) {
            if (ServerHasDigest(hClient, candidate)) {
                algorithm_ = candidate;
                break;
            }
        }
    } else if (ServerHasDigest(hClient, asked)) {
        algorithm_ = asked;
    }
    if (algorithm_ != FTP_HASH_NONE && !digest_.Start(LocalDigestName(algorithm_)))
        algorithm_ = FTP_HASH_NONE;
}

DWORD TransferVerifier::Finish(HCLIENT hClient, const char* remote) {
    if (!wanted_) return ERROR_FTP_NONE;
    KeepLastError keep;
    std::string local = digest_.FinishHex();
    std::string server;
    if (local.empty() || QueryFileHash(hClient, remote, algorithm_, 0, 0, &server) == FTP_ERROR) {
        Record(hClient, FTP_VERIFY_UNAVAILABLE);
        return ERROR_FTP_NONE;
    }
    bool same = server == local;
    Record(hClient, same ? FTP_VERIFY_MATCHED : FTP_VERIFY_MISMATCH);
    return same ? ERROR_FTP_NONE : ERROR_FTP_DIGEST_MISMATCH;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpSetTransferVerification(HCLIENT hClient, DWORD dwAlgorithm) {
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (dwAlgorithm != FTP_HASH_NONE && dwAlgorithm != FTP_HASH_AUTO &&
        LocalDigestName(dwAlgorithm) == nullptr)
        return FailFtpError(ERROR_FTP_PARAMETER);
    TransferState* transfer = TransferOf(client);
    if (transfer == nullptr) return FTP_ERROR;
    transfer->verifyAlgorithm = dwAlgorithm;
    return 0;
}

QNFAPI INT FtpGetTransferVerification(HCLIENT hClient) {
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    const TransferState& transfer = TransferView(client);
    return transfer.verifyAlgorithm == FTP_HASH_NONE ? FTP_VERIFY_NONE
                                                     : static_cast<INT>(transfer.lastVerify);
}

}  // extern "C"
