// A client connected to the fake server, optionally logged in with the automatic SYST and
// PWD already behind it, so that a test sees exactly the lines its own calls send.
#pragma once

#include <string>
#include <vector>

#include "frame/client.h"
#include "frame/handles.h"
#include "support/control_fixture.h"

namespace qnf::test {

using Lines = std::vector<std::string>;

class SessionTest : public ControlTest {
  protected:
    void TearDown() override {
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        ControlTest::TearDown();
    }

    void Open() {
        h = Connect();
        ASSERT_NE(h, INVALID_CLIENT);
    }

    // USER, PASS (the fake server's defaults) and a NOOP that carries the automatic queries.
    void LogIn() {
        Open();
        ASSERT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
        ASSERT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
        Mark();
    }

    void Mark() { mark_ = server.Commands().size(); }

    // Lines received since the last Mark().
    Lines Sent() const {
        Lines all = server.Commands();
        return Lines(all.begin() + static_cast<long>(mark_), all.end());
    }

    // A NOOP as a fence, then the lines since the mark: {"NOOP"} means nothing else went out.
    Lines SentThenFence() {
        EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200);
        return Sent();
    }

    FtpClient* Record() const { return GetClientRecord(h); }

    HCLIENT h = INVALID_CLIENT;

  private:
    std::size_t mark_ = 0;
};

}  // namespace qnf::test
