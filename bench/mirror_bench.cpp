// A mirror run twice over the same tree: the first copies everything, the second must find
// nothing to do. Prints both times and what each copied.
//
//   mirror_bench HOST PORT USER PASSWORD REMOTEDIR LOCALDIR [tls] [upload]
//
// With tls the session uses explicit TLS (trust the server through SSL_CERT_FILE); with
// upload LOCALDIR is the source. scripts/bench-digests runs it against proftpd beside lftp.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qnfcli32.h"

namespace {

bool Has(int argc, char** argv, const char* word) {
    for (int i = 7; i < argc; ++i)
        if (std::strcmp(argv[i], word) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: %s HOST PORT USER PASSWORD REMOTEDIR LOCALDIR [tls] [upload]\n",
                     argv[0]);
        return 2;
    }
    const bool tls = Has(argc, argv, "tls");
    const bool upload = Has(argc, argv, "upload");
    if (!FtpInitializeA(nullptr, nullptr)) return 1;
    DWORD options =
        tls ? FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | FTP_OPTION_SECURE_AUTH_TLS : 0;
    auto start = std::chrono::steady_clock::now();
    HCLIENT h = FtpConnectExA(argv[1], static_cast<UINT>(std::atoi(argv[2])), 30, options);
    if (h == INVALID_CLIENT || FtpLoginA(h, argv[3], argv[4], nullptr) == FTP_ERROR) {
        std::fprintf(stderr, "connect or login failed: %u\n", FtpGetLastError());
        return 1;
    }
    FtpSetPassiveMode(h, 1);
    FtpSetFileType(h, FILE_TYPE_IMAGE);
    double login = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("connect and login: %.3f s\n", login);
    for (int run = 1; run <= 2; ++run) {
        FTPMIRROROPTIONS mirror{};
        mirror.dwSize = sizeof mirror;
        mirror.dwFlags = upload ? FTP_MIRROR_UPLOAD : FTP_MIRROR_DOWNLOAD;
        auto begin = std::chrono::steady_clock::now();
        int result = FtpMirrorDirectoryA(h, argv[6], argv[5], &mirror);
        double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (result == FTP_ERROR) {
            std::fprintf(stderr, "run %d failed: %u\n", run, FtpGetLastError());
            return 1;
        }
        std::printf("run %d: %.3f s, %u files copied, %u skipped\n", run, took,
                    mirror.dwFilesCopied, mirror.dwFilesSkipped);
    }
    FtpDisconnect(h);
    FtpUninitialize();
    return 0;
}
