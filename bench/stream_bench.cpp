// Streaming a remote file through FtpOpenFile/FtpRead, and uploading one
// through FtpWrite, with a chosen buffer size.
//
//   stream_bench get|put HOST PORT USER PASSWORD REMOTE BYTES [BUFFER]
//
// Prints MB/s and CPU seconds per GiB.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qnfcli32.h"

namespace {

// User plus system time of the whole process, all threads included. 1.5 s of user time and 0.25 s
// of system time give 1.75.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: %s get|put HOST PORT USER PASSWORD REMOTE BYTES [BUFFER]\n",
                     argv[0]);
        return 2;
    }
    bool put = std::strcmp(argv[1], "put") == 0;
    // Only an upload uses this as its length; a download runs until FtpRead has no more to give.
    long long bytes = std::atoll(argv[7]);
    int buffer = argc > 8 ? std::atoi(argv[8]) : 1048576;
    if (!FtpInitializeA(nullptr, nullptr)) return 1;
    HCLIENT h = FtpConnectA(argv[2], static_cast<UINT>(std::atoi(argv[3])), 30);
    if (h == INVALID_CLIENT || FtpLoginA(h, argv[4], argv[5], nullptr) == FTP_ERROR) return 1;
    FtpSetPassiveMode(h, 1);
    FtpSetFileType(h, FILE_TYPE_IMAGE);
    FtpSetBufferSize(h, buffer);
    // Serves as the payload of every write in an upload and as the destination of every read in a
    // download.
    std::vector<char> data(static_cast<std::size_t>(buffer), 'q');

    // Both clocks start before the open and stop after the close, so setting up and finishing the
    // transfer are part of the figures.
    double cpu0 = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    if (FtpOpenFileA(h, argv[6], put ? FTP_FILE_WRITE : FTP_FILE_READ) == FTP_ERROR) {
        std::fprintf(stderr, "open failed: %u\n", FtpGetLastError());
        return 1;
    }
    long long moved = 0;
    if (put) {
        while (moved < bytes) {
            // The last block is cut to what is left: 2500000 bytes with a 1048576 buffer go out as
            // 1048576, 1048576 and 402848.
            int n = static_cast<int>(std::min<long long>(buffer, bytes - moved));
            if (FtpWrite(h, data.data(), n) != n) return 1;
            moved += n;
        }
    } else {
        int n;
        while ((n = FtpRead(h, data.data(), buffer)) > 0) moved += n;
    }
    // The read loop stops on an error as well as at the end, so the close result decides the exit
    // status: 226 is the FTP reply for a completed transfer.
    int code = FtpCloseFile(h);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = CpuSeconds() - cpu0;
    std::printf("%s %lld bytes, buffer %d: %.0f MB/s, %.2f CPU s/GiB (close %d)\n",
                put ? "upload" : "download", moved, buffer, moved / took / 1e6,
                cpu / (moved / 1073741824.0), code);
    FtpDisconnect(h);
    FtpUninitialize();
    return code == 226 ? 0 : 1;
}
