// FtpGetFileHash and the digest query the verified transfers use.
#include "control/file_hash.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "control/control_state.h"
#include "control/digest_reply.h"
#include "control/feature_list.h"
#include "control/features.h"
#include "control/protocol.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "frame/wide.h"

namespace qnf {
namespace {

// The longest digest (SHA-512) in hex, and its terminator.
constexpr int kLongestDigest = 129;

// A refusal of this kind means the server lacks the command or this use of
// it, so another way may still work; other failures (a missing file, a lost
// connection) are the answer.
bool Unsupported(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return false;
    int reply = ControlView(client).lastReplyCode;
    return (reply >= 500 && reply <= 504) || reply == 551;
}

// The file's length from SIZE, for an open-ended range.
bool RemoteLength(HCLIENT hClient, const char* name, std::uint64_t* length) {
    const char* reply = nullptr;
    if (SendCommand(hClient, "SIZE", name, &reply) != 213 || reply == nullptr) return false;
    unsigned long long value = 0;
    char extra = 0;
    if (std::sscanf(reply, "%llu%c", &value, &extra) < 1) return false;
    *length = value;
    return true;
}

struct Offer {
    unsigned hashBits = 0;
    DWORD marked = FTP_HASH_NONE;
    bool rang = false;
    bool x = false;
};

Offer ServerOffer(HCLIENT hClient, const DigestAlgorithm& algorithm) {
    Offer offer;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return offer;
    const char* features = ControlView(client).features;
    offer.hashBits = HashFeatureAlgorithms(features, &offer.marked);
    offer.rang = ListsFeature(features, "RANG");
    offer.x = ListsFeature(features, algorithm.xCommand);
    return offer;
}

// OPTS HASH, unless the server already has the algorithm chosen. 1 when it
// is chosen; 0 when refused (the error set).
int ChooseAlgorithm(HCLIENT hClient, const DigestAlgorithm& algorithm, const Offer& offer) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    DWORD current = ControlView(client).hashAlgorithm;
    if (current == FTP_HASH_NONE) current = offer.marked;
    if (current == algorithm.id) return 1;
    std::string argument = std::string("HASH ") + algorithm.hashName;
    if (SendCommand(hClient, "OPTS", argument.c_str()) == FTP_ERROR) return 0;
    if ((client = GetClientRecord(hClient)) == nullptr) return 0;
    ControlState* control = ControlOf(client);
    if (control == nullptr) return 0;
    control->hashAlgorithm = algorithm.id;
    return 1;
}

enum class Outcome { kDone, kFailed, kTryOther };

// HASH, after OPTS HASH and, for a range, RANG (reset again afterwards so
// that it cannot apply to a later transfer).
Outcome AskHash(HCLIENT hClient, const char* name, const DigestAlgorithm& algorithm,
                const Offer& offer, std::uint64_t start, std::uint64_t end, std::string* hex,
                int* code) {
    const bool ranged = start != 0 || end != 0;
    if (!ChooseAlgorithm(hClient, algorithm, offer))
        return Unsupported(hClient) ? Outcome::kTryOther : Outcome::kFailed;
    if (ranged) {
        char range[48];
        std::snprintf(range, sizeof range, "%llu %llu", static_cast<unsigned long long>(start),
                      static_cast<unsigned long long>(end - 1));
        if (SendCommand(hClient, "RANG", range) == FTP_ERROR)
            return Unsupported(hClient) ? Outcome::kTryOther : Outcome::kFailed;
    }
    const char* text = nullptr;
    int rc = SendCommand(hClient, "HASH", name, &text);
    std::string reply = text != nullptr ? text : "";
    DWORD error = GetLastError();
    bool unsupported = rc == FTP_ERROR && Unsupported(hClient);
    if (ranged) {
        KeepLastError callerError;
        SendCommand(hClient, "RANG", "1 0");
    }
    if (rc == FTP_ERROR) {
        SetLastError(error);
        return unsupported ? Outcome::kTryOther : Outcome::kFailed;
    }
    HashReply parsed;
    if (rc != 213 || !ParseHashReply(reply, algorithm, &parsed)) {
        SetLastError(ERROR_FTP_UNEXPECTED);
        return Outcome::kFailed;
    }
    // A server that ignores RANG gives the whole file's range: not what was asked. It is
    // not asked for a range that way again, since each such answer reads the whole file.
    if (ranged && (parsed.start != start || (parsed.end != end && parsed.end != end - 1))) {
        if (FtpClient* client = GetClientRecord(hClient))
            if (ControlState* control = ControlOf(client)) control->hashIgnoresRange = 1;
        return Outcome::kTryOther;
    }
    if (!ranged && parsed.start != 0) {
        SetLastError(ERROR_FTP_UNEXPECTED);
        return Outcome::kFailed;
    }
    *hex = parsed.hex;
    *code = rc;
    return Outcome::kDone;
}

Outcome AskX(HCLIENT hClient, const char* name, const DigestAlgorithm& algorithm,
             std::uint64_t start, std::uint64_t end, std::string* hex, int* code) {
    // A name with blanks is quoted, so that a range after it stays apart.
    std::string argument = name;
    if (argument.find(' ') != std::string::npos) argument = "\"" + argument + "\"";
    if (start != 0 || end != 0) {
        char range[48];
        std::snprintf(range, sizeof range, " %llu %llu", static_cast<unsigned long long>(start),
                      static_cast<unsigned long long>(end));
        argument += range;
    }
    const char* text = nullptr;
    int rc = SendCommand(hClient, algorithm.xCommand, argument.c_str(), &text);
    if (rc == FTP_ERROR) return Unsupported(hClient) ? Outcome::kTryOther : Outcome::kFailed;
    if (rc < 200 || rc > 299 || text == nullptr || !ParseXDigestReply(text, algorithm, hex)) {
        SetLastError(ERROR_FTP_UNEXPECTED);
        return Outcome::kFailed;
    }
    *code = rc;
    return Outcome::kDone;
}

}  // namespace

bool ServerHasDigest(HCLIENT hClient, DWORD algorithm) {
    const DigestAlgorithm* found = FindDigestAlgorithm(algorithm);
    if (found == nullptr || !EnsureFeatures(hClient)) return false;
    Offer offer = ServerOffer(hClient, *found);
    return (offer.hashBits & (1u << algorithm)) != 0 || offer.x;
}

bool ServerHasRangeDigest(HCLIENT hClient, DWORD algorithm) {
    const DigestAlgorithm* found = FindDigestAlgorithm(algorithm);
    if (found == nullptr || !EnsureFeatures(hClient)) return false;
    Offer offer = ServerOffer(hClient, *found);
    return offer.x || ((offer.hashBits & (1u << algorithm)) != 0 && offer.rang);
}

int QueryFileHash(HCLIENT hClient, const char* name, DWORD algorithm, std::uint64_t start,
                  std::uint64_t end, std::string* hex, bool rangeByX) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    const DigestAlgorithm* found = FindDigestAlgorithm(algorithm);
    // A line break in the name is refused here, before OPTS or RANG could go out.
    if (name == nullptr || name[0] == '\0' || std::strpbrk(name, "\r\n") != nullptr ||
        found == nullptr || (end != 0 && end <= start))
        return FailFtpError(ERROR_FTP_PARAMETER);
    if (client->dataSocket != -1) return FailFtpError(ERROR_FTP_DATAOPEN);
    DWORD callerError = GetLastError();
    if (!EnsureFeatures(hClient)) return FTP_ERROR;
    Offer offer = ServerOffer(hClient, *found);
    if ((client = GetClientRecord(hClient)) == nullptr) return FTP_ERROR;
    const bool byHash = (offer.hashBits & (1u << algorithm)) != 0 && (start == 0 || offer.rang) &&
                        ((start == 0 && end == 0) ||
                         (!ControlView(client).hashIgnoresRange && !(rangeByX && offer.x)));
    if (!byHash && !offer.x) return FailFtpError(ERROR_FTP_NOTSUPPORTED);
    // Both forms need the end of an open range.
    if (start != 0 && end == 0 && !RemoteLength(hClient, name, &end)) return FTP_ERROR;
    if (end != 0 && end <= start) return FailFtpError(ERROR_FTP_PARAMETER);

    int code = 0;
    Outcome outcome = Outcome::kTryOther;
    if (byHash) outcome = AskHash(hClient, name, *found, offer, start, end, hex, &code);
    if (outcome == Outcome::kTryOther && offer.x)
        outcome = AskX(hClient, name, *found, start, end, hex, &code);
    if (outcome == Outcome::kTryOther) return FailFtpError(ERROR_FTP_NOTSUPPORTED);
    if (outcome == Outcome::kFailed) return FTP_ERROR;
    SetLastError(callerError);
    return code;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpGetFileHashA(HCLIENT hClient, LPCSTR lpszRemoteFile, DWORD dwAlgorithm,
                           uint64_t ullStart, uint64_t ullEnd, LPSTR lpszHash, INT nMaxLength) {
    ClientUse use(hClient);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    const DigestAlgorithm* algorithm = FindDigestAlgorithm(dwAlgorithm);
    if (lpszHash == nullptr || algorithm == nullptr ||
        nMaxLength < static_cast<INT>(algorithm->hexDigits) + 1)
        return FailFtpError(ERROR_FTP_PARAMETER);
    std::string hex;
    int code = QueryFileHash(hClient, lpszRemoteFile, dwAlgorithm, ullStart, ullEnd, &hex);
    if (code == FTP_ERROR) return FTP_ERROR;
    CopyText(lpszHash, static_cast<std::size_t>(nMaxLength), hex.c_str());
    return code;
}

QNFAPI INT FtpGetFileHashW(HCLIENT hClient, LPCWSTR lpszRemoteFile, DWORD dwAlgorithm,
                           uint64_t ullStart, uint64_t ullEnd, LPWSTR lpszHash, INT nMaxLength) {
    ClientUse use(hClient);
    NarrowArg name(lpszRemoteFile);
    if (lpszHash == nullptr || nMaxLength < 1)
        return FtpGetFileHashA(hClient, name, dwAlgorithm, ullStart, ullEnd, nullptr, 0);
    char narrow[kLongestDigest] = {};
    INT size = nMaxLength < kLongestDigest ? nMaxLength : kLongestDigest;
    int code = FtpGetFileHashA(hClient, name, dwAlgorithm, ullStart, ullEnd, narrow, size);
    if (code == FTP_ERROR) return FTP_ERROR;
    // Hex digits: one WCHAR each.
    INT i = 0;
    for (; narrow[i] != '\0' && i < nMaxLength - 1; ++i)
        lpszHash[i] = static_cast<WCHAR>(narrow[i]);
    lpszHash[i] = 0;
    return code;
}

}  // extern "C"
