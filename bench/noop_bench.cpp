// Control-connection round trips: N NOOPs through the library, or through a
// raw socket sending the same lines (the floor any client can reach).
//
//   noop_bench lib|raw HOST PORT USER PASSWORD [COUNT]
//
// Prints round trips per second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qnfcli32.h"

namespace {

// Uses the steady clock, so a change to the system time during a run cannot distort the result.
double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times only the NOOP loop; connecting, logging in and the first NOOP are done before the clock
// starts. A reply other than 200 ends the run, so the printed rate covers only successful
// commands.
int RunLibrary(const char* host, int port, const char* user, const char* password, int count) {
    if (!FtpInitializeA(nullptr, nullptr)) return 1;
    HCLIENT h = FtpConnectA(host, static_cast<UINT>(port), 10);
    if (h == INVALID_CLIENT || FtpLoginA(h, user, password, nullptr) == FTP_ERROR) {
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
    double took = Seconds(start);
    std::printf("library: %d NOOPs in %.3f s, %.0f round trips/s\n", count, took, count / took);
    FtpDisconnect(h);
    FtpUninitialize();
    return 0;
}

// Reads one reply (single or multi-line) from a raw socket.
bool ReadReply(int fd, std::string& pending) {
    // Bytes received beyond the end of one reply stay in pending for the next call, so the caller
    // must pass the same string for the whole connection. Buffered lines are used up before recv
    // is called, which would otherwise block waiting for data that has already arrived.
    for (;;) {
        std::size_t lf;
        while ((lf = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, lf + 1);
            pending.erase(0, lf + 1);
            // A space after the three-digit code marks the last line of a reply. "200 OK" ends it,
            // while "230-Welcome" is dropped and reading goes on.
            if (line.size() >= 4 && line[3] == ' ') return true;
        }
        char buffer[4096];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed the connection and a negative value is a socket error;
        // either way the reply is incomplete.
        if (n <= 0) return false;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// The baseline for RunLibrary: the same command and count with plain send and recv. HOST must be a
// dotted IPv4 address here, since inet_pton does not look up names.
int RunRaw(const char* host, int port, const char* user, const char* password, int count) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
    std::string pending;
    // Sends the line with its CRLF in one call and waits for the whole reply, so only one command
    // is outstanding at a time. A partial send counts as failure.
    auto command = [&](const std::string& line) {
        std::string out = line + "\r\n";
        return ::send(fd, out.data(), out.size(), 0) == static_cast<ssize_t>(out.size()) &&
               ReadReply(fd, pending);
    };
    // The server speaks first, so its greeting must be read before USER; otherwise each later
    // reply would be matched to the wrong command.
    if (!ReadReply(fd, pending) || !command(std::string("USER ") + user) ||
        !command(std::string("PASS ") + password))
        return 1;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        if (!command("NOOP")) return 1;
    double took = Seconds(start);
    std::printf("raw socket: %d NOOPs in %.3f s, %.0f round trips/s\n", count, took, count / took);
    command("QUIT");
    ::close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s lib|raw HOST PORT USER PASSWORD [COUNT]\n", argv[0]);
        return 2;
    }
    int count = argc > 6 ? std::atoi(argv[6]) : 10000;
    int port = std::atoi(argv[3]);
    if (std::strcmp(argv[1], "raw") == 0) return RunRaw(argv[2], port, argv[4], argv[5], count);
    return RunLibrary(argv[2], port, argv[4], argv[5], count);
}
