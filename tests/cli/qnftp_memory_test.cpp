// What a running qnftp keeps of a password given in its URL: only the library's own copy
// (kept to log in again on a rebuilt connection), nothing of its own.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_ftp_server.h"
#include "support/qnftp_runner.h"

namespace qnf::test {
namespace {

// Our child processes running the qnftp binary.
std::vector<int> QnftpChildren() {
    std::vector<int> pids;
    const std::filesystem::path binary = std::filesystem::canonical(QnftpBinary());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold blanks, so read after its ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        char state;
        int ppid = 0;
        rest >> state >> ppid;
        std::error_code error;
        if (ppid == getpid() &&
            std::filesystem::read_symlink(entry.path() / "exe", error) == binary)
            pids.push_back(std::stoi(name));
    }
    return pids;
}

// How often `needle` occurs in the writable memory of process `pid`; -1 if it cannot be read.
int CountInMemory(int pid, const std::string& needle) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    if (!maps || mem < 0) return -1;
    int count = 0;
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long begin = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3) continue;
        // Huge mappings are a sanitizer's shadow memory, not the program's.
        if (perms[0] != 'r' || perms[1] != 'w' || end - begin > (1ul << 30)) continue;
        // In pieces that overlap by the needle's length, so none is missed at a seam.
        constexpr std::size_t kPiece = 1 << 20;
        std::string bytes;
        for (unsigned long at = begin; at < end; at += kPiece) {
            std::size_t want = std::min<unsigned long>(kPiece + needle.size(), end - at);
            bytes.assign(want, '\0');
            ssize_t got = pread(mem, bytes.data(), want, static_cast<off_t>(at));
            if (got <= 0) continue;
            bytes.resize(static_cast<std::size_t>(got));
            for (std::size_t i = bytes.find(needle); i != std::string::npos && i < kPiece;
                 i = bytes.find(needle, i + 1))
                ++count;
        }
    }
    close(mem);
    return count;
}

TEST(QnftpMemory, UrlPasswordLeavesOnlyTheLibrarysCopy) {
    QNF_REQUIRE_QNFTP();
    // Split so that this test's own text does not hold it whole either.
    const std::string password = std::string("Url-Pw-") + "9fK2zQ-x";
    FakeFtpServer server;
    std::atomic<int> found{-2};
    // In the middle of the download, with the login long behind it, the process is searched.
    server.On("RETR", [&](FakeFtpConnection& c, const std::string& line) {
        std::vector<int> children = QnftpChildren();
        found = children.size() == 1 ? CountInMemory(children[0], password) : -3;
        ToHandler(Download{.chunks = {"data"}})(c, line);
    });
    const std::string url =
        "ftp://alice:" + password + "@127.0.0.1:" + std::to_string(server.port()) + "/f.txt";
    QnftpRun run = RunQnftp({"-q", "cat", url});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "data");
    EXPECT_EQ(found, 1) << "-1: memory unreadable, -3: no single qnftp child";
}

}  // namespace
}  // namespace qnf::test
