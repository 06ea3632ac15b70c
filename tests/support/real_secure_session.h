// A client logged in to a real server on loopback, plain or over explicit TLS, in image type
// and passive mode, with a local scratch directory, for tests parameterised by server and TLS.
//
//   class RealThings : public RealSecureSessionTest {};
//   TEST_P(RealThings, ...) { MakeFile("a", "bytes"); ... h, server, OnDisk("a"), Local("b") }
//   INSTANTIATE_TEST_SUITE_P(Proftpd, RealThings, ::testing::Combine(
//       ::testing::Values(ServerKind::kProftpd), ::testing::Values(Tls::kNone, Tls::kExplicit)),
//       ServerAndTlsName);
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>

#include "qnfcli32.h"
#include "support/portable.h"
#include "support/real_servers.h"
#include "support/real_session.h"
#include "support/trusted_ca.h"

namespace qnf::test {

using ServerAndTls = std::tuple<ServerKind, Tls>;

inline std::string ServerAndTlsName(const ::testing::TestParamInfo<ServerAndTls>& info) {
    return std::string(ServerName(std::get<0>(info.param))) + TlsName(std::get<1>(info.param));
}

class RealSecureSessionTest : public ::testing::TestWithParam<ServerAndTls> {
  protected:
    void SetUp() override {
        local = MakeTempDirectory("qnf-real-secure");
        ASSERT_FALSE(local.empty());
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        initialized_ = true;
        QNF_START_REAL_SERVER_OR_SKIP(server, kind(), tls());
        if (tls() != Tls::kNone) trust_.emplace(server.ca_file());
        h = Connect();
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        char path[512] = "";
        ASSERT_EQ(FtpGetDirectoryA(h, path, sizeof path), 257);
        home = path;
    }
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        server.Stop();
        if (initialized_) FtpUninitialize();
        trust_.reset();
        if (!local.empty()) std::filesystem::remove_all(local);
    }

    ServerKind kind() const { return std::get<0>(GetParam()); }
    Tls tls() const { return std::get<1>(GetParam()); }

    // Another logged-in client of the same server (image type, passive), or INVALID_CLIENT.
    HCLIENT Connect(DWORD extra = 0) {
        DWORD options = extra;
        if (tls() == Tls::kExplicit)
            options |= FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | FTP_OPTION_SECURE_AUTH_TLS;
        if (tls() == Tls::kImplicit) options |= FTP_OPTION_SECURE;
        HCLIENT client = FtpConnectExA("127.0.0.1", server.port(), 10, options);
        if (client == INVALID_CLIENT) return client;
        if (FtpLoginA(client, server.user().c_str(), server.password().c_str(), nullptr) != 230 ||
            FtpSetFileType(client, FILE_TYPE_IMAGE) != 200) {
            FtpDisconnect(client);
            return INVALID_CLIENT;
        }
        FtpSetPassiveMode(client, 1);
        return client;
    }

    std::filesystem::path OnDisk(const std::string& name) const {
        return ServedPath(server, home, name);
    }
    std::string Local(const std::string& name) const { return (local / name).string(); }

    // A file in the served tree, owned like the tree, its directories made as needed.
    void MakeFile(const std::string& name, const std::string& bytes) {
        std::filesystem::path file = OnDisk(name);
        MakeDirectories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        Own(file);
    }
    void MakeDirectories(const std::filesystem::path& directory) {
        if (std::filesystem::exists(directory)) return;
        MakeDirectories(directory.parent_path());
        std::filesystem::create_directory(directory);
        Own(directory);
    }
    void Own(const std::filesystem::path& path) { ASSERT_TRUE(OwnLike(path, server.root())); }

    RealServer server;
    HCLIENT h = INVALID_CLIENT;
    std::string home;
    std::filesystem::path local;

  private:
    bool initialized_ = false;
    std::optional<TrustedCa> trust_;
};

}  // namespace qnf::test
