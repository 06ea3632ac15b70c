// A library initialised for the test and a fake server that speaks TLS with a certificate
// from a throw-away CA the client trusts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qnfcli32.h"
#include "support/fake_ftp_server.h"
#include "support/fake_ftp_tls.h"

namespace qnf::test {

constexpr DWORD kExplicit = FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH;

class TlsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FtpInitializeA(nullptr, nullptr)); }
    void TearDown() override { FtpUninitialize(); }

    // Explicit TLS as real servers offer it: AUTH, PBSZ and PROT answered.
    void ServeExplicit(FakeTls& with) {
        server.On("AUTH", with.Auth());
        server.On("PBSZ", "200 PBSZ=0");
        server.On("PROT", with.Prot());
    }
    void ServeImplicit(FakeTls& with) {
        server.Do(with.Start()).Greet(kDefaultGreeting);
        server.On("PBSZ", "200 PBSZ=0");
        server.On("PROT", with.Prot());
    }

    HCLIENT Connect(DWORD options = kExplicit, UINT timeout = 5) {
        return FtpConnectExA("127.0.0.1", server.port(), timeout, options);
    }
    HCLIENT ConnectAndLogin(DWORD options = kExplicit, UINT timeout = 5) {
        HCLIENT h = Connect(options, timeout);
        if (h != INVALID_CLIENT && FtpLoginA(h, "bob", "secret", nullptr) == FTP_ERROR) {
            FtpDisconnect(h);
            return INVALID_CLIENT;
        }
        return h;
    }

    // The whole remote file through FtpOpenFile/FtpRead; nullopt-like "<error N>" on failure.
    static std::string ReadAll(HCLIENT h, const char* name) {
        if (FtpOpenFileA(h, name, FTP_FILE_READ) == FTP_ERROR)
            return "<open error " + std::to_string(FtpGetLastError()) + ">";
        std::string out;
        char buffer[3000];
        int n;
        while ((n = FtpRead(h, buffer, sizeof buffer)) > 0) out.append(buffer, n);
        DWORD readError = FtpGetLastError();
        bool ended = FtpEndOfFile(h) == 1;
        int closed = FtpCloseFile(h);
        if (!ended) return "<read error " + std::to_string(readError) + ">";
        if (closed == FTP_ERROR) return "<close error " + std::to_string(FtpGetLastError()) + ">";
        return out;
    }
    static bool WriteAll(HCLIENT h, const char* name, const std::string& bytes) {
        if (FtpOpenFileA(h, name, FTP_FILE_WRITE) == FTP_ERROR) return false;
        bool ok = true;
        for (std::size_t at = 0; at < bytes.size() && ok; at += 7000) {
            std::size_t n = std::min<std::size_t>(7000, bytes.size() - at);
            ok = FtpWrite(h, bytes.data() + at, static_cast<INT>(n)) == static_cast<INT>(n);
        }
        return FtpCloseFile(h) != FTP_ERROR && ok;
    }

    static DWORD LastError() { return FtpGetLastError(); }

    FakeFtpServer server;
};

// A RETR that sends `file` over a fresh data connection and notes whether the
// connection's handshake resumed a session (the server side's view).
class ResumptionLog {
  public:
    Response Retr(std::string file) {
        auto state = state_;
        return Response([state, file](FakeFtpConnection& conn, const std::string&) {
            conn.Reply("150 Here it comes.");
            if (!conn.OpenData()) return;
            TlsStream* t = DataTls(conn);
            {
                std::lock_guard<std::mutex> guard(state->lock);
                state->resumed.push_back(t != nullptr && SSL_session_reused(t->ssl()) == 1);
            }
            conn.SendData(file);
            conn.CloseData();
            conn.Reply("226 Transfer complete.");
        });
    }
    std::vector<bool> Resumed() const {
        std::lock_guard<std::mutex> guard(state_->lock);
        return state_->resumed;
    }

  private:
    struct State {
        std::mutex lock;
        std::vector<bool> resumed;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Random-looking bytes, the same for the same seed.
inline std::string Pattern(std::size_t size, unsigned seed = 1) {
    std::string out(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return out;
}

}  // namespace qnf::test
