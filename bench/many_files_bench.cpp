// One session downloading many small files with FtpGetFile.
//
//   many_files_bench HOST PORT USER PASSWORD DIRECTORY COUNT LOCALDIR
//
// The remote files are DIRECTORY/f0000 ... ; prints milliseconds a file.
// Under `strace -f -c` it shows the system calls a file costs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qnfcli32.h"

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD DIRECTORY COUNT LOCALDIR\n",
                     argv[0]);
        return 2;
    }
    int count = std::atoi(argv[6]);
    if (!FtpInitializeA(nullptr, nullptr)) return 1;
    auto start = std::chrono::steady_clock::now();
    HCLIENT h = FtpConnectA(argv[1], static_cast<UINT>(std::atoi(argv[2])), 30);
    if (h == INVALID_CLIENT || FtpLoginA(h, argv[3], argv[4], nullptr) == FTP_ERROR) return 1;
    FtpSetPassiveMode(h, 1);
    FtpSetFileType(h, FILE_TYPE_IMAGE);
    if (FtpChangeDirectoryA(h, argv[5]) == FTP_ERROR) return 1;
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "f%04d", i);
        std::string local = std::string(argv[7]) + "/" + name;
        if (FtpGetFileA(h, local.c_str(), name, 0) == FTP_ERROR) {
            std::fprintf(stderr, "%s failed: %u\n", name, FtpGetLastError());
            return 1;
        }
    }
    FtpDisconnect(h);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d files in %.3f s: %.3f ms a file\n", count, took, took * 1000 / count);
    FtpUninitialize();
    return 0;
}
