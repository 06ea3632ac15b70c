// What the mirror compares: the entries of one directory, remote (from MLSD
// or LIST) or local, with times in UTC and the precision they were given in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qnfcli32.h"

namespace qnf {

struct MirrorItem {
    enum Kind { kFile, kDirectory, kLink, kOther };
    std::string name;
    Kind kind = kOther;
    std::uint64_t size = 0;
    std::int64_t modified = 0;   // seconds since 1970, UTC
    std::int64_t precision = 1;  // seconds: 1, 60 (a LIST time), 86400 (a LIST date)
};

// A listed name that can stand for one entry of the directory: not empty,
// not "." or "..", without "/" or "\".
bool IsPlainName(const std::string& name);

// The remote directory `path` (null: the current one) through MLSD when the
// server offers MLST, else LIST, whose times are the server's local times
// `offsetMinutes` east of UTC. 1, or 0 with the error set.
int ListRemoteDirectory(HCLIENT hClient, const char* path, long offsetMinutes,
                        std::vector<MirrorItem>* items);

// The local directory `path`. False when it cannot be read.
bool ListLocalItems(const char* path, std::vector<MirrorItem>* items);

// Whether two times are the same at the coarser of the two precisions, as the
// server's clock (offsetMinutes east of UTC) shows them.
bool SameTime(const MirrorItem& a, const MirrorItem& b, long offsetMinutes);

// The UTC time of `seconds` as a SYSTEMTIME.
SYSTEMTIME SystemTimeOf(std::int64_t seconds);

}  // namespace qnf
