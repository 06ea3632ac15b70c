// What this machine allows a download in ranges, without any FTP: the loopback rate of one
// and of N TCP streams whose bytes are thrown away, and the rate at which one thread and N
// threads write 256 KiB blocks into one new file, and N threads each into a file of its own.
//
//   write_ceiling_bench [MIB [N [DIR]]]   (defaults: 1024 MiB, 4, /dev/shm)
//
// A buffered write takes the file's lock in the kernel, so writers of one file go one at a
// time however many there are; writers of separate files do not. When N streams outrun one
// but N writers of one file do not, a download of one file into one local file cannot go
// faster in N ranges than one writer can write.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlock = 256 * 1024;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// N senders and N receivers over loopback, each stream `bytes` long; MB/s.
double Loopback(unsigned streams, long long bytes) {
    std::vector<int> listeners;
    std::vector<sockaddr_in> addresses;
    for (unsigned i = 0; i < streams; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd, 1) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        listeners.push_back(fd);
        addresses.push_back(address);
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < streams; ++i) {
        threads.emplace_back([&, i] {
            int peer = ::accept(listeners[i], nullptr, nullptr);
            std::vector<char> block(kBlock);
            for (long long left = bytes; left > 0;) {
                ssize_t n = ::send(
                    peer, block.data(),
                    left < static_cast<long long>(kBlock) ? static_cast<std::size_t>(left) : kBlock,
                    0);
                if (n <= 0) break;
                left -= n;
            }
            ::close(peer);
        });
        threads.emplace_back([&, i] {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&addresses[i]),
                          sizeof addresses[i]) != 0) {
                std::perror("connect");
                std::exit(1);
            }
            std::vector<char> block(kBlock);
            while (::recv(fd, block.data(), block.size(), 0) > 0) {
            }
            ::close(fd);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int fd : listeners) ::close(fd);
    return static_cast<double>(bytes) * streams / 1e6 / Seconds(start);
}

// N threads writing `bytes` in all: into one new file at their own offsets, or each into
// a new file of its own; MB/s.
double Writes(unsigned writers, long long bytes, bool separate, const std::string& dir) {
    std::vector<int> files;
    std::vector<std::string> names;
    for (unsigned i = 0; i < (separate ? writers : 1); ++i) {
        names.push_back(dir + "/write-ceiling-" + std::to_string(::getpid()) + "-" +
                        std::to_string(i));
        int fd = ::open(names.back().c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        if (fd < 0) {
            std::perror(names.back().c_str());
            std::exit(1);
        }
        files.push_back(fd);
    }
    const long long share = bytes / writers;
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < writers; ++i) {
        threads.emplace_back([&, i] {
            std::vector<char> block(kBlock, 1);
            int fd = files[separate ? i : 0];
            long long base = separate ? 0 : share * i;
            for (long long done = 0; done < share; done += kBlock)
                if (::pwrite(fd, block.data(), kBlock, base + done) !=
                    static_cast<ssize_t>(kBlock)) {
                    std::perror("pwrite");
                    std::exit(1);
                }
        });
    }
    for (std::thread& thread : threads) thread.join();
    double rate = static_cast<double>(share) * writers / 1e6 / Seconds(start);
    for (std::size_t i = 0; i < files.size(); ++i) {
        ::close(files[i]);
        ::unlink(names[i].c_str());
    }
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
    long long bytes = (argc > 1 ? std::atoll(argv[1]) : 1024) * 1024 * 1024;
    unsigned n = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 4;
    std::string dir = argc > 3 ? argv[3] : "/dev/shm";
    if (bytes <= 0 || n == 0 || n > 64) {
        std::fprintf(stderr, "usage: %s [MIB [N [DIR]]]\n", argv[0]);
        return 2;
    }
    std::printf("loopback, 1 stream:             %6.0f MB/s\n", Loopback(1, bytes));
    std::printf("loopback, %2u streams:           %6.0f MB/s\n", n, Loopback(n, bytes / n));
    std::printf("1 writer, one new file:         %6.0f MB/s\n", Writes(1, bytes, false, dir));
    std::printf("%2u writers, one new file:       %6.0f MB/s\n", n, Writes(n, bytes, false, dir));
    std::printf("%2u writers, a new file each:    %6.0f MB/s\n", n, Writes(n, bytes, true, dir));
    return 0;
}
