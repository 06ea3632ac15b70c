// The event-driven download example, run as a user would run it, against the
// fake server.
#include <gtest/gtest.h>

#include "support/fake_ftp_server.h"
#include "support/qnftp_runner.h"
#include "support/test_data.h"

namespace qnf::test {
namespace {

TEST(Examples, EventDrivenDownloadFetchesTheWholeFile) {
    FakeFtpServer server;
    TempDir dir;
    std::string file = RandomBytes(2000000, 9);
    server.On("RETR", Download{.chunks = {file.substr(0, 700000), file.substr(700000)},
                               .pause = Millis(50)});
    QnftpSetup setup;
    setup.program = QNF_EXAMPLES_DIR "/event_download";
    setup.Env("FTP_PASSWORD", "secret");
    QnftpRun run = RunQnftp(
        {"127.0.0.1", std::to_string(server.port()), "bob", "remote.bin", dir / "local.bin"},
        setup);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "2000000 bytes\n");
    EXPECT_TRUE(ReadFile(dir / "local.bin") == file);
}

}  // namespace
}  // namespace qnf::test
