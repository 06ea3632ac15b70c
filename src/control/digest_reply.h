// The digest commands' words and what their replies say, as pure functions
// over the reply text the reply reader keeps (code prefixes dropped, lines
// joined by LF).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qnfcli32.h"

namespace qnf {

struct DigestAlgorithm {
    DWORD id;              // FTP_HASH_*
    const char* hashName;  // in FEAT's HASH line and OPTS HASH
    const char* xCommand;  // XCRC, XMD5, ...
    std::size_t hexDigits;
};

// The algorithm of an FTP_HASH_* value; null for any other value.
const DigestAlgorithm* FindDigestAlgorithm(DWORD id);

// The algorithms a FEAT list's HASH line names ("HASH CRC32;MD5;SHA-1*;")
// as bits (1 << FTP_HASH_*), and in `current` the one marked with "*"
// (FTP_HASH_NONE when none is).
unsigned HashFeatureAlgorithms(std::string_view featureLines, DWORD* current);

// A HASH reply's last line: "ALGORITHM START-END HEX NAME". The digest in
// lower case, and the range as the server gives it.
struct HashReply {
    std::string hex;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
bool ParseHashReply(std::string_view text, const DigestAlgorithm& algorithm, HashReply* out);

// An X command's reply: the digest alone on its last line (some servers put
// the name after it). Lower case; a CRC shorter than eight digits is padded.
bool ParseXDigestReply(std::string_view text, const DigestAlgorithm& algorithm, std::string* hex);

}  // namespace qnf
