// Whole sessions over TLS against the fake server: both channels encrypted, explicit and
// implicit, and what the library sends around them.
#include <algorithm>
#include <string_view>
#include <vector>

#include "frame/client.h"
#include "frame/handles.h"
#include "net/channel.h"
#include "security/channel_buffers.h"
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

// Drives complete sessions and then looks at them from both ends: the commands and uploads the
// fake server recorded, and the channel state inside the client record. The session test runs once
// for each Mode, which picks the connect options and the direction of the data connections. The
// buffer and wipe tests reach past the public API through GetClientRecord and TlsChannel, so they
// depend on when the library makes, empties and frees its buffers. The order of their steps
// matters: a reply or a close in between changes what a channel holds.
struct Mode {
    const char* name;
    DWORD options;
    bool passive;
};

class TlsSession : public TlsTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(TlsSession, TransfersAreByteExactOnBothChannels) {
    FakeTls tls;
    // The AUTH bit marks explicit mode. Without it the server must start TLS before its greeting,
    // or both sides would wait for each other.
    if (GetParam().options & FTP_OPTION_SECURE_AUTH)
        ServeExplicit(tls);
    else
        ServeImplicit(tls);
    std::string file = Pattern(300000);
    // Two chunks, 100000 and 200000 bytes, both far larger than one TLS record. The answer does
    // not depend on the name, so "again.bin" below gets the same file.
    server.On("RETR", Download{.chunks = {file.substr(0, 100000), file.substr(100000)}});
    server.On("LIST", Download{.chunks = {"-rw-r--r--   1 0 0 5 Jan 02  2019 a.txt\r\n"}});
    server.On("STOR", Upload{});

    HCLIENT h = ConnectAndLogin(GetParam().options);
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    FtpSetPassiveMode(h, GetParam().passive);
    EXPECT_EQ(ReadAll(h, "big.bin"), file);
    std::string upload = Pattern(200000, 7);
    EXPECT_TRUE(WriteAll(h, "up.bin", upload)) << LastError();
    // The server works on its own thread, so its record of the upload must be waited for before
    // the first entry is read.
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
    // Passive sessions send PASV and active ones PORT with an address, so the first of either
    // marks the first data connection.
    auto firstData = std::find_if(commands.begin(), commands.end(), [](const std::string& c) {
        return c == "PASV" || c.rfind("PORT ", 0) == 0;
    });
    // Both iterators point into the same vector, so the smaller one is the command sent earlier.
    EXPECT_LT(pbsz, firstData);
}

INSTANTIATE_TEST_SUITE_P(Modes, TlsSession,
                         ::testing::Values(Mode{"ExplicitPassive", kExplicit, true},
                                           Mode{"ExplicitActive", kExplicit, false},
                                           Mode{"ImplicitPassive", FTP_OPTION_SECURE, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Servers that require it refuse a data connection that does not resume the
// control connection's session; a download ends without the client's close
// notification, which must not spoil the session for the next one.
TEST_F(TlsTest, EveryDataConnectionResumesTheControlSession) {
    for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
        SCOPED_TRACE(version == TLS1_2_VERSION ? "TLS 1.2" : "TLS 1.3");
        FakeTls tls("", version);
        ServeExplicit(tls);
        std::string file = Pattern(50000, 4);
        ResumptionLog log;
        server.On("RETR", log.Retr(file));
        HCLIENT h = ConnectAndLogin();
        ASSERT_NE(h, INVALID_CLIENT) << LastError();
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReadAll(h, "f.bin") == file) << "download " << i;
        FtpDisconnect(h);
        EXPECT_EQ(log.Resumed(), std::vector<bool>(3, true));
    }
}

TEST_F(TlsTest, ChannelBuffersAreMadeWhenNeededAndDataOnesGivenBack) {
    HCLIENT plain = FtpConnectA("127.0.0.1", server.port(), 5);
    ASSERT_NE(plain, INVALID_CLIENT);
    EXPECT_EQ(GetClientRecord(plain)->tlsPart, nullptr) << "no TLS state at all";
    FtpDisconnect(plain);

    FakeTls tls;
    server.NextConnection();
    ServeExplicit(tls);
    std::string file = Pattern(100000);
    server.On("RETR", Download{.chunks = {file}});
    server.On("STOR", Upload{});
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    // Pointers into the live client record, so each check below sees the present state. They are
    // valid only until FtpDisconnect.
    const SecureChannel* control = &TlsChannel(GetClientRecord(h), kControlChannel);
    const SecureChannel* data = &TlsChannel(GetClientRecord(h), kDataChannel);
    auto none = [](const SecureChannel* ch) {
        return ch->cipherBuffer == nullptr && ch->plainBuffer == nullptr &&
               ch->recordBuffer == nullptr;
    };
    EXPECT_TRUE(none(control)) << "an idle control connection holds no buffers; short replies "
                                  "go straight to the line buffer";
    EXPECT_TRUE(none(data)) << "no data connection yet";
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "its buffers are made again as needed";
    EXPECT_TRUE(none(control));

    // A transfer buffer with room for whole records takes them straight in.
    ASSERT_EQ(FtpSetBufferSize(h, 65536), 65536);
    ASSERT_NE(FtpOpenFileA(h, "f", FTP_FILE_READ), FTP_ERROR) << LastError();
    // The handshake of the data connection has already read records by the time the open returns.
    EXPECT_NE(data->cipherBuffer, nullptr);
    std::string got;
    // A TLS record carries at most 16384 bytes of plaintext, so a buffer of 65536 has room for
    // several.
    std::vector<char> buffer(65536);
    int n;
    while ((n = FtpRead(h, buffer.data(), static_cast<INT>(buffer.size()))) > 0)
        got.append(buffer.data(), n);
    EXPECT_TRUE(got == file);
    // Checked before the close, which frees all three buffers and would make this true in any
    // case.
    EXPECT_EQ(data->plainBuffer, nullptr);
    EXPECT_EQ(FtpCloseFile(h), 226);
    EXPECT_TRUE(none(data)) << "given back with the data connection";

    EXPECT_TRUE(WriteAll(h, "up", Pattern(50000, 3))) << LastError();
    EXPECT_TRUE(none(data));
    FtpDisconnect(h);
}

// One reply longer than a line read takes at once leaves plaintext waiting in the control
// channel's buffer; once the reply is out, that buffer goes back like the others.
TEST_F(TlsTest, ControlBuffersGoBackAfterALongReply) {
    FakeTls tls;
    ServeExplicit(tls);
    std::string reply;
    for (int i = 0; i < 200; ++i) reply += "200-" + std::string(60, 'x') + "\r\n";
    server.On("SITE", reply + "200 Done.");
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    const SecureChannel& control = TlsChannel(GetClientRecord(h), kControlChannel);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(FtpCommandA(h, "SITE", "LONG"), 200);
        EXPECT_EQ(control.plainCount, 0u);
        EXPECT_EQ(control.plainBuffer, nullptr) << control.plainSize << " bytes kept";
        EXPECT_EQ(control.cipherBuffer, nullptr);
        EXPECT_EQ(control.recordBuffer, nullptr);
    }
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    FtpDisconnect(h);
}

// Plaintext that waits for a later read (a download read a few bytes at a time) sits in the
// data channel's buffer; the wipe covers every byte the buffers held.
TEST_F(TlsTest, WipeCoversEverythingTheBuffersHeld) {
    FakeTls tls;
    ServeExplicit(tls);
    const std::string secret = "7f3a-not-for-anyone";
    server.On("RETR", Download{.chunks = {std::string(100, 'a') + secret + std::string(100, 'b')}});
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_NE(FtpOpenFileA(h, "key", FTP_FILE_READ), FTP_ERROR) << LastError();
    char first[10];
    ASSERT_EQ(FtpRead(h, first, sizeof first), static_cast<INT>(sizeof first));
    SecureChannel& data = TlsChannel(GetClientRecord(h), kDataChannel);
    auto holds = [&](const char* buffer, std::uint32_t used) {
        return buffer != nullptr &&
               std::string_view(buffer, used).find(secret) != std::string_view::npos;
    };
    // Not yet handed out: still in the plaintext buffer.
    EXPECT_GT(data.plainCount, 0u);
    ASSERT_TRUE(holds(data.plainBuffer, data.plainUsed));
    std::uint32_t plainUsed = data.plainUsed;
    EXPECT_LT(plainUsed, data.plainSize) << "only part of the buffer was used";
    WipeChannelBuffers(data);
    EXPECT_FALSE(holds(data.plainBuffer, plainUsed));
    EXPECT_EQ(std::count(data.plainBuffer, data.plainBuffer + plainUsed, '\0'), plainUsed);
    FtpCloseFile(h);
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
