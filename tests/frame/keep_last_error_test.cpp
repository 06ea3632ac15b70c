// The guard that puts the caller's last error back after a clean-up.
#include "frame/keep_last_error.h"

#include <gtest/gtest.h>

#include "net/sockets.h"
#include "platform/winsock.h"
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

// A full socket is told from a failed one by the socket layer's error after the library set
// its own: looking at the library's error must leave the socket layer's alone.
TEST(KeepLastError, TheLibrarysErrorLeavesTheSocketLayersAlone) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    net::WSASetLastError(ws::WSAEWOULDBLOCK);
    FtpSetLastError(ERROR_FTP_WRITE);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_WRITE));
    EXPECT_EQ(net::WSAGetLastError(), ws::WSAEWOULDBLOCK);
    FtpUninitialize();
}

}  // namespace
}  // namespace qnf::test
