// One session copying a whole directory with FtpGetMultipleFiles or
// FtpPutMultipleFiles.
//
//   multiple_files_bench get|put HOST PORT USER PASSWORD REMOTEDIR LOCALDIR [BUFFER]
//
// Prints the time of the call and the milliseconds a file (the files counted
// in LOCALDIR afterwards for a download, before for an upload).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "qnfcli32.h"

namespace {

std::size_t CountFiles(const char* directory) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        count += entry.is_regular_file();
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8 || (std::strcmp(argv[1], "get") != 0 && std::strcmp(argv[1], "put") != 0)) {
        std::fprintf(stderr,
                     "usage: %s get|put HOST PORT USER PASSWORD REMOTEDIR LOCALDIR [BUFFER]\n",
                     argv[0]);
        return 2;
    }
    bool get = std::strcmp(argv[1], "get") == 0;
    if (!FtpInitializeA(nullptr, nullptr)) return 1;
    std::size_t before = get ? 0 : CountFiles(argv[7]);
    auto start = std::chrono::steady_clock::now();
    HCLIENT h = FtpConnectA(argv[2], static_cast<UINT>(std::atoi(argv[3])), 30);
    if (h == INVALID_CLIENT || FtpLoginA(h, argv[4], argv[5], nullptr) == FTP_ERROR) return 1;
    FtpSetPassiveMode(h, 1);
    FtpSetFileType(h, FILE_TYPE_IMAGE);
    if (argc > 8) FtpSetBufferSize(h, std::atoi(argv[8]));
    int rc = get ? FtpGetMultipleFilesA(h, argv[7], argv[6], nullptr)
                 : FtpPutMultipleFilesA(h, argv[7], argv[6], nullptr);
    if (rc == FTP_ERROR) {
        std::fprintf(stderr, "failed: %u\n", FtpGetLastError());
        return 1;
    }
    FtpDisconnect(h);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t count = get ? CountFiles(argv[7]) : before;
    std::printf("%zu files in %.3f s: %.3f ms a file\n", count, took,
                count != 0 ? took * 1000 / static_cast<double>(count) : 0.0);
    FtpUninitialize();
    return 0;
}
