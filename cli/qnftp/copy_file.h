// One file down or up, over the library's whole-file calls, or over a stream when the data
// must be paced (--limit-rate), comes from standard input, or is appended from an offset.
#pragma once

#include <cstdint>
#include <string>

#include "session.h"

namespace qnftp {

struct DownloadJob {
    std::string remote;
    std::string local;
    std::string shown;              // the name on the progress line
    std::uint64_t offset = 0;       // > 0: continue the local file from here (REST)
    std::uint64_t remote_size = 0;  // 0: unknown (the library asks SIZE itself)
    bool local_existed = false;
};

struct UploadJob {
    std::string local;  // "-": standard input
    std::string remote;
    std::string shown;
    std::uint64_t offset = 0;  // > 0: append the local file from here (APPE)
    std::uint64_t size = 0;    // the local file's length (unknown for standard input)
};

void Download(const Session& session, const DownloadJob& job);
void Upload(const Session& session, const UploadJob& job);

}  // namespace qnftp
