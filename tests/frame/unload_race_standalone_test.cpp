// A thread the application let go of (detached, never joined) still sets and reads the last
// error when the process ends and the library is unloaded. Worker threads of the library's
// own, left to finish a disconnect on their own, are such threads. The unload must not race
// with them; ThreadSanitizer, which runs this test, reports it if it does.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "qnfcli32.h"

namespace qnf::test {
namespace {

TEST(UnloadRace, ThreadsLeftRunningMeetTheUnloadCleanly) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    for (int i = 0; i < 4; ++i) {
        std::thread([] {
            FtpSetLastError(ERROR_FTP_HANDLE);
            EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
        }).detach();
    }
    // Time for the threads to run; the unload comes when the test program ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    FtpUninitialize();
}

}  // namespace
}  // namespace qnf::test
