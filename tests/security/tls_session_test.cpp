// Whole sessions over TLS against the fake server: both channels encrypted, explicit and
// implicit, and what the library sends around them.
#include <algorithm>

#include "frame/client.h"
#include "frame/handles.h"
#include "security/tls_fixture.h"

namespace qnf::test {
namespace {

struct Mode {
    const char* name;
    DWORD options;
    bool passive;
};

class TlsSession : public TlsTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(TlsSession, TransfersAreByteExactOnBothChannels) {
    FakeTls tls;
    if (GetParam().options & FTP_OPTION_SECURE_AUTH)
        ServeExplicit(tls);
    else
        ServeImplicit(tls);
    std::string file = Pattern(300000);
    server.On("RETR", Download{.chunks = {file.substr(0, 100000), file.substr(100000)}});
    server.On("LIST", Download{.chunks = {"-rw-r--r--   1 0 0 5 Jan 02  2019 a.txt\r\n"}});
    server.On("STOR", Upload{});

    HCLIENT h = ConnectAndLogin(GetParam().options);
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    FtpSetPassiveMode(h, GetParam().passive);
    EXPECT_EQ(ReadAll(h, "big.bin"), file);
    std::string upload = Pattern(200000, 7);
    EXPECT_TRUE(WriteAll(h, "up.bin", upload)) << LastError();
    ASSERT_TRUE(server.WaitForUploads(1));
    EXPECT_EQ(server.Uploads()[0].size(), upload.size());
    EXPECT_TRUE(server.Uploads()[0] == upload);
    ASSERT_NE(FtpOpenDirectoryA(h, ""), FTP_ERROR) << LastError();
    FTPFILESTATUSA status{};
    ASSERT_TRUE(FtpGetFirstFileA(h, &status)) << LastError();
    EXPECT_STREQ(status.szFileName, "a.txt");
    FtpCloseDirectory(h);
    EXPECT_EQ(ReadAll(h, "again.bin"), file) << "a second data connection";
    FtpDisconnect(h);

    // PBSZ and PROT once, before the first data connection only.
    std::vector<std::string> commands = server.Commands();
    auto pbsz = std::find(commands.begin(), commands.end(), "PBSZ 0");
    ASSERT_NE(pbsz, commands.end());
    EXPECT_EQ(*(pbsz + 1), "PROT P");
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "PBSZ 0"), 1);
    auto firstData = std::find_if(commands.begin(), commands.end(), [](const std::string& c) {
        return c == "PASV" || c.rfind("PORT ", 0) == 0;
    });
    EXPECT_LT(pbsz, firstData);
}

INSTANTIATE_TEST_SUITE_P(Modes, TlsSession,
                         ::testing::Values(Mode{"ExplicitPassive", kExplicit, true},
                                           Mode{"ExplicitActive", kExplicit, false},
                                           Mode{"ImplicitPassive", FTP_OPTION_SECURE, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TlsTest, ChannelBuffersExistOnlyForSecureClients) {
    HCLIENT plain = FtpConnectA("127.0.0.1", server.port(), 5);
    ASSERT_NE(plain, INVALID_CLIENT);
    EXPECT_EQ(GetClientRecord(plain)->channel[0].cipherBuffer, nullptr);
    EXPECT_EQ(GetClientRecord(plain)->channel[1].plainBuffer, nullptr);
    FtpDisconnect(plain);

    FakeTls tls;
    server.NextConnection();
    ServeExplicit(tls);
    HCLIENT secure = Connect();
    ASSERT_NE(secure, INVALID_CLIENT) << LastError();
    EXPECT_NE(GetClientRecord(secure)->channel[0].cipherBuffer, nullptr);
    EXPECT_NE(GetClientRecord(secure)->channel[1].plainBuffer, nullptr);
    FtpDisconnect(secure);
}

}  // namespace
}  // namespace qnf::test
