// The guard that puts the caller's last error back after a clean-up.
#include "frame/keep_last_error.h"

#include <gtest/gtest.h>

#include "qnfcli32.h"

namespace qnf::test {
namespace {

using qnf::KeepLastError;

TEST(KeepLastError, PutsTheErrorBackUnlessDropped) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    FtpSetLastError(ERROR_FTP_TIMEOUT);
    {
        KeepLastError kept;
        FtpSetLastError(ERROR_FTP_DATACLOSED);  // the clean-up's own
        EXPECT_EQ(kept.Kept(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
    }
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
    {
        KeepLastError kept;
        FtpSetLastError(ERROR_FTP_HANDLE);
        kept.Drop();
    }
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    FtpUninitialize();
}

}  // namespace
}  // namespace qnf::test
