// The last FtpUninitialize while another thread is inside a call on its own client: that
// call ends with an error of its own or ERROR_FTP_HANDLE, never with a crash, and so does
// every later call on the released handle.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "qnfcli32.h"
#include "support/fake_ftp_server.h"

namespace qnf::test {
namespace {

struct WorkerResult {
    bool connected = false;
    int commands = 0;
    DWORD lastError = ERROR_FTP_NONE;
};

// Connects, logs in and sends NOOP until a call fails.
void Work(int port, std::atomic<bool>& started, WorkerResult& result) {
    HCLIENT h = FtpConnectA("127.0.0.1", port, 5);
    started = true;
    if (h == INVALID_CLIENT) {
        result.lastError = FtpGetLastError();
        return;
    }
    result.connected = true;
    if (FtpLoginA(h, "bob", "secret", nullptr) == FTP_ERROR) {
        result.lastError = FtpGetLastError();
        return;
    }
    while (FtpCommandA(h, "NOOP", nullptr) != FTP_ERROR) ++result.commands;
    result.lastError = FtpGetLastError();
    // The handle stays dead.
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), FTP_ERROR);
    FtpDisconnect(h);
}

TEST(UninitializeRace, ClientInUseOnAnotherThreadIsReleasedSafely) {
    int reachedCommands = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        qnf::test::FakeFtpServer server;
        std::atomic<bool> started{false};
        WorkerResult result;
        std::thread worker(Work, server.port(), std::ref(started), std::ref(result));
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + round % 28));
        FtpUninitialize();
        worker.join();
        if (result.commands > 0) ++reachedCommands;
        if (result.connected) {
            EXPECT_NE(result.lastError, static_cast<DWORD>(ERROR_FTP_NONE));
        }
    }
    EXPECT_GT(reachedCommands, 0) << "the release never met a thread inside a command";
}

}  // namespace
}  // namespace qnf::test
