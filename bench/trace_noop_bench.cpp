// What tracing costs on the control connection: N NOOP round trips with no
// trace component, with the component loaded but tracing off, and with
// tracing on (no hex dumps) into a file.
//
//   trace_noop_bench none|off|on HOST PORT USER PASSWORD [COUNT] [TRACEFILE]
//
// The component is found by the ordinary library search: run with
// LD_LIBRARY_PATH set to the build directory. Prints round trips per second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qnfcli32.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s none|off|on HOST PORT USER PASSWORD [COUNT] [TRACEFILE]\n",
                     argv[0]);
        return 2;
    }
    std::string mode = argv[1];
    int count = argc > 6 ? std::atoi(argv[6]) : 20000;
    const char* file = argc > 7 ? argv[7] : "/tmp/trace_noop_bench.log";
    if (!FtpInitializeA(nullptr, nullptr)) return 1;
    if (mode != "none") {
        if (!FtpEnableTraceA(file, TRACE_INFO)) {
            std::fprintf(stderr, "no trace component (set LD_LIBRARY_PATH)\n");
            return 1;
        }
        if (mode == "off") FtpDisableTrace();
    }
    HCLIENT h = FtpConnectA(argv[2], static_cast<UINT>(std::atoi(argv[3])), 10);
    if (h == INVALID_CLIENT || FtpLoginA(h, argv[4], argv[5], nullptr) == FTP_ERROR) {
        std::fprintf(stderr, "connect/login failed: %u\n", FtpGetLastError());
        return 1;
    }
    FtpCommandA(h, "NOOP", nullptr);  // the automatic queries run before the first command
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        if (FtpCommandA(h, "NOOP", nullptr) != 200) {
            std::fprintf(stderr, "NOOP failed at %d\n", i);
            return 1;
        }
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %d NOOPs in %.3f s, %.0f round trips/s\n", mode.c_str(), count, took,
                count / took);
    FtpDisconnect(h);
    FtpUninitialize();
    return 0;
}
