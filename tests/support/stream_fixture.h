// A logged-in client of the fake server, for the stream tests, in plain text or over TLS.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/control_fixture.h"
#include "support/fake_ftp_tls.h"

namespace qnf::test {

using Lines = std::vector<std::string>;

// How the client reaches the server; over TLS its data connections are protected too.
enum class Channel { kPlain, kExplicitTls, kImplicitTls };

class StreamTest : public ControlTest {
  protected:
    explicit StreamTest(Loopback family = Loopback::kIpv4) : ControlTest(family) {}

    // The connections of this test go over `channel`. For implicit TLS the first few
    // control connections (a rebuilt one too) start with the handshake.
    void Use(Channel channel) {
        channel_ = channel;
        if (channel == Channel::kPlain) return;
        tls_.emplace();
        if (channel == Channel::kExplicitTls) {
            server.On("AUTH", tls_->Auth());
        } else {
            for (int i = 0; i < kImplicitConnections; ++i) {
                if (i > 0) server.NextConnection();
                server.Do(tls_->Start()).Greet(kDefaultGreeting);
            }
        }
        server.On("PBSZ", "200 PBSZ=0");
        server.On("PROT", tls_->Prot());
    }

    HCLIENT Connect(UINT timeout = 5) {
        DWORD options = 0;
        if (channel_ == Channel::kExplicitTls) options = FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH;
        if (channel_ == Channel::kImplicitTls) options = FTP_OPTION_SECURE;
        return FtpConnectExA(server.host(), server.port(), timeout, options);
    }

    HCLIENT Login(bool passive = true) {
        HCLIENT h = Connect();
        EXPECT_NE(h, INVALID_CLIENT);
        EXPECT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
        FtpSetPassiveMode(h, passive);
        return h;
    }

    // Everything one download delivers through FtpRead calls of `size` bytes.
    static std::vector<std::string> ReadAll(HCLIENT h, int size) {
        std::vector<std::string> pieces;
        std::string buffer(static_cast<size_t>(size), '\0');
        for (;;) {
            int n = FtpRead(h, buffer.data(), size);
            if (n <= 0) break;
            pieces.push_back(buffer.substr(0, static_cast<size_t>(n)));
        }
        return pieces;
    }

    // Commands after the login and its automatic queries; over TLS without PBSZ and PROT,
    // which come once before the first data connection.
    Lines CommandsAfterLogin() const {
        Lines all = server.Commands();
        Lines tail;
        bool past = false;
        for (const auto& line : all) {
            bool protection = line.rfind("PBSZ ", 0) == 0 || line.rfind("PROT ", 0) == 0;
            if (past && !(protection && channel_ != Channel::kPlain)) tail.push_back(line);
            if (line.rfind("PASS", 0) == 0) past = true;
        }
        return tail;
    }

    Channel channel() const { return channel_; }

  private:
    static constexpr int kImplicitConnections = 10;
    Channel channel_ = Channel::kPlain;
    std::optional<FakeTls> tls_;
};

// A fixture run once over each channel: TEST_P(F, ...) with
//   using F = OverEachChannel<StreamTest>;
//   QNF_OVER_EACH_CHANNEL(F);
template <typename Fixture>
class OverEachChannel : public Fixture, public ::testing::WithParamInterface<Channel> {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        this->Use(GetParam());
    }
};

inline std::string ChannelName(const ::testing::TestParamInfo<Channel>& info) {
    switch (info.param) {
        case Channel::kPlain:
            return "Plain";
        case Channel::kExplicitTls:
            return "ExplicitTls";
        case Channel::kImplicitTls:
            return "ImplicitTls";
    }
    return "Unknown";
}

#define QNF_OVER_EACH_CHANNEL(fixture)                                                    \
    INSTANTIATE_TEST_SUITE_P(                                                             \
        Channels, fixture,                                                                \
        ::testing::Values(Channel::kPlain, Channel::kExplicitTls, Channel::kImplicitTls), \
        ChannelName)

}  // namespace qnf::test
