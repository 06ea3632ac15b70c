// Version data, the initialisation record and the per-thread last error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "qnfcli32.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

// Null for both arguments is a valid call. The stale timeout error is set first, so the zero read
// afterwards must come from FtpInitializeA clearing it. The closing FtpUninitialize balances the
// process-wide count for the tests that follow.
TEST(Initialize, NullArgumentsSucceedAndClearTheLastError) {
    FtpSetLastError(ERROR_FTP_TIMEOUT);
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    EXPECT_EQ(FtpGetLastError(), 0u);
    FtpUninitialize();
}

TEST(Initialize, FillsTheRecord) {
    INITDATA data;
    std::memset(&data, 0x55, sizeof data);
    data.dwSize = sizeof data;
    ASSERT_TRUE(FtpInitializeA("ignored", &data));
    EXPECT_EQ(data.dwVersionMajor, 3u);
    EXPECT_EQ(data.dwVersionMinor, 60u);
    EXPECT_EQ(data.dwVersionBuild, 3650u);
    EXPECT_EQ(data.dwOptions, 0u);
    EXPECT_EQ(data.dwReserved2, 0u);
    EXPECT_STREQ(data.szDescription, "Quillon File Transfer Protocol Library");
    FtpUninitialize();

    INITDATAW wide;
    std::memset(&wide, 0, sizeof wide);
    wide.dwSize = sizeof wide;
    ASSERT_TRUE(FtpInitializeW(W(u"x"), &wide));
    EXPECT_EQ(wide.dwVersionBuild, 3650u);
    EXPECT_EQ(U16(wide.szDescription), u"Quillon File Transfer Protocol Library");
    FtpUninitialize();
}

TEST(Initialize, WrongRecordSizeFailsAndLeavesTheRecord) {
    // The size must match exactly: 159 and 161 lie one byte either side of the valid 160, and 288
    // is the size of the W record.
    for (DWORD size : {159u, 161u, 288u}) {
        INITDATA data;
        std::memset(&data, 0x55, sizeof data);
        data.dwSize = size;
        EXPECT_FALSE(FtpInitializeA(nullptr, &data)) << size;
        EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
        // The fill pattern read back as a DWORD: a refused call has written nothing here.
        EXPECT_EQ(data.dwVersionMajor, 0x55555555u);
    }
    INITDATAW wide{};
    wide.dwSize = 160;
    EXPECT_FALSE(FtpInitializeW(nullptr, &wide));
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
}

TEST(DllVersion, ChecksTheRecord) {
    EXPECT_EQ(static_cast<DWORD>(DllGetVersion(nullptr)), 0x80000005u);
    DLLVERSIONINFO info;
    std::memset(&info, 0, sizeof info);
    // Four bytes more than the real 20, so a larger size is refused too and the version stays 0.
    info.cbSize = 24;
    EXPECT_EQ(static_cast<DWORD>(DllGetVersion(&info)), 0x80000003u);
    EXPECT_EQ(info.dwMajorVersion, 0u);
    info.cbSize = sizeof info;
    EXPECT_EQ(DllGetVersion(&info), 0);
    EXPECT_EQ(info.dwMajorVersion, 3u);
    EXPECT_EQ(info.dwMinorVersion, 60u);
    EXPECT_EQ(info.dwBuildNumber, 3650u);
    EXPECT_EQ(info.dwPlatformID, 1u);
}

TEST(LastError, IsKeptPerThread) {
    FtpSetLastError(ERROR_FTP_CONNECT);
    // Starts at 1 so that the 0 below must have been read by the new thread.
    DWORD seen = 1;
    std::thread([&] { seen = FtpGetLastError(); }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_CONNECT));
}

struct ErrorTextCase {
    DWORD code;
    int size;
    const char* text;
};

TEST(ErrorString, CopiesAndCutsTexts) {
    // The size includes the terminator: 10 leaves room for the nine letters of "Operation", and 1
    // only for an empty text.
    const ErrorTextCase cases[] = {
        {ERROR_FTP_TIMEOUT, 10, "Operation"},
        {ERROR_FTP_TIMEOUT, 100, "Operation timed out waiting for response from server"},
        {ERROR_FTP_NETWORK, 1, ""},
        {ERROR_FTP_NOFILES, 100, "No files matching wilcard specification"},
        {ERROR_FTP_CACHED_TLS_REQUIRED, 100, "Data connection requires cached TLS session"},
        {25700, 100, ""},
        {25767, 100, ""},
    };
    for (const auto& c : cases) {
        char buffer[128];
        // With no zero byte in the fill, the comparison below depends on the call writing its own
        // terminator.
        std::memset(buffer, 'x', sizeof buffer);
        int n = FtpGetErrorStringA(c.code, buffer, c.size);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text))) << c.code << "/" << c.size;
        EXPECT_STREQ(buffer, c.text) << c.code << "/" << c.size;

        WCHAR wide[128];
        // The size counts characters, not bytes, so the same c.size must cut both forms at the
        // same place.
        int w = FtpGetErrorStringW(c.code, wide, c.size);
        EXPECT_EQ(w, n) << c.code;
    }
}

TEST(ErrorString, RefusesWithoutTouchingTheBuffer) {
    char buffer[8] = "keep";
    EXPECT_EQ(FtpGetErrorStringA(0, buffer, sizeof buffer), 0);
    EXPECT_EQ(FtpGetErrorStringA(ERROR_FTP_TIMEOUT, buffer, 0), 0);
    EXPECT_EQ(FtpGetErrorStringA(ERROR_FTP_TIMEOUT, nullptr, 8), 0);
    EXPECT_STREQ(buffer, "keep");
}

}  // namespace
}  // namespace qnf::test
