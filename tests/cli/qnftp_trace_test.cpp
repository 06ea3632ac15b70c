// qnftp --trace: the trace component is found by the ordinary library search,
// so one put first with LD_LIBRARY_PATH wins over the one beside the library.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/fake_ftp_server.h"
#include "support/qnftp_runner.h"

namespace qnf::test {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class QnftpTrace : public ::testing::Test {
  protected:
    void SetUp() override {
        QNF_REQUIRE_QNFTP();
        server.On("RETR", Download{.chunks = {"file body"}});
        server.On("SIZE", "213 9");
    }
    QnftpRun Get(const std::string& trace, const std::string& libraryPath) {
        std::string url = "ftp://alice@127.0.0.1:" + std::to_string(server.port()) + "/f.txt";
        return RunQnftp(
            {"--trace", trace, "get", url, dir / "f.txt"},
            QnftpSetup{}.Env("QNFTP_PASSWORD", "hunter2").Env("LD_LIBRARY_PATH", libraryPath));
    }

    FakeFtpServer server;
    TempDir dir;
};

TEST_F(QnftpTrace, AComponentFirstOnTheLibraryPathIsTheOneLoaded) {
    QnftpRun run = Get(dir / "trace.log", QNF_TRACE_RECORDER_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string trace = Slurp(dir / "trace.log");
    EXPECT_EQ(trace.rfind("recorder: enable 0\n", 0), 0u) << trace;
    EXPECT_NE(trace.find("recorder: connect"), std::string::npos);
    // What the hook itself is handed never holds the password.
    EXPECT_NE(trace.find("recorder: send USER alice"), std::string::npos);
    EXPECT_NE(trace.find("recorder: send PASS *******"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("hunter2"), std::string::npos);
    EXPECT_NE(trace.find("recorder: disable"), std::string::npos) << "ended with the session";
}

TEST_F(QnftpTrace, TheProjectsComponentWritesAPrivateTrace) {
    QnftpRun run = Get(dir / "trace.log", QNF_TRACE_COMPONENT_DIR);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Slurp(dir / "f.txt"), "file body");
    std::string trace = Slurp(dir / "trace.log");
    EXPECT_NE(trace.find("] connect(s="), std::string::npos) << trace;
    EXPECT_NE(trace.find("trace off"), std::string::npos);
    EXPECT_EQ(trace.find("hunter2"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat((dir / "trace.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(QnftpTrace, WithoutAComponentTheSessionRunsUntracedWithAWarning) {
    // A directory of its own as the whole search path cannot hide an
    // installed component, so point the name at one that is not loadable.
    WriteFile(dir / "libqnfnethook.so.1", "not a library");
    QnftpRun run = Get(dir / "trace.log", dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Slurp(dir / "f.txt"), "file body");
    EXPECT_NE(run.err.find("no socket trace"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qnf::test
