// One transfer over several connections, timed as a whole process would see it (connect and
// login included), for comparison with other clients run the same way:
//
//   parallel_bench get HOST PORT USER PASSWORD REMOTE LOCAL CONNECTIONS
//   parallel_bench put HOST PORT USER PASSWORD REMOTE LOCAL CONNECTIONS
//   parallel_bench mget HOST PORT USER PASSWORD REMOTEDIR LOCALDIR CONNECTIONS
//   parallel_bench mput HOST PORT USER PASSWORD REMOTEDIR LOCALDIR CONNECTIONS
//
// get: FtpGetFileParallel (CONNECTIONS 1 is FtpGetFile's one stream); put: FtpPutFileParallel
// (CONNECTIONS 1 is FtpPutFile's); mget/mput:
// FtpGetMultipleFiles / FtpPutMultipleFiles. QNF_BENCH_TLS=1 for explicit TLS (trust the
// server's CA with SSL_CERT_FILE); EPSV is used, so that a relay on another address carries
// the data connections too. Prints seconds and MB/s or files a second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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
    if (argc != 9) {
        std::fprintf(
            stderr,
            "usage: %s get|put|mget|mput HOST PORT USER PASSWORD REMOTE LOCAL CONNECTIONS\n",
            argv[0]);
        return 2;
    }
    std::string what = argv[1];
    const char* tls = std::getenv("QNF_BENCH_TLS");
    DWORD options = FTP_OPTION_EXTENDED_PASSIVE;
    if (tls != nullptr && tls[0] == '1')
        options |= FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | FTP_OPTION_SECURE_AUTH_TLS;
    if (!FtpInitializeA(nullptr, nullptr)) return 1;
    auto start = std::chrono::steady_clock::now();
    HCLIENT h = FtpConnectExA(argv[2], static_cast<UINT>(std::atoi(argv[3])), 30, options);
    if (h == INVALID_CLIENT || FtpLoginA(h, argv[4], argv[5], nullptr) == FTP_ERROR) {
        std::fprintf(stderr, "login failed: %u\n", FtpGetLastError());
        return 1;
    }
    FtpSetPassiveMode(h, 1);
    FtpSetFileType(h, FILE_TYPE_IMAGE);
    FtpSetBufferSize(h, 1048576);
    FtpSetTransferConnections(h, static_cast<UINT>(std::atoi(argv[8])));
    std::size_t before = what == "mput" ? CountFiles(argv[7]) : 0;
    int rc = what == "get"    ? FtpGetFileParallelA(h, argv[7], argv[6], 0)
             : what == "put"  ? FtpPutFileParallelA(h, argv[7], argv[6], 0)
             : what == "mget" ? FtpGetMultipleFilesA(h, argv[7], argv[6], nullptr)
                              : FtpPutMultipleFilesA(h, argv[7], argv[6], nullptr);
    if (rc == FTP_ERROR) {
        std::fprintf(stderr, "failed: %u\n", FtpGetLastError());
        return 1;
    }
    FTPTRANSFERSTATUSEX status{};
    FtpGetTransferStatusExA(h, &status);
    FtpDisconnect(h);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (what == "get" || what == "put") {
        std::printf("%.3f s %.1f MB/s\n", took,
                    static_cast<double>(status.qwBytesCopied) / took / 1e6);
    } else {
        std::size_t files = what == "mget" ? CountFiles(argv[7]) : before;
        std::printf("%.3f s %.1f files/s\n", took, static_cast<double>(files) / took);
    }
    FtpUninitialize();
    return 0;
}
