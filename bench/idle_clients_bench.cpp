// What idle clients cost: COUNT clients connected and logged in at once
// (explicit TLS unless "plain" is given), then all disconnected.
//
//   idle_clients_bench HOST PORT USER PASSWORD COUNT [tls|plain]
//
// Prints the resident memory and the heap in use a client while they are
// open, and what stays resident after all of them are closed. For TLS, trust
// the server's CA through SSL_CERT_FILE. idle_clients_ftplib.py measures the
// same with Python's ftplib.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qnfcli32.h"

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

long HeapInUse() {
    return static_cast<long>(mallinfo2().uordblks);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD COUNT [tls|plain]\n", argv[0]);
        return 2;
    }
    int count = std::atoi(argv[5]);
    bool tls = argc < 7 || std::strcmp(argv[6], "plain") != 0;
    DWORD options =
        tls ? FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | FTP_OPTION_SECURE_AUTH_TLS : 0;
    if (!FtpInitializeA(nullptr, nullptr)) return 1;

    // One client first, so that what every process loads once (the TLS
    // library's tables, the trust store) is not counted against the rest.
    auto open = [&]() {
        HCLIENT h = FtpConnectExA(argv[1], static_cast<UINT>(std::atoi(argv[2])), 30, options);
        if (h != INVALID_CLIENT && FtpLoginA(h, argv[3], argv[4], nullptr) == FTP_ERROR) {
            FtpDisconnect(h);
            h = INVALID_CLIENT;
        }
        if (h == INVALID_CLIENT) std::fprintf(stderr, "connect/login: %u\n", FtpGetLastError());
        return h;
    };
    HCLIENT first = open();
    if (first == INVALID_CLIENT) return 1;

    long rss = ResidentKiB();
    long heap = HeapInUse();
    std::vector<HCLIENT> clients;
    for (int i = 0; i < count; ++i) {
        HCLIENT h = open();
        if (h == INVALID_CLIENT) return 1;
        clients.push_back(h);
    }
    long openRss = ResidentKiB();
    long openHeap = HeapInUse();
    for (HCLIENT h : clients) FtpDisconnect(h);
    long closedRss = ResidentKiB();

    std::printf(
        "%d idle %s clients: %.1f KiB resident and %.1f KiB of heap a client; "
        "%ld KiB resident before, %ld KiB open, %ld KiB after closing all\n",
        count, tls ? "TLS" : "plain", static_cast<double>(openRss - rss) / count,
        static_cast<double>(openHeap - heap) / 1024 / count, rss, openRss, closedRss);
    FtpDisconnect(first);
    FtpUninitialize();
    return 0;
}
