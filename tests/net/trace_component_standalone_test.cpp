// The project's trace component (found through LD_LIBRARY_PATH, set to the
// build tree by the test definition): what its trace file shows for real
// sessions, plain and over TLS, and that no password ever reaches it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "net/sockets.h"
#include "qnfcli32.h"
#include "support/qnftp_runner.h"
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class TraceFile : public TlsTest {
  protected:
    // Enables are counted, so one disable may not be enough, above all when a failed assertion
    // ended a test early. The loop goes on until nothing is left to undo, and the next test starts
    // with tracing off.
    void TearDown() override {
        while (FtpDisableTrace() != 0) {
        }
        TlsTest::TearDown();
    }

    // Logs in as bob with the password "secret", reads one file, logs out.
    void PlainSession() {
        server.On("RETR", Download{.chunks = {"hello data"}});
        HCLIENT h = FtpConnectA("127.0.0.1", server.port(), 5);
        ASSERT_NE(h, INVALID_CLIENT) << LastError();
        ASSERT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
        EXPECT_EQ(ReadAll(h, "f.txt"), "hello data");
        FtpDisconnect(h);
    }

    // Holds the trace files. As a member it outlives TearDown, so tracing has been switched off
    // before it is destroyed.
    TempDir dir;
};

TEST_F(TraceFile, RecordsEachSocketCallReadablyAndNeverThePassword) {
    std::string path = dir / "plain.log";
    ASSERT_EQ(FtpEnableTraceA(path.c_str(), TRACE_HEXDUMP), 1);
    PlainSession();
    // A failing call: the record names the error, and the caller still reads it.
    EXPECT_EQ(net::closesocket(987654), -1);
    EXPECT_EQ(net::WSAGetLastError(), ws::WSAENOTSOCK);
    ASSERT_EQ(FtpDisableTrace(), 1);

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string trace = Slurp(path);
    EXPECT_FALSE(Has(trace, "secret")) << trace;
    std::regex record(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} \[\d+\] \S.*)");
    std::istringstream lines(trace);
    int records = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("    ", 0) == 0) continue;  // a dump line
        EXPECT_TRUE(std::regex_match(line, record)) << line;
        ++records;
    }
    EXPECT_GT(records, 10);
    EXPECT_TRUE(std::regex_search(
        trace, std::regex("connect\\(s=\\d+, 127\\.0\\.0\\.1:" + std::to_string(server.port()))))
        << trace;
    EXPECT_TRUE(std::regex_search(trace, std::regex(R"(send\(s=\d+, len=10, flags=0\) = 10)")));
    EXPECT_TRUE(std::regex_search(trace, std::regex(R"(recv\(s=\d+, len=\d+, flags=0\) = \d+)")));
    EXPECT_TRUE(Has(trace, "closesocket(s=987654) = -1 WSAENOTSOCK (10038, ENOTSOCK)"));
    // Sends and receives are dumped: the commands, the PASS line masked, the file.
    EXPECT_TRUE(Has(trace, "55 53 45 52 20 62 6f 62 0d 0a")) << "USER bob";
    EXPECT_TRUE(Has(trace, "USER bob.."));
    EXPECT_TRUE(Has(trace, "PASS ******.."));
    EXPECT_TRUE(Has(trace, "hello data"));
    EXPECT_TRUE(Has(trace, "trace off"));
}

TEST_F(TraceFile, TlsSessionsShowTheLibrarysRecordsAndNoPassword) {
    FakeTls tls;
    ServeExplicit(tls);
    // A TLS record carries at most 16384 bytes of plaintext, so 50000 bytes arrive in at least
    // four records.
    std::string file = Pattern(50000);
    server.On("RETR", Download{.chunks = {file}});
    std::string path = dir / "tls.log";
    ASSERT_EQ(FtpEnableTraceA(path.c_str(), TRACE_HEXDUMP), 1);
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    // Reading the file back whole also shows that tracing leaves the decrypted data as it was.
    EXPECT_EQ(ReadAll(h, "big.bin"), file);
    FtpDisconnect(h);
    FtpDisableTrace();

    std::string trace = Slurp(path);
    EXPECT_FALSE(Has(trace, "secret"));
    EXPECT_TRUE(std::regex_search(trace, std::regex(R"(info: Encrypted buffer of \d+ bytes)")));
    EXPECT_TRUE(std::regex_search(trace, std::regex(R"(info: Decrypted buffer of \d+ bytes)")));
    // The login runs inside the encrypted connection, where the socket calls carry ciphertext. A
    // readable PASS line and 230 reply therefore come from the records the library writes itself.
    EXPECT_TRUE(Has(trace, "PASS ******.."));
    EXPECT_TRUE(Has(trace, "230 "));
}

TEST_F(TraceFile, WithoutTheDumpFlagOnlyTheCallsAreWritten) {
    std::string path = dir / "calls.log";
    ASSERT_EQ(FtpEnableTraceA(path.c_str(), TRACE_INFO), 1);
    PlainSession();
    FtpDisableTrace();
    std::string trace = Slurp(path);
    EXPECT_TRUE(Has(trace, "send(s="));
    // Four spaces and offset 0000 open the first line of a dump, so not even a short one was
    // written.
    EXPECT_FALSE(Has(trace, "    0000: ")) << trace;
    EXPECT_FALSE(Has(trace, "hello data"));
}

// Enables nest: the inner disable flushes but recording goes on until the outer one.
TEST_F(TraceFile, ANewNameSwitchesFilesAndTheLastDisableStops) {
    std::string first = dir / "first.log", second = dir / "second.log";
    ASSERT_EQ(FtpEnableTraceA(first.c_str(), 0), 1);
    net::closesocket(1111111);
    ASSERT_EQ(FtpEnableTraceA(second.c_str(), 0), 1);
    net::closesocket(2222222);
    ASSERT_EQ(FtpDisableTrace(), 1);
    std::string afterDisable = Slurp(second);
    net::closesocket(3333333);
    ASSERT_EQ(FtpDisableTrace(), 1);
    std::string afterLast = Slurp(second);
    net::closesocket(6666666);

    EXPECT_TRUE(Has(Slurp(first), "s=1111111"));
    EXPECT_FALSE(Has(Slurp(first), "s=2222222"));
    EXPECT_TRUE(Has(afterDisable, "s=2222222")) << "flushed by the disable";
    EXPECT_FALSE(Has(afterDisable, "trace off")) << "one enable is still open";
    EXPECT_TRUE(Has(afterLast, "s=3333333")) << "still on after the inner disable";
    EXPECT_TRUE(Has(afterLast, "trace off"));
    EXPECT_FALSE(Has(Slurp(second), "s=6666666")) << "off after the outer disable";
}

// A refused file leaves recording off, but its enable still counts for the disables.
TEST_F(TraceFile, ARefusedEnableIsMatchedByADisableToo) {
    std::string path = dir / "kept.log";
    ASSERT_EQ(FtpEnableTraceA(path.c_str(), 0), 1);
    EXPECT_EQ(FtpEnableTraceA(dir.path().c_str(), 0), 0) << "a directory";
    FtpDisableTrace();
    ASSERT_EQ(FtpEnableTraceA(path.c_str(), 0), 1);
    FtpDisableTrace();
    net::closesocket(7777777);
    FtpDisableTrace();
    net::closesocket(8888888);
    EXPECT_TRUE(Has(Slurp(path), "s=7777777"));
    EXPECT_FALSE(Has(Slurp(path), "s=8888888"));
}

TEST_F(TraceFile, NoNameWritesTheDefaultFileInTheWorkingDirectory) {
    auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    BOOL on = FtpEnableTraceA(nullptr, 0);
    net::closesocket(4444444);
    FtpDisableTrace();
    // The working directory belongs to the whole process. It is put back before the first ASSERT,
    // because a failing ASSERT leaves the test at once and later tests would then run in the
    // temporary directory.
    std::filesystem::current_path(home);
    ASSERT_EQ(on, 1);
    struct stat st {};
    ASSERT_EQ(stat((dir / "qnfnethook.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(Has(Slurp(dir / "qnfnethook.log"), "s=4444444"));
}

TEST_F(TraceFile, ALinkOrAnotherKindOfFileIsRefused) {
    WriteFile(dir / "target", "");
    std::filesystem::create_symlink(dir / "target", dir / "link.log");
    EXPECT_EQ(FtpEnableTraceA((dir / "link.log").c_str(), 0), 0);
    EXPECT_EQ(FtpEnableTraceA(dir.path().c_str(), 0), 0) << "a directory";
    net::closesocket(5555555);
    // Still empty after a socket call: the link was not followed and the refused enable left
    // nothing writing to its target.
    EXPECT_EQ(Slurp(dir / "target"), "");
    // An existing file of the user's is narrowed to the user alone.
    WriteFile(dir / "open.log", "");
    // Set outright because the mode of a new file depends on the umask. 0644 lets group and others
    // read, and the enable has to take exactly that away.
    chmod((dir / "open.log").c_str(), 0644);
    EXPECT_EQ(FtpEnableTraceA((dir / "open.log").c_str(), 0), 1);
    struct stat st {};
    ASSERT_EQ(stat((dir / "open.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace qnf::test
