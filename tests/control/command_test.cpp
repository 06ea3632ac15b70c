// Building and sending command lines.
#include <string>
#include <vector>

#include "support/control_fixture.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

using Lines = std::vector<std::string>;

TEST_F(ControlTest, CommandLines) {
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    EXPECT_EQ(FtpCommandA(h, "NOOP", ""), 200);
    EXPECT_EQ(FtpCommandA(h, "SITE", "chmod  644 a b"), FTP_ERROR);  // sent unchanged
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_CMDIMP));
    EXPECT_EQ(FtpGetResultCode(h), 502);
    EXPECT_EQ(FtpCommandW(h, W(u"noop"), W(u"")), 200);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(server.Commands(), (Lines{"NOOP", "NOOP", "SITE chmod  644 a b", "noop", "QUIT"}));
}

TEST_F(ControlTest, RefusedCommandsSendNothing) {
    HCLIENT h = Connect();
    ASSERT_NE(h, INVALID_CLIENT);
    // With 2000 characters here, the parameter's length alone decides: 2000 + 1 blank + 45 + 2 for
    // CRLF is 2048 and is refused, while 44 gives 2047 and goes out.
    std::string longCommand(2000, 'X');
    struct Refused {
        const char* command;
        std::string param;
    } refused[] = {
        {nullptr, ""},
        {longCommand.c_str(), std::string(45, 'a')},  // 2048 with the blank and CRLF
        {"DELE", "a\r\nDELE b"},
        {"DELE", "a\nb"},
        {"NOOP\r\nQUIT", ""},
    };
    for (const auto& r : refused) {
        // Cleared for each row, so that an error left by the row before cannot pass for this
        // one's.
        FtpSetLastError(0);
        EXPECT_EQ(FtpCommandA(h, r.command, r.param.c_str()), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    }
    // One character less fits.
    EXPECT_EQ(FtpCommandA(h, longCommand.c_str(), std::string(44, 'a').c_str()), FTP_ERROR);
    // FTP_ERROR alone would look like another refusal; the 502 shows that the line reached the
    // server.
    EXPECT_EQ(FtpGetResultCode(h), 502);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(server.Commands(), (Lines{longCommand + " " + std::string(44, 'a'), "QUIT"}));
}

TEST_F(ControlTest, InvalidHandles) {
    EXPECT_EQ(FtpCommandA(INVALID_CLIENT, "NOOP", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    EXPECT_EQ(FtpGetResultCode(12345), FTP_ERROR);
    EXPECT_EQ(FtpDisconnect(0), FTP_ERROR);
    EXPECT_EQ(FtpGetSocket(0), -1);
    char text[8] = "keep";
    EXPECT_EQ(FtpGetResultStringA(0, text, sizeof text), 0);
    WCHAR wide[8];
    CopyW(wide, u"keep");
    EXPECT_EQ(FtpGetResultStringW(0, wide, 8), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"keep");
}

}  // namespace
}  // namespace qnf::test
