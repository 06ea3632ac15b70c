// One large download with and without verification (the server's SHA-256 against the
// digest of the bytes as they pass), alternately, so that both see the same caches.
//
//   verify_bench HOST PORT USER PASSWORD REMOTEFILE LOCALFILE [RUNS] [tls]
//
// Each get is a client of its own, connect and login included in its time: a server keeps
// what it learnt in a session (proftpd digests the files it sends in the algorithm OPTS
// HASH chose, and keeps the digests it made), which would make later gets of one session
// measure the server's memory instead. Each get writes a new local file (the last one is
// removed before the clock starts: writing over a file costs its truncation at the open and,
// on ext4, a flush of the new bytes at the close, some 0.2 s together for 1 GiB), and starts
// a second after the last ended: proftpd's main process sleeps 400 ms after each of its
// session processes ends before it accepts the next connection, and ending and starting
// session processes take one lock in turn (one that finds it taken sleeps 200 ms or more).
// Prints each run's wall time and the median of each kind, and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "qnfcli32.h"

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: %s HOST PORT USER PASSWORD REMOTEFILE LOCALFILE [RUNS] [tls]\n",
                     argv[0]);
        return 2;
    }
    int runs = argc > 7 ? std::atoi(argv[7]) : 3;
    bool tls = argc > 8 && std::strcmp(argv[8], "tls") == 0;
    if (runs < 1 || !FtpInitializeA(nullptr, nullptr)) return 1;
    DWORD options =
        tls ? FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | FTP_OPTION_SECURE_AUTH_TLS : 0;
    std::vector<double> plain, verified;
    for (int run = 0; run < runs; ++run) {
        for (bool verify : {false, true}) {
            std::remove(argv[6]);
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            auto begin = std::chrono::steady_clock::now();
            HCLIENT h = FtpConnectExA(argv[1], static_cast<UINT>(std::atoi(argv[2])), 60, options);
            if (h == INVALID_CLIENT || FtpLoginA(h, argv[3], argv[4], nullptr) == FTP_ERROR) {
                std::fprintf(stderr, "connect or login failed: %u\n", FtpGetLastError());
                return 1;
            }
            FtpSetPassiveMode(h, 1);
            FtpSetFileType(h, FILE_TYPE_IMAGE);
            FtpSetBufferSize(h, 1 << 20);
            FtpSetTransferVerification(h, verify ? FTP_HASH_SHA256 : FTP_HASH_NONE);
            if (FtpGetFileA(h, argv[6], argv[5], 0) == FTP_ERROR) {
                std::fprintf(stderr, "download failed: %u\n", FtpGetLastError());
                return 1;
            }
            double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            if (verify && FtpGetTransferVerification(h) != FTP_VERIFY_MATCHED) {
                std::fprintf(stderr, "not verified: %d\n", FtpGetTransferVerification(h));
                return 1;
            }
            FtpDisconnect(h);
            (verify ? verified : plain).push_back(took);
            std::printf("%s: %.3f s\n", verify ? "verified" : "plain   ", took);
        }
    }
    double a = Median(plain), b = Median(verified);
    std::printf("median plain %.3f s, verified %.3f s: %.2fx\n", a, b, b / a);
    FtpUninitialize();
    return 0;
}
