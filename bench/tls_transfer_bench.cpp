// TLS throughput and latency against a server on loopback (start one with
// scripts/ftp-servers start vsftpd --tls explicit, and export SSL_CERT_FILE
// to its CA):
//
//   tls_transfer_bench get|put HOST PORT USER PASSWORD REMOTE BYTES [BUFFER]
//   tls_transfer_bench putfile HOST PORT USER PASSWORD REMOTE BYTES [BUFFER]
//   tls_transfer_bench small HOST PORT USER PASSWORD PREFIX COUNT
//   tls_transfer_bench sessions HOST PORT USER PASSWORD - COUNT
//
// get/put: MB/s and CPU seconds per GiB of one transfer over explicit TLS,
// put fed from memory through FtpWrite. putfile: the same through FtpPutFile
// from a local file of BYTES (made before the clock starts), with user and
// system time apart; compare with another client's upload of that file.
// small: uploads COUNT files of 1 KiB named PREFIX<n>, then times FtpGetFile
// of each in one session (ms per file). sessions: COUNT connect-login-quit
// sessions (ms per session); tls_sessions_ftplib.py runs the same sessions
// with Python's ftplib. Set QNF_BENCH_IMPLICIT=1 for implicit TLS.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qnfcli32.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

DWORD Options() {
    const char* implicit = std::getenv("QNF_BENCH_IMPLICIT");
    if (implicit != nullptr && implicit[0] == '1') return FTP_OPTION_SECURE;
    return FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | FTP_OPTION_SECURE_AUTH_TLS;
}

HCLIENT Session(char** argv) {
    HCLIENT h = FtpConnectExA(argv[2], static_cast<UINT>(std::atoi(argv[3])), 30, Options());
    if (h == INVALID_CLIENT) return h;
    if (FtpLoginA(h, argv[4], argv[5], nullptr) == FTP_ERROR) {
        FtpDisconnect(h);
        return INVALID_CLIENT;
    }
    FtpSetPassiveMode(h, 1);
    FtpSetFileType(h, FILE_TYPE_IMAGE);
    return h;
}

int Transfer(char** argv, int argc) {
    bool put = std::strcmp(argv[1], "put") == 0;
    long long bytes = std::atoll(argv[7]);
    int buffer = argc > 8 ? std::atoi(argv[8]) : 1048576;
    HCLIENT h = Session(argv);
    if (h == INVALID_CLIENT) return 1;
    FtpSetBufferSize(h, buffer);
    std::vector<char> block(static_cast<std::size_t>(buffer), 'x');
    double cpu = CpuSeconds();
    auto start = Clock::now();
    if (FtpOpenFileA(h, argv[6], put ? FTP_FILE_WRITE : FTP_FILE_READ) == FTP_ERROR) return 1;
    long long moved = 0;
    while (put ? moved < bytes : true) {
        int n = put ? FtpWrite(h, block.data(),
                               static_cast<INT>(std::min<long long>(buffer, bytes - moved)))
                    : FtpRead(h, block.data(), buffer);
        if (n <= 0) break;
        moved += n;
    }
    if (FtpCloseFile(h) == FTP_ERROR) std::fprintf(stderr, "close: %u\n", FtpGetLastError());
    double seconds = Since(start);
    double gib = static_cast<double>(moved) / (1 << 30);
    std::printf("%s %lld bytes: %.1f MB/s, %.2f CPU s/GiB\n", put ? "put" : "get", moved,
                static_cast<double>(moved) / seconds / 1e6, (CpuSeconds() - cpu) / gib);
    FtpDisconnect(h);
    return 0;
}

double UserSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
}

int PutFile(char** argv, int argc) {
    long long bytes = std::atoll(argv[7]);
    int buffer = argc > 8 ? std::atoi(argv[8]) : 1048576;
    HCLIENT h = Session(argv);
    if (h == INVALID_CLIENT) return 1;
    FtpSetBufferSize(h, buffer);
    char local[] = "/tmp/qnf-bench-XXXXXX";
    int fd = mkstemp(local);
    if (fd < 0) return 1;
    std::vector<char> block(1 << 20, 'x');
    for (long long written = 0; written < bytes; written += static_cast<long long>(block.size())) {
        auto n = static_cast<std::size_t>(
            std::min<long long>(static_cast<long long>(block.size()), bytes - written));
        if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) return 1;
    }
    close(fd);
    double cpu = CpuSeconds();
    double user = UserSeconds();
    auto start = Clock::now();
    int result = FtpPutFileA(h, local, argv[6], 0);
    double seconds = Since(start);
    double spent = CpuSeconds() - cpu;
    double userSpent = UserSeconds() - user;
    unlink(local);
    if (result == FTP_ERROR) std::fprintf(stderr, "putfile: %u\n", FtpGetLastError());
    double gib = static_cast<double>(bytes) / (1 << 30);
    std::printf("putfile %lld bytes: %.1f MB/s, %.2f CPU s/GiB (user %.2f, system %.2f)\n", bytes,
                static_cast<double>(bytes) / seconds / 1e6, spent / gib, userSpent / gib,
                (spent - userSpent) / gib);
    FtpDisconnect(h);
    return result == FTP_ERROR ? 1 : 0;
}

int SmallFiles(char** argv) {
    int count = std::atoi(argv[7]);
    HCLIENT h = Session(argv);
    if (h == INVALID_CLIENT) return 1;
    char local[] = "/tmp/qnf-bench-XXXXXX";
    int fd = mkstemp(local);
    std::string kib(1024, 'k');
    if (fd < 0 || write(fd, kib.data(), kib.size()) != static_cast<ssize_t>(kib.size())) return 1;
    close(fd);
    for (int i = 0; i < count; ++i) {
        std::string remote = std::string(argv[6]) + std::to_string(i);
        if (FtpPutFileA(h, local, remote.c_str(), 0) == FTP_ERROR) return 1;
    }
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::string remote = std::string(argv[6]) + std::to_string(i);
        if (FtpGetFileA(h, local, remote.c_str(), 0) == FTP_ERROR) return 1;
    }
    std::printf("small files: %.2f ms a file (%d files of 1 KiB)\n", Since(start) * 1000 / count,
                count);
    unlink(local);
    FtpDisconnect(h);
    return 0;
}

int Sessions(char** argv) {
    int count = std::atoi(argv[7]);
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        HCLIENT h = Session(argv);
        if (h == INVALID_CLIENT) return 1;
        FtpDisconnect(h);
    }
    std::printf("sessions: %.2f ms a connect-login-quit\n", Since(start) * 1000 / count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(
            stderr,
            "usage: %s get|put|putfile|small|sessions HOST PORT USER PASSWORD REMOTE COUNT "
            "[BUFFER]\n",
            argv[0]);
        return 2;
    }
    if (!FtpInitializeA(nullptr, nullptr)) return 1;
    int result;
    if (std::strcmp(argv[1], "small") == 0)
        result = SmallFiles(argv);
    else if (std::strcmp(argv[1], "sessions") == 0)
        result = Sessions(argv);
    else if (std::strcmp(argv[1], "putfile") == 0)
        result = PutFile(argv, argc);
    else
        result = Transfer(argv, argc);
    FtpUninitialize();
    return result;
}
