// The server's digest of a file or of a byte range: HASH (with OPTS HASH and
// RANG) where FEAT lists it, else the X command of the algorithm.
#pragma once

#include <cstdint>
#include <string>

#include "qnfcli32.h"

namespace qnf {

// The digest in lower-case hex. `end` 0 means the end of the file; both 0,
// the whole file. Returns the reply code (213, 250), or FTP_ERROR with the
// error set (ERROR_FTP_NOTSUPPORTED when the server has no way to give it).
// With `rangeByX`, a range is asked with the X command first where FEAT lists
// it: its reply does not repeat the range, so a server that ignored the range
// goes unnoticed (the caller must be able to tell), but it never costs the
// digest of the whole file, as a HASH whose RANG a server ignores does.
int QueryFileHash(HCLIENT hClient, const char* name, DWORD algorithm, std::uint64_t start,
                  std::uint64_t end, std::string* hex, bool rangeByX = false);

// Whether the server can give a whole-file digest of this algorithm (FEAT
// lists it under HASH, or its X command). Asks FEAT first when needed.
bool ServerHasDigest(HCLIENT hClient, DWORD algorithm);

// Whether the server offers a digest of a byte range in this algorithm (the X
// command, or HASH with RANG). Asks FEAT first when needed.
bool ServerHasRangeDigest(HCLIENT hClient, DWORD algorithm);

}  // namespace qnf
