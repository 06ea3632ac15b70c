// Many files over the client's own session and its extra sessions at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qnfcli32.h"

namespace qnf {

struct FileCopy {
    std::string local;    // the local path
    std::string remote;   // the remote name; a relative one is in the current directory
    bool listed = false;  // a download whose length the listing gave
    std::uint64_t length = 0;
};

// Copies every file (downloads, or uploads with `upload`) with the whole-file
// transfers, handing them out in order to whichever connection is free, the
// client's own one among them. The first failure stops the handing out; the
// copies under way finish, and that failure is the result. 0, or FTP_ERROR
// with the error set. The caller has checked that extra sessions are wanted.
// With verification on, every session verifies its files; `outcomes` (if
// given) gets each file's FTP_VERIFY_*, and the client records the worst.
int CopyOverPool(HCLIENT hClient, const std::vector<FileCopy>& files, bool upload,
                 std::vector<DWORD>* outcomes = nullptr);

// Opens the extra sessions now, while the client's own session is busy with
// something else (the listing of what to copy). Nothing when none is wanted.
void WarmSessions(HCLIENT hClient);

}  // namespace qnf
