// Throughput of FtpGetFile and FtpPutFile against a server of the caller's choosing:
//
//   whole_file_bench HOST PORT USER PASSWORD [--size MIB] [--buffer BYTES]...
//                    [--direction get|put|both] [--local DIR] [--remote NAME] [--active]
//
// Uploads a local file of --size MiB (1024 by default; made once in --local, /tmp by
// default) as --remote, downloads it back, and prints for each buffer size (1 MiB and 4096 by
// default) the rate in MB/s (10^6 bytes a second) and the CPU seconds (user + system) per GiB.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qnfcli32.h"

namespace {

// Settings from the command line, with the defaults for options that are not given. An empty
// buffers list means none was named, and Parse then fills in its own pair.
struct Options {
    std::string host, user, password;
    int port = 21;
    std::uint64_t mebibytes = 1024;
    std::vector<int> buffers;
    bool get = true, put = true, passive = true;
    std::string localDir = "/tmp";
    std::string remote = "qnf-bench.bin";
};

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: whole_file_bench HOST PORT USER PASSWORD [--size MIB] [--buffer BYTES]..."
                 " [--direction get|put|both] [--local DIR] [--remote NAME] [--active]\n");
    std::exit(2);
}

// The first four arguments are positional and required; options may follow in any order. Any
// unknown option or missing value ends the process through Usage, so a returned Options is
// complete.
Options Parse(int argc, char** argv) {
    if (argc < 5) Usage();
    Options o;
    o.host = argv[1];
    o.port = std::atoi(argv[2]);
    o.user = argv[3];
    o.password = argv[4];
    for (int i = 5; i < argc; ++i) {
        std::string arg = argv[i];
        // Captures i by reference and moves it on, so the main loop does not take an option's
        // value for the next option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage();
            return argv[++i];
        };
        if (arg == "--size") {
            o.mebibytes = std::strtoull(value().c_str(), nullptr, 10);
        } else if (arg == "--buffer") {
            o.buffers.push_back(std::atoi(value().c_str()));
        } else if (arg == "--direction") {
            std::string d = value();
            // A word other than get, put or both leaves both flags false, which the check below
            // turns into a usage error.
            o.get = d == "get" || d == "both";
            o.put = d == "put" || d == "both";
            if (!o.get && !o.put) Usage();
        } else if (arg == "--local") {
            o.localDir = value();
        } else if (arg == "--remote") {
            o.remote = value();
        } else if (arg == "--active") {
            o.passive = false;
        } else {
            Usage();
        }
    }
    // The defaults apply only when no --buffer was given; naming one size replaces both.
    if (o.buffers.empty()) o.buffers = {1 << 20, 4096};
    return o;
}

// The upload's source, made once and kept for later runs.
bool EnsureSource(const std::string& path, std::uint64_t bytes) {
    struct stat st;
    // Only the size is compared, so a file of the right length is reused whatever it holds, and a
    // different --size makes it anew.
    if (::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == bytes)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    // The fixed start gives the same contents on every run. It must not be zero, because the
    // shifts and XORs below would then produce nothing but zeros.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t done = 0; done < bytes && out; done += block.size()) {
        // Fills the block eight bytes at a time. The state carries over from block to block, so
        // the file does not simply repeat its first MiB.
        for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            std::memcpy(&block[i], &state, 8);
        }
        out.write(block.data(), static_cast<std::streamsize>(
                                    std::min<std::uint64_t>(block.size(), bytes - done)));
    }
    // False if the file could not be opened or a write failed; the loop above also stops early in
    // that case.
    return static_cast<bool>(out);
}

double CpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs one transfer and prints its rates. The callable must return 0 for success. The rates rest
// on the bytes passed in, not on a count of what moved, so with --direction get the remote file
// must really be --size MiB long.
template <typename Transfer>
bool Measure(const char* what, int buffer, std::uint64_t bytes, Transfer transfer) {
    double cpu = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    int result = transfer();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = CpuSeconds() - cpu;
    if (result != 0) {
        std::fprintf(stderr, "%s with buffer %d failed: %d, error %lu\n", what, buffer, result,
                     static_cast<unsigned long>(FtpGetLastError()));
        return false;
    }
    // CPU time is scaled to GiB (2^30) but the rate to MB (10^6). The default 1024 MiB is exactly
    // 1 GiB, and moving it in 2 s prints 536.9 MB/s.
    double gib = static_cast<double>(bytes) / (1u << 30);
    std::printf("%s buffer=%-8d %10.1f MB/s %8.3f CPU s/GiB (%.3f s wall, %.3f s CPU)\n", what,
                buffer, static_cast<double>(bytes) / wall / 1e6, cpu / gib, wall, cpu);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    // Shifting by 20 turns MiB into bytes: 1024 becomes 1073741824.
    const std::uint64_t bytes = o.mebibytes << 20;
    const std::string source = o.localDir + "/qnf-bench-source.bin";
    const std::string target = o.localDir + "/qnf-bench-target.bin";
    // The source is made before connecting, so a slow first run neither holds a session idle nor
    // enters the timings. A download alone does not need it.
    if (o.put && !EnsureSource(source, bytes)) {
        std::fprintf(stderr, "cannot make %s\n", source.c_str());
        return 1;
    }
    if (!FtpInitializeA(nullptr, nullptr)) return 1;
    HCLIENT h = FtpConnectA(o.host.c_str(), static_cast<UINT>(o.port), 30);
    if (h == INVALID_CLIENT ||
        FtpLoginA(h, o.user.c_str(), o.password.c_str(), nullptr) == FTP_ERROR ||
        FtpSetFileType(h, FILE_TYPE_IMAGE) != 200) {
        std::fprintf(stderr, "cannot connect and log in: error %lu\n",
                     static_cast<unsigned long>(FtpGetLastError()));
        return 1;
    }
    FtpSetPassiveMode(h, o.passive);

    bool ok = true;
    for (int buffer : o.buffers) {
        // The call returns the size now in force. Anything but the requested value ends the run,
        // since the results would be labelled with a size that was not used.
        if (FtpSetBufferSize(h, buffer) != buffer) {
            std::fprintf(stderr, "buffer size %d refused\n", buffer);
            return 1;
        }
        // The upload goes first so that the download below can fetch the file it has just stored.
        // Measure stands to the left of && so that it still runs after an earlier failure, while
        // ok stays false once anything has failed.
        if (o.put)
            ok = Measure("put", buffer, bytes,
                         [&] { return FtpPutFileA(h, source.c_str(), o.remote.c_str(), 0); }) &&
                 ok;
        if (o.get)
            ok = Measure("get", buffer, bytes,
                         [&] { return FtpGetFileA(h, target.c_str(), o.remote.c_str(), 0); }) &&
                 ok;
    }
    // Only the downloaded copy is removed; the source stays for EnsureSource to reuse, and the
    // uploaded file stays on the server.
    std::remove(target.c_str());
    FtpDisconnect(h);
    FtpUninitialize();
    return ok ? 0 : 1;
}
