// hash, mirror and what --verify reports after a transfer.
#pragma once

#include <cstdint>
#include <string>

#include "options.h"
#include "session.h"

namespace qnftp {

// The FTP_HASH_* value of an --algo name (sha256, sha512, sha1, md5, crc32), or 0.
std::uint32_t AlgorithmFromName(const std::string& name);

// After a whole-file transfer with --verify: one line saying verified or not verified
// (a mismatch has already failed the transfer); --verify=strict fails on "not verified".
// `streamed` transfers (paced, resumed, standard input) are never verified.
void ReportVerification(const Session& session, const std::string& name, bool streamed);

}  // namespace qnftp
