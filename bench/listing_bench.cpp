// Reading a large directory listing through the library, parsed into
// records, with the time taken and the process's peak memory.
//
//   listing_bench HOST PORT USER PASSWORD DIRECTORY
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "qnfcli32.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD DIRECTORY\n", argv[0]);
        return 2;
    }
    if (!FtpInitializeA(nullptr, nullptr)) return 1;
    HCLIENT h = FtpConnectA(argv[1], static_cast<UINT>(std::atoi(argv[2])), 30);
    if (h == INVALID_CLIENT || FtpLoginA(h, argv[3], argv[4], nullptr) == FTP_ERROR) return 1;
    FtpSetPassiveMode(h, 1);
    FtpSetBufferSize(h, 65536);
    auto start = std::chrono::steady_clock::now();
    if (FtpOpenDirectoryA(h, argv[5]) == FTP_ERROR) return 1;
    FTPFILESTATUS status;
    long entries = 0;
    for (BOOL ok = FtpGetFirstFileA(h, &status); ok; ok = FtpGetNextFileA(h, &status)) ++entries;
    FtpCloseDirectory(h);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld entries in %.3f s (%.0f entries/s), peak RSS %ld KiB\n", entries, took,
                entries / took, usage.ru_maxrss);
    FtpDisconnect(h);
    FtpUninitialize();
    return entries > 0 ? 0 : 1;
}
