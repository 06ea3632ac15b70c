// The C++ header against vsftpd, plain and with explicit TLS: the session the
// Python tests run, through qnf::client.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qnfcli32.hpp"
#include "support/real_servers.h"
#include "support/test_data.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

// Runs the qnf::client wrapper against a real vsftpd, once without TLS and once with explicit TLS.
// SetUp makes a scratch directory, starts the server and fills the options that Connect passes to
// each new client; the test bodies then drive that client and compare results with local files or
// expected errors. TearDown still runs when SetUp fails or skips, so it has to cope with a
// half-built fixture.
class CppWrapper : public ::testing::TestWithParam<Tls> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qnf-cpp-wrapper-XXXXXX";
        // mkdtemp rewrites the X characters in place, so the pattern must be a writable array. The
        // path is stored only on success, which is why TearDown tests for an empty one before
        // deleting.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        local = pattern;
        QNF_START_REAL_SERVER_OR_SKIP(server, ServerKind::kVsftpd, GetParam());
        // Must be set before Connect; TearDown unsets it because the environment outlives the
        // fixture and would reach the next instance.
        if (GetParam() != Tls::kNone) setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1);
        options.tls = GetParam() == Tls::kNone ? security::plain : security::explicit_tls;
        options.port = static_cast<unsigned>(server.port());
        options.timeout = 20;
    }
    void TearDown() override {
        unsetenv("SSL_CERT_FILE");
        server.Stop();
        if (!local.empty()) fs::remove_all(local);
    }

    client Connect() { return client("127.0.0.1", server.user(), server.password(), options); }

    // Declared first, so it is constructed before the other members and destroyed after them;
    // clients are locals of the test bodies and end earlier still.
    library lib;
    RealServer server;
    connect_options options;
    fs::path local;
};

TEST_P(CppWrapper, SessionListsTransfersAndStreams) {
    const std::string bytes = RandomBytes(1 << 20, 7);
    // The temporary stream closes at the end of this statement, so the file is complete before put
    // reads it.
    std::ofstream(local / "up.bin", std::ios::binary) << bytes;
    client ftp = Connect();
    EXPECT_EQ(ftp.pwd(), "/");
    ftp.mkdir("cpp");
    ftp.cd("cpp");

    std::vector<std::uint64_t> seen;
    ftp.put((local / "up.bin").string(), "copy.bin",
            [&](std::uint64_t done, std::uint64_t) { seen.push_back(done); });
    // Fatal check, because back() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), bytes.size());
    ftp.get("copy.bin", (local / "down.bin").string());
    EXPECT_TRUE(ReadFile(local / "down.bin") == bytes) << "download differs";
    EXPECT_EQ(ftp.size("copy.bin"), bytes.size());

    {
        remote_file out = ftp.open("note.txt", open_mode::write);
        out.write("hello\n");
        out.close();
    }
    EXPECT_EQ(ftp.open("note.txt").read_all(), "hello\n");

    std::map<std::string, file_info> found;
    for (const file_info& f : ftp.list()) found[f.name] = f;
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found["copy.bin"].size, bytes.size());
    EXPECT_FALSE(found["copy.bin"].is_dir);
    EXPECT_GE(found["note.txt"].modified.wYear, 2024);
    ftp.cdup();
    found.clear();
    for (const file_info& f : ftp.list()) found[f.name] = f;
    EXPECT_TRUE(found["cpp"].is_dir);
}

TEST_P(CppWrapper, FailuresCarryCodeTextAndReply) {
    client ftp = Connect();
    try {
        ftp.get("missing.bin", (local / "m").string());
        FAIL() << "no error";
    } catch (const error& e) {
        EXPECT_EQ(e.code(), static_cast<DWORD>(ERROR_FTP_ACCESS));
        EXPECT_EQ(e.text(), "Unable to access file on server");
        EXPECT_EQ(e.reply_code(), 550);
        EXPECT_FALSE(e.reply().empty());
    }
    // The failed download must leave the session usable.
    EXPECT_EQ(ftp.pwd(), "/");
    try {
        client("127.0.0.1", server.user(), "wrong", options);
        FAIL() << "no error";
    } catch (const error& e) {
        EXPECT_EQ(e.reply_code(), 530);
    }
}

TEST_P(CppWrapper, ProgressExceptionsReachTheCaller) {
    std::ofstream(local / "p.bin", std::ios::binary) << RandomBytes(1 << 18, 3);
    client ftp = Connect();
    EXPECT_THROW(ftp.put((local / "p.bin").string(), "p.bin",
                         [](std::uint64_t, std::uint64_t) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_EQ(ftp.pwd(), "/");
}

TEST_P(CppWrapper, DestructorAndMoveDisconnectOnce) {
    // Kept outside the block so the handle can be queried after its owner is gone.
    HCLIENT handle = INVALID_CLIENT;
    {
        client ftp = Connect();
        client moved = std::move(ftp);
        EXPECT_FALSE(ftp.connected());
        handle = moved.handle();
        EXPECT_NE(FtpGetSocket(handle), -1);
    }
    EXPECT_EQ(FtpGetSocket(handle), -1);
    // Read directly after the failing call, before another call can replace the error.
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
}

INSTANTIATE_TEST_SUITE_P(Vsftpd, CppWrapper, ::testing::Values(Tls::kNone, Tls::kExplicit),
                         [](const auto& info) { return std::string(TlsName(info.param)); });

}  // namespace
}  // namespace qnf::test
