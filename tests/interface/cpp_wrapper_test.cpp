// The C++ header against vsftpd, plain and with explicit TLS: the session the
// Python tests run, through qnf::client.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qnfcli32.hpp"
#include "support/digest_hex.h"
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
    std::ofstream(local / "up.bin", std::ios::binary) << bytes;
    client ftp = Connect();
    EXPECT_EQ(ftp.pwd(), "/");
    ftp.mkdir("cpp");
    ftp.cd("cpp");

    std::vector<std::uint64_t> seen;
    ftp.put((local / "up.bin").string(), "copy.bin",
            [&](std::uint64_t done, std::uint64_t) { seen.push_back(done); });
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
    EXPECT_EQ(found["note.txt"].permissions, 0644u);
    EXPECT_EQ(found["copy.bin"].size, bytes.size());
    EXPECT_FALSE(found["copy.bin"].is_dir);
    EXPECT_GE(found["note.txt"].modified.wYear, 2024);
    ftp.cdup();
    found.clear();
    for (const file_info& f : ftp.list()) found[f.name] = f;
    EXPECT_TRUE(found["cpp"].is_dir);
}

// Through a SOCKS5 proxy, with the active-mode settings and keepalive: the server sees the
// proxy's address and the transfer is whole.
TEST_P(CppWrapper, ThroughASocksProxyWithTheActiveSettings) {
    RealServer socks;
    QNF_START_REAL_SERVER_OR_SKIP(socks, ServerKind::kSocks5);
    const std::string bytes = RandomBytes(256 << 10, 8);
    std::ofstream(local / "up.bin", std::ios::binary) << bytes;
    options.proxy_type = FTP_NETPROXY_SOCKS5;
    options.proxy_host = "127.0.0.2";
    options.proxy_port = static_cast<unsigned>(socks.port());
    options.keepalive = 30;
    client ftp = Connect();
    EXPECT_EQ(ftp.command("STAT"), 211);
    EXPECT_NE(ftp.last_reply().second.find("Connected to 127.0.0.2"), std::string::npos)
        << ftp.last_reply().second;
    ftp.put((local / "up.bin").string(), "proxied.bin");
    ftp.get("proxied.bin", (local / "down.bin").string());
    EXPECT_TRUE(ReadFile(local / "down.bin") == bytes);

    connect_options bad = options;
    bad.active_address = "not an address";
    EXPECT_THROW(client("127.0.0.1", bad), error);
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

TEST_P(CppWrapper, BusyClientAndQuietEarlyClose) {
    std::ofstream(fs::path(server.root()) / "stream.bin", std::ios::binary)
        << RandomBytes(4 << 20, 5);
    client ftp = Connect();
    remote_file in = ftp.open("stream.bin");
    char head[100];
    EXPECT_EQ(in.read(head, sizeof head), sizeof head);
    try {
        ftp.pwd();
        FAIL() << "a command went out while a stream was open";
    } catch (const error& e) {
        EXPECT_EQ(e.code(), static_cast<DWORD>(ERROR_FTP_DATAOPEN));
        EXPECT_NE(std::string(e.what()).find("stream.bin"), std::string::npos) << e.what();
        EXPECT_EQ(e.reply_code(), 0);
    }
    in.close();  // half-read: an abort, not an error
    EXPECT_EQ(ftp.pwd(), "/");
}

TEST_P(CppWrapper, ErrorsCarryOnlyTheirOwnReply) {
    client ftp = Connect();
    ftp.command("NOOP");
    struct Case {
        std::function<void()> action;
        DWORD code;
        int reply;
    };
    const std::vector<Case> cases = {
        // A local file that cannot be made: nothing of the server rides on it.
        {[&] { ftp.get("x", local / "no" / "dir" / "x"); }, ERROR_FTP_ACCESS, 550},
        {[&] { ftp.put(local / "missing.txt", "x"); }, ERROR_FTP_OPENFILE, 0},
        {[&] { ftp.stat("missing.txt"); }, ERROR_FTP_ACCESS, -1},
        {[&] { ftp.stat("wild*card"); }, ERROR_FTP_NOTSUPPORTED, 0},
    };
    for (const Case& c : cases) {
        ftp.command("NOOP");
        try {
            c.action();
            ADD_FAILURE() << "no error for code " << c.code;
        } catch (const error& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
            if (c.reply >= 0) {
                EXPECT_EQ(e.reply_code(), c.reply) << e.what();
            }
            EXPECT_NE(e.reply_code(), 200) << e.what();
            std::string what = e.what();
            EXPECT_FALSE(what.empty() || what.back() == ' ' || what.back() == '\n') << what;
        }
    }
    EXPECT_FALSE(ftp.exists("missing.txt"));
    EXPECT_EQ(ftp.pwd(), "/");
}

INSTANTIATE_TEST_SUITE_P(Vsftpd, CppWrapper, ::testing::Values(Tls::kNone, Tls::kExplicit),
                         [](const auto& info) { return std::string(TlsName(info.param)); });

// Sizes past 4 GiB, links and MLSD seconds, on a LIST-only server and on one with MLSD.
class CppWrapperFiles : public ::testing::TestWithParam<ServerKind> {
  protected:
    void SetUp() override {
        QNF_START_REAL_SERVER_OR_SKIP(server, GetParam(), Tls::kNone);
        options.port = static_cast<unsigned>(server.port());
        options.timeout = 20;
        root = server.root();
    }
    void TearDown() override { server.Stop(); }
    client Connect() { return client("127.0.0.1", server.user(), server.password(), options); }

    library lib;
    RealServer server;
    connect_options options;
    fs::path root;
};

TEST_P(CppWrapperFiles, HugeFilesLinksAndSeconds) {
    constexpr std::uint64_t kHuge = 5ull << 30;
    {
        std::ofstream huge(root / "huge.bin", std::ios::binary);
        huge.seekp(static_cast<std::streamoff>(kHuge - 4));
        huge << "tail";
    }
    fs::create_directory(root / "sub");
    fs::create_symlink("huge.bin", root / "to-file");
    fs::create_directory_symlink("sub", root / "to-dir");
    // A recent time with seconds, for LIST to show the time of day too.
    std::time_t stamp = std::time(nullptr) - 20 * 86400;
    stamp -= stamp % 60;
    stamp += 37;
    timeval times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(::utimes((root / "sub").c_str(), times), 0);

    client ftp = Connect();
    EXPECT_EQ(ftp.size("huge.bin"), kHuge);
    EXPECT_EQ(ftp.stat("huge.bin").size, kHuge);
    std::map<std::string, file_info> found;
    for (const file_info& f : ftp.list()) found[f.name] = f;
    ASSERT_EQ(found.count("huge.bin"), 1u);
    EXPECT_EQ(found["huge.bin"].size, kHuge);
    EXPECT_TRUE(found["sub"].is_dir);
    EXPECT_EQ(found["sub"].permissions, 0755u);
    for (const char* link : {"to-file", "to-dir"}) {
        EXPECT_TRUE(found[link].is_link) << link;
        EXPECT_FALSE(found[link].is_dir) << link;
    }
    EXPECT_EQ(found["to-file"].link_target.value_or("(none)"), "huge.bin");
    EXPECT_EQ(found["to-dir"].link_target.value_or("(none)"), "sub");
    bool mlsd = GetParam() == ServerKind::kProftpd;
    EXPECT_EQ(found["sub"].modified.wSecond, mlsd ? 37 : 0);

    // A download resumed past 4 GiB, into a sparse local file of that size.
    fs::path partial = root.parent_path() / "partial.bin";
    std::ofstream(partial, std::ios::binary).close();
    fs::resize_file(partial, kHuge - 4);
    transfer_options resume;
    resume.resume = true;
    ftp.get("huge.bin", partial, resume);
    EXPECT_EQ(fs::file_size(partial), kHuge);
    std::ifstream back(partial, std::ios::binary);
    back.seekg(static_cast<std::streamoff>(kHuge - 4));
    std::string tail(4, '\0');
    back.read(tail.data(), 4);
    EXPECT_EQ(tail, "tail");
    remote_file in = ftp.open("huge.bin", open_mode::read, kHuge - 4);
    EXPECT_EQ(in.read_all(), "tail");
}

std::string Digest(const EVP_MD* kind, const std::string& bytes) {
    return DigestHex(kind, bytes);
}

// Digests, verification, remote times, the parallel get and the mirror, through the
// wrapper: proftpd has digests, vsftpd none.
TEST_P(CppWrapperFiles, DigestsVerificationTimesParallelAndMirror) {
    const bool digests = GetParam() == ServerKind::kProftpd;
    const qnf::verification outcome =
        digests ? qnf::verification::matched : qnf::verification::unavailable;
    const std::string bytes = RandomBytes(5u << 20, 3);
    fs::create_directory(root / "tree");
    fs::create_directory(root / "tree" / "sub");
    std::ofstream(root / "tree" / "big.bin", std::ios::binary) << bytes;
    std::ofstream(root / "tree" / "sub" / "small.txt", std::ios::binary) << "small";
    char pattern[] = "/tmp/qnf-cpp-digests-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path local = pattern;

    client ftp = Connect();
    if (digests) {
        EXPECT_EQ(ftp.hash("tree/sub/small.txt", hash_algorithm::md5), Digest(EVP_md5(), "small"));
        EXPECT_EQ(ftp.hash("tree/sub/small.txt", hash_algorithm::sha256, 1, 3),
                  Digest(EVP_sha256(), "ma"));
    } else {
        try {
            ftp.hash("tree/sub/small.txt");
            ADD_FAILURE() << "vsftpd has no digests";
        } catch (const qnf::error& e) {
            EXPECT_EQ(e.code(), static_cast<DWORD>(ERROR_FTP_NOTSUPPORTED));
        }
    }

    EXPECT_EQ(ftp.verified(), qnf::verification::none);
    ftp.verify(hash_algorithm::automatic);
    ftp.get("tree/big.bin", local / "big.bin");
    EXPECT_EQ(ftp.verified(), outcome);
    ftp.transfer_connections(3);
    EXPECT_EQ(ftp.transfer_connections(), 3u);
    ftp.get_parallel("tree/big.bin", local / "parallel.bin");
    EXPECT_EQ(ftp.verified(), outcome);
    EXPECT_TRUE(ReadFile((local / "parallel.bin").string()) == bytes);
    ftp.put_parallel(local / "parallel.bin", "up.bin");
    EXPECT_EQ(ftp.verified(), outcome);
    EXPECT_TRUE(ReadFile((root / "up.bin").string()) == bytes);
    ftp.verify(hash_algorithm::none);

    mirror_options how;
    how.verify = true;
    std::vector<std::pair<std::string, qnf::verification>> copies;
    how.on_action = [&](const mirror_action& a) {
        if (a.action == mirror_action::copy) copies.emplace_back(a.path, a.verified);
        return true;
    };
    mirror_result first = ftp.mirror(local / "mirror", "tree", how);
    EXPECT_EQ(first.copied, 2u);
    EXPECT_EQ(first.bytes, bytes.size() + 5);
    EXPECT_EQ(first.not_verified, digests ? 0u : 2u);
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, (std::vector<std::pair<std::string, qnf::verification>>{
                          {"big.bin", outcome}, {"sub/small.txt", outcome}}));
    EXPECT_EQ(ftp.mirror(local / "mirror", "tree").copied, 0u) << "nothing to do the second time";

    // A callback that says stop ends the mirror with ERROR_FTP_CANCELED; so does one that throws,
    // with its own exception.
    fs::remove(local / "mirror" / "sub" / "small.txt");
    how.on_action = [](const mirror_action&) { return false; };
    mirror_result counts;
    try {
        ftp.mirror(local / "mirror", "tree", how, &counts);
        ADD_FAILURE() << "the callback stopped it";
    } catch (const qnf::error& e) {
        EXPECT_EQ(e.code(), static_cast<DWORD>(ERROR_FTP_CANCELED));
    }
    how.on_action = [](const mirror_action&) -> bool { throw std::logic_error("mine"); };
    EXPECT_THROW(ftp.mirror(local / "mirror", "tree", how), std::logic_error);

    // Named files both ways over the three connections, each to its own name; a missing one
    // throws with the server's refusal, and the list is not started again.
    std::vector<std::pair<std::string, fs::path>> down;
    for (const char* name : {"tree/big.bin", "tree/sub/small.txt", "tree/big.bin"})
        down.emplace_back(name, local / ("named-" + std::to_string(down.size())));
    ftp.get_files(down);
    EXPECT_TRUE(ReadFile((local / "named-0").string()) == bytes);
    EXPECT_EQ(ReadFile((local / "named-1").string()), "small");
    EXPECT_TRUE(ReadFile((local / "named-2").string()) == bytes);
    ftp.put_files({{local / "named-1", "named-up-1"}, {local / "named-0", "named-up-0"}});
    EXPECT_EQ(ReadFile((root / "named-up-1").string()), "small");
    EXPECT_TRUE(ReadFile((root / "named-up-0").string()) == bytes);
    try {
        ftp.get_files({{"tree/missing", local / "missing"}, {"tree/big.bin", local / "after"}});
        ADD_FAILURE() << "the first file is missing";
    } catch (const qnf::error& e) {
        EXPECT_EQ(e.code(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    }
    ftp.get_files({});  // nothing to copy is no failure

    // Remote times, from a time point in UTC; the uploaded copy is the user's own.
    ftp.put(local / "big.bin", "timed.bin");
    const std::chrono::system_clock::time_point when =
        std::chrono::system_clock::from_time_t(1614834367);  // 2021-03-04 05:06:07 UTC
    ftp.set_mtime("timed.bin", when);
    file_info timed = ftp.stat("timed.bin");
    if (digests) {  // MLST gives the seconds
        EXPECT_EQ(timed.modified.wYear, 2021);
        EXPECT_EQ(timed.modified.wMonth, 3);
        EXPECT_EQ(timed.modified.wDay, 4);
        EXPECT_EQ(timed.modified.wHour, 5);
        EXPECT_EQ(timed.modified.wMinute, 6);
        EXPECT_EQ(timed.modified.wSecond, 7);
    } else {
        EXPECT_EQ(timed.modified.wYear, 2021);
        EXPECT_EQ(timed.modified.wMonth, 3);
        EXPECT_EQ(timed.modified.wDay, 4);
    }
    fs::remove_all(local);
}

INSTANTIATE_TEST_SUITE_P(Servers, CppWrapperFiles,
                         ::testing::Values(ServerKind::kVsftpd, ServerKind::kProftpd),
                         [](const auto& info) {
                             return info.param == ServerKind::kVsftpd ? "vsftpd" : "proftpd";
                         });

}  // namespace
}  // namespace qnf::test
