// What a failed download over several connections leaves beside the local
// file: which ranges of it are done, so that a later call fetches only the
// rest. The record is the local name with ".qnfpart" added.
#pragma once

#include <cstdint>
#include <vector>

#include "transfers/range_plan.h"

namespace qnf {

// The ranges of `localFile` already done for a remote file of `size`
// bytes: those of its record; without a record, the local file's bytes
// from its start (a prefix, as a restarted single stream leaves it); none
// without a local file. False, with ERROR_FTP_FILECHANGED, when the record
// or the local file belong to a file of another length.
bool ReadPartRecord(const char* localFile, std::uint64_t size, std::vector<Span>* done);

// What a failed download leaves for a resume: the record of `done`; where
// no record can be written (or `keepRecord` is false: none of the bytes
// are known good), the local file cut to the end of its first done range
// from the start, which is what a resume without a record takes as done.
void LeavePartRecord(const char* localFile, std::uint64_t size, const std::vector<Span>& done,
                     bool keepRecord = true);

void RemovePartRecord(const char* localFile);

}  // namespace qnf
