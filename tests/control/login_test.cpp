// Logging in: the USER/PASS/ACCT sequence, the logged-in state it leaves, and the
// credentials kept in the client.
#include <cstring>
#include <string>
#include <vector>

#include "control/control_state.h"
#include "control/session_fixture.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

// One step of a login as the server sees it: the full line expected and the answer to it.
struct Reply {
    const char* command;  // the line the server must see
    const char* reply;
};

// A complete login: the steps in order, what FtpLoginA returns for them, and whether the client
// counts as logged in afterwards.
struct LoginFlow {
    const char* name;
    std::vector<Reply> exchange;
    INT result;
    DWORD error;    // when result is FTP_ERROR
    bool loggedIn;  // seen from the next command: the automatic SYST and PWD go first
};

TEST_F(SessionTest, LoginFlows) {
    // The same 530 has two meanings: in answer to USER it becomes ERROR_FTP_NOLOGIN, in answer to
    // PASS ERROR_FTP_LOGIN. A 202 to PASS counts as a login just as a 230 does.
    const LoginFlow flows[] = {
        {"user alone", {{"USER bob", "230 Welcome"}}, 230, 0, true},
        {"user and password", {{"USER bob", "331 Password"}, {"PASS pw", "230 In"}}, 230, 0, true},
        {"password superfluous",
         {{"USER bob", "331 Password"}, {"PASS pw", "202 Fine"}},
         202,
         0,
         true},
        {"account after password",
         {{"USER bob", "331 Password"}, {"PASS pw", "332 Account"}, {"ACCT acc", "230 In"}},
         230,
         0,
         true},
        {"account right after user",
         {{"USER bob", "332 Account"}, {"ACCT acc", "230 In"}},
         230,
         0,
         true},
        {"user refused", {{"USER bob", "530 Go away"}}, FTP_ERROR, ERROR_FTP_NOLOGIN, false},
        {"wrong password",
         {{"USER bob", "331 Password"}, {"PASS pw", "530 Login incorrect"}},
         FTP_ERROR,
         ERROR_FTP_LOGIN,
         false},
        {"account refused",
         {{"USER bob", "331 Password"}, {"PASS pw", "332 Account"}, {"ACCT acc", "532 No"}},
         FTP_ERROR,
         ERROR_FTP_LOGIN,
         false},
    };
    for (const LoginFlow& flow : flows) {
        SCOPED_TRACE(flow.name);
        // A server for each flow, so that neither the script nor the list of commands carries
        // over.
        FakeFtpServer s;
        s.Greet("220 Hello");
        Lines expected;
        // The exchange is used twice, as the server's script and as the list of lines to find in
        // its log.
        for (const Reply& r : flow.exchange) {
            s.Expect(r.command, r.reply);
            expected.push_back(r.command);
        }
        HCLIENT c = FtpConnectA("127.0.0.1", s.port(), 5);
        ASSERT_NE(c, INVALID_CLIENT);
        FtpSetLastError(0);
        // Password and account are passed in each flow, but the replies decide what is sent: 331
        // calls for PASS, 332 for ACCT, and a 230 ends the sequence.
        EXPECT_EQ(FtpLoginA(c, "bob", "pw", "acc"), flow.result);
        if (flow.result == FTP_ERROR) {
            EXPECT_EQ(LastError(), flow.error);
        }
        // The login state is not read directly. It shows in what goes out ahead of this NOOP: SYST
        // and PWD after a login, nothing otherwise.
        EXPECT_EQ(FtpCommandA(c, "NOOP", nullptr), 200);
        if (flow.loggedIn) expected.insert(expected.end(), {"SYST", "PWD"});
        expected.push_back("NOOP");
        EXPECT_EQ(s.Commands(), expected);
        FtpDisconnect(c);
    }
}

TEST_F(SessionTest, SingleCommandsAndTheirArguments) {
    Open();
    server.On("USER", "331 Password");
    server.On("PASS", "332 Account");
    server.On("ACCT", "230 In");
    server.On("REIN", "220 Ready for a new user");
    EXPECT_EQ(FtpUsernameA(h, "bob"), 331);
    EXPECT_EQ(FtpPasswordA(h, nullptr), 332);  // no password: PASS goes alone
    EXPECT_EQ(FtpAccountA(h, ""), 230);
    EXPECT_EQ(FtpLogout(h), 220);
    // The 230 to ACCT makes the client logged in, so SYST and PWD precede the next command, here
    // REIN. An empty or null argument leaves the verb alone, with no blank after it.
    EXPECT_EQ(Sent(), (Lines{"USER bob", "PASS", "ACCT", "SYST", "PWD", "REIN"}));
    // REIN keeps the login state and the credentials for a rebuilt connection.
    EXPECT_TRUE(Record()->loggedIn);
    EXPECT_STREQ(Record()->userName, "bob");
}

TEST_F(SessionTest, OverlongCredentialsAreRefusedBeforeAnythingIsSent) {
    Open();
    const std::string longest(128, 'u');
    const std::string tooLong(129, 'u');
    struct Refusal {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing.
        INT (*call)(HCLIENT, const std::string&);
    } refusals[] = {
        {"user name", [](HCLIENT c, const std::string& t) { return FtpUsernameA(c, t.c_str()); }},
        {"password", [](HCLIENT c, const std::string& t) { return FtpPasswordA(c, t.c_str()); }},
        {"account", [](HCLIENT c, const std::string& t) { return FtpAccountA(c, t.c_str()); }},
        // FtpLogin checks them all before USER goes out.
        {"login password",
         [](HCLIENT c, const std::string& t) { return FtpLoginA(c, "bob", t.c_str(), nullptr); }},
        {"login account",
         [](HCLIENT c, const std::string& t) { return FtpLoginA(c, "bob", "pw", t.c_str()); }},
    };
    for (const Refusal& r : refusals) {
        FtpSetLastError(0);
        EXPECT_EQ(r.call(h, tooLong), FTP_ERROR) << r.what;
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER)) << r.what;
    }
    // A user name is required, whereas a password or an account may be left out.
    EXPECT_EQ(FtpUsernameA(h, nullptr), FTP_ERROR);
    EXPECT_EQ(FtpUsernameA(h, ""), FTP_ERROR);
    EXPECT_EQ(SentThenFence(), Lines{"NOOP"});

    // 128 bytes go out whole; the record keeps 127.
    Mark();
    EXPECT_EQ(FtpUsernameA(h, longest.c_str()), 331);
    EXPECT_EQ(Sent(), Lines{"USER " + longest});
    EXPECT_EQ(std::string(Record()->userName), longest.substr(0, 127));
}

TEST_F(SessionTest, SecretsLeaveNoTraceBehind) {
    Open();
    const std::string longSecret(100, 's');
    // The longer password goes first, so its tail would show if the shorter one were copied over
    // it without clearing the field.
    EXPECT_EQ(FtpLoginA(h, "bob", longSecret.c_str(), nullptr), 230);
    EXPECT_EQ(FtpPasswordA(h, "short"), 230);
    FtpClient* c = Record();
    EXPECT_STREQ(c->password, "short");
    // No tail of the longer password stays in the field, nor the line PASS was sent in.
    for (std::size_t i = std::strlen("short"); i < sizeof c->password; ++i)
        ASSERT_EQ(c->password[i], '\0') << i;
    const ControlState& control = ControlView(c);
    // Built with an explicit size, so the search covers the whole buffer and does not stop at the
    // first terminator.
    EXPECT_EQ(std::string(control.commandLine, sizeof control.commandLine).find("short"),
              std::string::npos);
}

// The arguments point into the very fields that the calls store to. Clearing a field before its
// argument has been copied would wipe the name or password being sent.
TEST_F(SessionTest, ReconnectionPassesTheStoredFieldsThemselves) {
    Open();
    ASSERT_EQ(FtpLoginA(h, "bob", "pw", "acc"), 230);
    FtpClient* c = Record();
    Mark();
    EXPECT_EQ(FtpUsernameA(h, c->userName), 331);
    EXPECT_EQ(FtpPasswordA(h, c->password), 230);
    EXPECT_STREQ(c->userName, "bob");
    EXPECT_STREQ(c->password, "pw");
    // SYST and PWD were still owed from the login and go out before the first new command.
    EXPECT_EQ(Sent(), (Lines{"SYST", "PWD", "USER bob", "PASS pw"}));
}

TEST_F(SessionTest, ProxyUserLoginNamesTheRemoteHost) {
    Open();
    for (DWORD type : {FTP_PROXY_USER, FTP_PROXY_LOGIN}) {
        FtpClient* c = Record();
        c->proxyType = type;
        // Changed after the connection is made, so it affects the text of the USER line and not
        // where the client is connected.
        std::strcpy(c->hostName, "10.1.2.3");
        Mark();
        EXPECT_EQ(FtpUsernameA(h, "anonymous"), 331);
        EXPECT_EQ(Sent(), Lines{"USER anonymous@10.1.2.3"});
        EXPECT_STREQ(Record()->userName, "anonymous");  // the bare name is kept
    }
    // With this type the proxy does not need the host in the user name, and USER carries the bare
    // name.
    Record()->proxyType = FTP_PROXY_OPEN;
    Mark();
    EXPECT_EQ(FtpUsernameA(h, "anonymous"), 331);
    EXPECT_EQ(Sent(), Lines{"USER anonymous"});
}

TEST_F(SessionTest, WideLoginSendsUtf8) {
    Open();
    EXPECT_EQ(FtpLoginW(h, W(u"b\u00f6b"), W(u"p\u20acss"), nullptr), 230);
    EXPECT_EQ(Sent(), (Lines{"USER b\xc3\xb6"
                             "b",
                             "PASS p\xe2\x82\xac"
                             "ss"}));
    EXPECT_EQ(FtpUsernameW(h, nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
}

// No connection is opened. The null name and the password of 200 characters would each be refused
// as arguments, so ERROR_FTP_HANDLE shows that the handle is looked at first.
TEST_F(SessionTest, LoginFunctionsCheckTheHandleFirst) {
    FtpSetLastError(0);
    EXPECT_EQ(FtpUsernameA(INVALID_CLIENT, nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    EXPECT_EQ(FtpLoginA(0, "a", std::string(200, 'x').c_str(), nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    EXPECT_EQ(FtpLogout(0), FTP_ERROR);
}

}  // namespace
}  // namespace qnf::test
