// Tracing while several threads work on clients of their own, through the project's trace
// component (found through LD_LIBRARY_PATH, set to the build tree by the test definition):
// every record stays one whole line, each thread's calls are there, and no call of a worker
// fails for it.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qnfcli32.h"
#include "support/fake_ftp_server.h"
#include "support/temp_dir.h"

namespace qnf::test {
namespace {

constexpr int kThreads = 6;
constexpr int kCommands = 40;

void Work(int port, std::atomic<int>& failures) {
    HCLIENT h = FtpConnectA("127.0.0.1", static_cast<UINT>(port), 10);
    if (h == INVALID_CLIENT || FtpLoginA(h, "bob", "secret", nullptr) != 230) {
        ++failures;
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        return;
    }
    for (int i = 0; i < kCommands; ++i) {
        if (FtpCommandA(h, "NOOP", nullptr) != 200) ++failures;
    }
    FtpDisconnect(h);
}

TEST(TraceThreads, RecordsOfManyThreadsStayWholeLines) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    TempDir dir;
    const std::string path = dir / "threads.log";
    ASSERT_EQ(FtpEnableTraceA(path.c_str(), TRACE_INFO), 1) << "the trace component is missing";

    std::vector<std::unique_ptr<FakeFtpServer>> servers;
    for (int i = 0; i < kThreads; ++i) servers.push_back(std::make_unique<FakeFtpServer>());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(Work, servers[i]->port(), std::ref(failures));
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_NE(FtpDisableTrace(), 0);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::regex record(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} \[(\d+)\] \S.*)");
    std::set<std::string> writers;
    std::istringstream lines(text.str());
    int records = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, record)) << line;
        writers.insert(match[1]);
        ++records;
    }
    EXPECT_GE(records, kThreads * kCommands * 2) << "a send and a receive for each NOOP";
    EXPECT_GE(writers.size(), static_cast<std::size_t>(kThreads)) << "each worker traced";
    FtpUninitialize();
}

}  // namespace
}  // namespace qnf::test
