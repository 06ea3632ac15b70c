// EPSV and EPRT, FEAT and what the library takes from it, and the session a
// client without any of the newer options still sends.
#include <algorithm>
#include <cstring>

#include "data/extended_reply.h"
#include "frame/client.h"
#include "frame/handles.h"
#include "support/stream_fixture.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

// Compares whole lines, so an argument has to be part of the line asked for, as in "MLST f".
bool Sent(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Counts the verb alone or followed by a space, so that "MLST" does not also count a longer verb
// that starts with it. rfind with position 0 looks only at the start of the line.
int CountVerb(const Lines& lines, const std::string& verb) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l == verb || l.rfind(verb + " ", 0) == 0;
    }));
}

TEST(ExtendedPassiveReply, PortOnly) {
    struct Case {
        const char* text;
        int port;  // -1: refused
    } cases[] = {
        {"Entering Extended Passive Mode (|||6446|) ", 6446},
        {"Extended Passive mode OK (|||40152|)", 40152},
        {"ok (!!!65535!)", 65535},
        {"(|||0|)", -1},
        {"(|||65536|)", -1},
        {"(|||123456|)", -1},
        {"(||||)", -1},
        {"(|2|::1|6446|)", -1},
        {"(|1|127.0.0.1|6446|)", -1},
        {"(1116446|)", -1},
        {"(|||6446)", -1},
        {"(|||6446!)", -1},
        {"no brackets |||6446|", -1},
        {"", -1},
    };
    // The accepted cases show that the delimiter may be another character, such as "!", and that
    // 65535 is the highest port. Refused are filled network or address fields, a digit as
    // delimiter, and a missing or different closing delimiter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 7 is a marker: a refused reply must leave the caller's port untouched.
        std::uint16_t port = 7;
        bool ok = ParseExtendedPassiveReply(c.text, &port);
        EXPECT_EQ(ok, c.port >= 0);
        EXPECT_EQ(port, ok ? c.port : 7);
    }
}

class ExtendedTest : public StreamTest {
  protected:
    // The options are given when connecting, so the tests that need them log in through here. The
    // checks are EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    // No fence follows the login, so SYST and PWD show up among the lines a test compares.
    HCLIENT LoginWith(DWORD options, bool passive = true) {
        HCLIENT h = FtpConnectExA("127.0.0.1", static_cast<UINT>(server.port()), 5, options);
        EXPECT_NE(h, INVALID_CLIENT);
        EXPECT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
        FtpSetPassiveMode(h, passive);
        return h;
    }
    // Inside this class the name hides the Download type of the fake server, which is why the
    // tests spell that one ::qnf::test::Download. A failed open gives a text of its own, so it
    // cannot be mistaken for an empty file.
    static std::string Download(HCLIENT h, const char* name) {
        if (FtpOpenFileA(h, name, FTP_FILE_READ) != 150) return "(not opened)";
        std::string all;
        for (const std::string& piece : ReadAll(h, 64)) all += piece;
        FtpCloseFile(h);
        return all;
    }
    // The client must disconnect first and the server must have seen it; otherwise the list could
    // be read before QUIT is in it.
    Lines Finish(HCLIENT h) {
        FtpDisconnect(h);
        EXPECT_TRUE(server.WaitForDisconnect());
        return CommandsAfterLogin();
    }
};

// Without FTP_OPTION_EXTENDED_PASSIVE, USE_MLSD or UTF8 the session is the
// one the library always sent: no FEAT, no extended command, no OPTS.
TEST_F(ExtendedTest, WithoutNewOptionsTheSessionIsUnchanged) {
    server.On("RETR", ::qnf::test::Download{.chunks = {"data"}});
    server.On("LIST", ::qnf::test::Download{.chunks = {"-rw-r--r-- 1 a b 4 Jan 01 2020 f\r\n"}});
    server.On("SIZE", "213 4");
    // The listing comes inside the multi-line reply on the control connection, so STAT has no PASV
    // before it in the expected verbs.
    server.On("STAT", "213-Status\r\n-rw-r--r-- 1 a b 4 Jan 01 2020 f\r\n213 End");
    HCLIENT h = LoginWith(FTP_OPTION_NONE);
    EXPECT_EQ(Download(h, "f"), "data");
    FtpSetPassiveMode(h, 0);
    EXPECT_EQ(Download(h, "f"), "data");
    FtpSetPassiveMode(h, 1);
    ASSERT_EQ(FtpOpenDirectoryA(h, nullptr), 150);
    FTPFILESTATUS status;
    ASSERT_TRUE(FtpGetFirstFileA(h, &status));
    FtpCloseDirectory(h);
    DWORD length = 0;
    EXPECT_EQ(FtpGetFileLengthA(h, "f", &length), 213);
    ASSERT_TRUE(FtpGetFileStatusA(h, "f", &status));
    Lines lines = Finish(h);
    // The data ports differ from run to run: compare the verbs.
    Lines verbs;
    // A line without a space is kept whole: find gives npos and substr then runs to the end.
    for (const std::string& line : lines) verbs.push_back(line.substr(0, line.find(' ')));
    // TYPE is not asked for by the test: the length query sends it before SIZE, because the size a
    // server reports depends on the transfer type.
    EXPECT_EQ(verbs, (Lines{"SYST", "PWD", "PASV", "RETR", "PORT", "RETR", "PASV", "LIST", "TYPE",
                            "SIZE", "STAT", "QUIT"}));
}

TEST_F(ExtendedTest, ExtendedCommandsOnIpv4WhenAskedFor) {
    server.On("RETR", ::qnf::test::Download{.chunks = {"abc"}});
    HCLIENT h = LoginWith(FTP_OPTION_EXTENDED_PASSIVE);
    EXPECT_EQ(Download(h, "one"), "abc");
    FtpSetPassiveMode(h, 0);
    EXPECT_EQ(Download(h, "two"), "abc");
    Lines lines = Finish(h);
    Lines verbs;
    for (const std::string& line : lines) verbs.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(verbs, (Lines{"SYST", "PWD", "EPSV", "RETR", "EPRT", "RETR", "QUIT"}));
    // This counts lines that are exactly "EPSV" and the next check counts EPSV with or without an
    // argument. Only together do the two ones prove that none was sent.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "EPSV"), 1) << "no argument";
    EXPECT_EQ(CountVerb(lines, "EPSV"), 1);
    EXPECT_EQ(CountVerb(lines, "EPRT"), 1);
    EXPECT_EQ(CountVerb(lines, "PASV") + CountVerb(lines, "PORT"), 0);
    auto eprt = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("EPRT ", 0) == 0; });
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(eprt, lines.end());
    // The 1 stands for IPv4. The port differs from run to run, so only the part before it is
    // compared.
    EXPECT_EQ(eprt->rfind("EPRT |1|127.0.0.1|", 0), 0u) << *eprt;
}

TEST_F(ExtendedTest, RefusedExtendedCommandsFallBackForTheRestOfTheConnection) {
    struct Case {
        const char* refusal;
        bool passive;
        const char* extended;
        const char* classic;
    } cases[] = {
        {"500 Unknown command.", true, "EPSV", "PASV"},
        {"502 Not implemented.", false, "EPRT", "PORT"},
    };
    server.On("RETR", ::qnf::test::Download{.chunks = {"xyz"}});
    // Each case needs a connection of its own, since the fallback is remembered per connection.
    // This is the server's index of the current one.
    int connection = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        // The refusal stays in place for later requests too, so a second attempt would be refused
        // as well and show up in the count.
        server.On(c.extended, c.refusal);
        HCLIENT h = LoginWith(FTP_OPTION_EXTENDED_PASSIVE, c.passive);
        // A marker value: the open succeeds through the classic command, so the caller's last
        // error must not change.
        FtpSetLastError(12345);
        ASSERT_EQ(FtpOpenFileA(h, "a", FTP_FILE_READ), 150);
        EXPECT_EQ(FtpGetLastError(), 12345u) << "the refusal is no failure of the caller's";
        ReadAll(h, 64);
        FtpCloseFile(h);
        EXPECT_EQ(Download(h, "b"), "xyz");
        FtpDisconnect(h);
        ASSERT_TRUE(server.WaitForDisconnect(connection));
        Lines lines = server.Commands(connection++);
        EXPECT_EQ(CountVerb(lines, c.extended), 1) << "asked once, then not again";
        // One for "a", right after the refusal, and one for "b", which goes straight to the
        // classic command.
        EXPECT_EQ(CountVerb(lines, c.classic), 2);
    }
}

// Only a refused command leads to PASV or PORT. A 229 that cannot be used, or a 425 from a server
// that knows the command, fails the open instead. All cases share one connection, so EPSV has to
// be tried again after each failure.
TEST_F(ExtendedTest, BadOrRefusedEpsvFailsWithoutFallback) {
    struct Case {
        const char* reply;
        DWORD error;
    } cases[] = {
        {"229 Entering Extended Passive Mode (|2|::1|4000|)", ERROR_FTP_ADDRESS},
        {"229 Entering Extended Passive Mode (|||0|)", ERROR_FTP_ADDRESS},
        {"229 nothing", ERROR_FTP_ADDRESS},
        {"425 Cannot open passive connection.", ERROR_FTP_OPENFAIL},
    };
    HCLIENT h = LoginWith(FTP_OPTION_EXTENDED_PASSIVE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        server.Once("EPSV", c.reply);
        EXPECT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), FTP_ERROR);
        EXPECT_EQ(FtpGetLastError(), c.error);
        // The control connection survives the failure, which the next case and Finish() need.
        EXPECT_EQ(FtpGetSocket(h) != -1, true);
        EXPECT_EQ(GetClientRecord(h)->dataSocket, -1) << "nothing left open";
    }
    Lines lines = Finish(h);
    EXPECT_EQ(CountVerb(lines, "PASV"), 0);
    EXPECT_EQ(CountVerb(lines, "RETR"), 0);
}

TEST_F(ExtendedTest, FeaturesAreAskedOnceAndKept) {
    server.Once("FEAT", "211-Features:\r\n MDTM\r\n  SIZE \r\n MLST type*;size*;\r\n211 End");
    HCLIENT h = LoginWith(FTP_OPTION_NONE);
    char text[256];
    EXPECT_EQ(FtpGetFeaturesA(h, text, sizeof text), 28);
    EXPECT_STREQ(text, "MDTM\nSIZE\nMLST type*;size*;\n");
    WCHAR wide[8];
    EXPECT_EQ(FtpGetFeaturesW(h, wide, 8), 7);
    EXPECT_EQ(U16(wide), u"MDTM\nSI");
    EXPECT_EQ(FtpGetFeaturesA(h, nullptr, 10), FTP_ERROR);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    Lines lines = Finish(h);
    EXPECT_EQ(CountVerb(lines, "FEAT"), 1);
}

TEST_F(ExtendedTest, ServerWithoutFeat) {
    HCLIENT h = LoginWith(FTP_OPTION_USE_MLSD | FTP_OPTION_UTF8);
    server.On("LIST", ::qnf::test::Download{.chunks = {"-rw-r--r-- 1 a b 4 Jan 01 2020 f\r\n"}});
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    // The buffer starts non-empty so that the empty result is seen to be written.
    char text[16] = "x";
    FtpSetLastError(777);
    // A server without FEAT counts as one with no features, not as a failure: the result is 0 and
    // the last error stays as it was.
    EXPECT_EQ(FtpGetFeaturesA(h, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(FtpGetLastError(), 777u);
    ASSERT_EQ(FtpOpenDirectoryA(h, nullptr), 150);
    FtpCloseDirectory(h);
    Lines lines = Finish(h);
    EXPECT_EQ(CountVerb(lines, "FEAT"), 1) << "refused once, not asked again";
    EXPECT_EQ(CountVerb(lines, "OPTS"), 0);
    // FTP_OPTION_USE_MLSD is only a wish; without the feature listed, the directory is read with
    // LIST.
    EXPECT_EQ(CountVerb(lines, "LIST"), 1);
    EXPECT_EQ(CountVerb(lines, "MLSD"), 0);
}

TEST_F(ExtendedTest, Utf8AndMlsdWhenTheServerListsThem) {
    server.On("FEAT",
              "211-Extensions supported:\r\n UTF8\r\n MLST type*;size*;modify*;\r\n"
              " MLSD\r\n211 End.");
    server.On("OPTS", "200 UTF8 set to on");
    server.On("MLSD", ::qnf::test::Download{.chunks = {"type=file;size=5368709120; big\r\n"}});
    server.On("MLST", "250-Listing\r\n type=file;size=7; f\r\n250 End");
    HCLIENT h = LoginWith(FTP_OPTION_USE_MLSD | FTP_OPTION_UTF8);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    ASSERT_EQ(FtpOpenDirectoryA(h, nullptr), 150);
    FTPFILESTATUSEX entry;
    ASSERT_TRUE(FtpGetFirstFileExA(h, &entry));
    // 5368709120 is 5 * 2^30, more than 32 bits can hold, so it checks that the size stays 64 bits
    // wide from the listing to the entry.
    EXPECT_EQ(entry.qwFileSize, 5368709120ull);
    FtpCloseDirectory(h);
    EXPECT_EQ(FtpGetDirectoryFormat(h), FTP_DIRECTORY_AUTO) << "the format stays automatic";
    FTPFILESTATUS status;
    ASSERT_TRUE(FtpGetFileStatusA(h, "f", &status));
    EXPECT_EQ(status.dwFileSize, 7u);
    Lines lines = Finish(h);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 2), (Lines{"FEAT", "OPTS UTF8 ON"}))
        << "before the automatic queries";
    EXPECT_EQ(CountVerb(lines, "FEAT"), 1);
    EXPECT_TRUE(Sent(lines, "MLSD"));
    EXPECT_TRUE(Sent(lines, "MLST f"));
    // The status query follows the listed features too: MLST takes the place of STAT.
    EXPECT_FALSE(Sent(lines, "STAT f"));
}

TEST_F(ExtendedTest, FeaturesAreAskedAgainAfterARebuild) {
    // Set for every connection and not just once, since the rebuilt one has to get the same
    // answer.
    server.On("FEAT", "211-Features:\r\n UTF8\r\n211 End");
    server.On("OPTS", "200 ok");
    // A missing final reply makes the library rebuild the control connection.
    server.Once("RETR", ::qnf::test::Download{.chunks = {"abc"}, .done = "451 Local error."});
    HCLIENT h = LoginWith(FTP_OPTION_UTF8);
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
    ASSERT_EQ(FtpOpenFileA(h, "f", FTP_FILE_READ), 150);
    ReadAll(h, 64);
    // The data arrived in full, but the 451 at the end makes the close fail. The rebuild has
    // happened by the time it returns.
    EXPECT_EQ(FtpCloseFile(h), FTP_ERROR) << "rebuilt, and the transfer failed";
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_CANCELED));
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForConnections(2));
    ASSERT_TRUE(server.WaitForDisconnect(1));
    Lines second = server.Commands(1);
    // What the first connection learned is not carried over: the second one asks FEAT itself and
    // switches UTF-8 on again.
    EXPECT_EQ(CountVerb(second, "FEAT"), 1);
    EXPECT_TRUE(Sent(second, "OPTS UTF8 ON"));
}

// Names are bytes: the A forms pass them on as they are, the W forms show what
// is not UTF-8 as U+FFFD.
TEST_F(ExtendedTest, NamesThatAreNotUtf8) {
    server.On("LIST",
              ::qnf::test::Download{
                  .chunks = {"-rw-r--r-- 1 a b 4 Jan 01 2020 caf\xE9 \xF0\x9F\x99\x82.txt\r\n"}});
    HCLIENT h = LoginWith(FTP_OPTION_UTF8);
    ASSERT_EQ(FtpOpenDirectoryA(h, nullptr), 150);
    FTPFILESTATUS narrow;
    ASSERT_TRUE(FtpGetFirstFileA(h, &narrow));
    EXPECT_STREQ(narrow.szFileName, "caf\xE9 \xF0\x9F\x99\x82.txt");
    FtpCloseDirectory(h);
    FTPFILESTATUSW wide;
    ASSERT_TRUE(FtpGetFirstFileW(h, &wide));
    EXPECT_EQ(U16(wide.szFileName), u"caf\uFFFD \U0001F642.txt");
    EXPECT_EQ(FtpCommandA(h, "DELE", narrow.szFileName), FTP_ERROR) << "502 from the fake server";
    Lines lines = Finish(h);
    EXPECT_TRUE(Sent(lines, "DELE caf\xE9 \xF0\x9F\x99\x82.txt")) << "sent back byte for byte";
}

}  // namespace
}  // namespace qnf::test
