// Remote files as streams over passive and active data connections.
#include <unistd.h>

#include <cstring>

#include "support/stream_fixture.h"

namespace qnf::test {
namespace {

using FileStreams = OverEachChannel<StreamTest>;
// Runs file streams against a scripted FTP server and checks return codes, last errors and, in
// several tests, the exact commands the server received. A test scripts a reply with On or Once
// before the open that will use it, then takes one handle through open, read or write, and close.
// Command lines and uploads are compared only after FtpDisconnect and WaitForDisconnect, so that
// the whole session, QUIT included, has reached the server. FileStreams tests repeat over the
// channels, while the plain StreamTest ones run once.
QNF_OVER_EACH_CHANNEL(FileStreams);

TEST_P(FileStreams, PassiveDownloadCommandLines) {
    // The pause splits the 6 and 5 bytes, so one FtpRead has to wait for the second chunk to
    // return 11.
    server.On("RETR", Download{.chunks = {"hello ", "world"}, .pause = Millis(20)});
    HCLIENT h = Login();
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    ASSERT_EQ(FtpOpenFileA(h, "dir/a file.txt", FTP_FILE_READ), 150);
    char data[64];
    EXPECT_EQ(FtpRead(h, data, sizeof data), 11) << "image mode fills the request";
    EXPECT_EQ(std::string(data, 11), "hello world");
    // The end of the data is an error return with ERROR_FTP_EOF, not a count of 0, so callers must
    // look at the last error to tell it from a failure.
    EXPECT_EQ(FtpRead(h, data, sizeof data), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_EOF));
    EXPECT_EQ(FtpEndOfFile(h), 1);
    EXPECT_EQ(FtpGetBytesCopied(h), 11u);
    EXPECT_EQ(FtpCloseFile(h), 226);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    // SYST and PWD are the automatic queries before the first command.
    EXPECT_EQ(CommandsAfterLogin(),
              (Lines{"SYST", "PWD", "TYPE I", "PASV", "RETR dir/a file.txt", "QUIT"}));
}

TEST_P(FileStreams, ActiveModeAnnouncesTheControlAddress) {
    server.On("RETR", Download{.chunks = {"x"}});
    HCLIENT h = Login(false);
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    char data[8];
    EXPECT_EQ(FtpRead(h, data, sizeof data), 1);
    EXPECT_EQ(FtpCloseFile(h), 226);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    Lines lines = CommandsAfterLogin();
    // Stops here if lines are missing, because indexes 2 and 3 are read next; 0 and 1 are SYST and
    // PWD.
    ASSERT_GE(lines.size(), 4u);
    // Only the address part is compared, since the two port numbers that follow differ from run to
    // run.
    EXPECT_EQ(lines[2].rfind("PORT 127,0,0,1,", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "RETR f");
    EXPECT_TRUE(server.Failures().empty());
}

// The server accepted RETR but never connects: the open gives up, and the final reply that
// comes afterwards is not taken for the next command's.
TEST_P(FileStreams, ActiveConnectionThatNeverComesLeavesTheControlConnectionInStep) {
    // The pause has to outlast the client's wait for the data connection, so that the 425 is still
    // to come when the open fails.
    server.Once("RETR", [](FakeFtpConnection& c, const std::string&) {
        c.Reply("150 Opening data connection.");
        c.Pause(Millis(1500));
        c.Reply("425 Can't open data connection.");
    });
    HCLIENT h = Connect(1);
    ASSERT_NE(h, INVALID_CLIENT);
    ASSERT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
    ASSERT_EQ(FtpSetPassiveMode(h, 0), 0);
    EXPECT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
    // If the late 425 were taken as the answer to HELP, this call would not return 214 and every
    // later reply would be off by one.
    server.Once("HELP", "214 Help text");
    EXPECT_EQ(FtpCommandA(h, "HELP", nullptr), 214) << LastError();
    FtpDisconnect(h);
}

// Plain only: a stream is closed before its bytes were read. In plain text the server has
// finished by then (226); over TLS its end may come later, and then the close counts as an
// early one and ends in a reset (200).
TEST_F(StreamTest, RestartIsSentAfterPasvAndRefusalForgetsIt) {
    // Once refuses only the first REST; the REST 0 further down is accepted.
    server.Once("REST", "502 No restarts");
    HCLIENT h = Login();
    // FtpRestart only stores the offset. REST goes out during the next open, between PASV and
    // RETR, which is why a refusal surfaces there and no RETR follows it.
    ASSERT_EQ(FtpRestart(h, 1000), 0);
    EXPECT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_RESTART));
    // Forgotten: the next open sends no REST. REST 0 is still a restart.
    server.On("RETR", Download{.chunks = {"abc"}});
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    EXPECT_EQ(FtpRestart(h, 0), FTP_ERROR) << "not while a stream is open";
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_DATAOPEN));
    EXPECT_EQ(FtpCloseFile(h), 226);
    // An offset of 0 still sends REST 0, so 0 cannot double as the mark for "no restart
    // requested".
    ASSERT_EQ(FtpRestart(h, 0), 0);
    ASSERT_EQ(FtpOpenFileA(h, "g", FTP_FILE_READ), 150);
    EXPECT_EQ(FtpCloseFile(h), 226);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(CommandsAfterLogin(), (Lines{"SYST", "PWD", "PASV", "REST 1000", "PASV", "RETR f",
                                           "PASV", "REST 0", "RETR g", "QUIT"}));
}

TEST_P(FileStreams, RefusedRetrLeavesNoDataConnection) {
    server.On("RETR", "550 No such file");
    HCLIENT h = Login();
    EXPECT_EQ(FtpOpenFileA(h, "missing", FTP_FILE_READ), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    char data[4];
    // After a refused open there is no stream: reading reports ERROR_FTP_DATACLOSED and closing
    // fails too.
    EXPECT_EQ(FtpRead(h, data, 4), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_DATACLOSED));
    EXPECT_EQ(FtpCloseFile(h), FTP_ERROR);
    // The refused transfer's time stopped with it.
    DWORD elapsed = FtpGetTransferTime(h);
    // Gives a clock that was still running time to move on before the second reading.
    usleep(50000);
    EXPECT_EQ(FtpGetTransferTime(h), elapsed);
    FtpDisconnect(h);
}

// Plain only, as the restart test above.
TEST_F(StreamTest, ArgumentsAndStateChecks) {
    HCLIENT h = Login();
    EXPECT_EQ(FtpOpenFileA(h, "", FTP_FILE_READ), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(FtpOpenFileA(h, "f", 4), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    ASSERT_EQ(FtpOpenFileA(h, "up", FTP_FILE_WRITE), 150);
    char data[4] = "abc";
    EXPECT_EQ(FtpRead(h, data, 4), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_WRITEONLY));
    // The open upload blocks a second open on the same handle, and the 226 at the close below
    // shows that the rejected calls left the upload intact.
    EXPECT_EQ(FtpOpenFileA(h, "again", FTP_FILE_READ), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_DATAOPEN));
    EXPECT_EQ(FtpWrite(h, data, 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(FtpCloseFile(h), 226);
    server.On("RETR", Download{.chunks = {"x"}});
    ASSERT_EQ(FtpOpenFileA(h, "down", FTP_FILE_READ), 150);
    EXPECT_EQ(FtpWrite(h, data, 3), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_READONLY));
    EXPECT_EQ(FtpCloseFile(h), 226);
    FtpDisconnect(h);
}

// One upload: the open mode, the file type, the bytes handed to FtpWrite and the bytes the server
// must store. The command is used only in failure messages.
struct UploadCase {
    UINT mode;
    const char* command;
    DWORD type;
    std::string written;
    std::string received;
};

TEST_P(FileStreams, UploadsByModeAndType) {
    // The image row passes its length of 6 because the embedded NUL would otherwise end the string
    // after 4 bytes. In the EBCDIC row CR LF becomes the single byte 0x17, so 4 written bytes
    // arrive as 3.
    const UploadCase cases[] = {
        {FTP_FILE_WRITE, "STOR", FILE_TYPE_IMAGE, std::string("a\r\nb\0c", 6),
         std::string("a\r\nb\0c", 6)},
        {FTP_FILE_APPEND, "APPE", FILE_TYPE_ASCII, "line\r\n", "line\r\n"},
        {FTP_FILE_UNIQUE, "STOU", FILE_TYPE_EBCDIC, "A\r\nB", "\xC1\x17\xC2"},
    };
    HCLIENT h = Login();
    for (const auto& c : cases) {
        ASSERT_EQ(FtpSetFileType(h, c.type), 200);
        ASSERT_EQ(FtpOpenFileA(h, "f", c.mode), 150) << c.command;
        // The result counts the caller's bytes, not those sent: 4 for the EBCDIC row although 3
        // travel.
        EXPECT_EQ(FtpWrite(h, c.written.data(), static_cast<int>(c.written.size())),
                  static_cast<int>(c.written.size()))
            << c.command;
        EXPECT_EQ(FtpCloseFile(h), 226) << c.command;
    }
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    std::vector<std::string> uploads = server.Uploads();
    ASSERT_EQ(uploads.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(uploads[i], cases[i].received) << cases[i].command;
    Lines lines = CommandsAfterLogin();
    // Even the unique mode sends the name along with STOU.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "STOU f"), lines.end());
}

}  // namespace
}  // namespace qnf::test
