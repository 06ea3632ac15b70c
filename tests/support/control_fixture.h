// A library initialised for the test and a fake server to connect to.
#pragma once

#include <gtest/gtest.h>

#include "qnfcli32.h"
#include "support/fake_ftp_server.h"

namespace qnf::test {

class ControlTest : public ::testing::Test {
  protected:
    explicit ControlTest(Loopback family = Loopback::kIpv4) : server(family) {}
    void SetUp() override { ASSERT_TRUE(FtpInitializeA(nullptr, nullptr)); }
    void TearDown() override { FtpUninitialize(); }

    HCLIENT Connect(UINT timeout = 5) { return FtpConnectA(server.host(), server.port(), timeout); }

    static DWORD LastError() { return FtpGetLastError(); }

    FakeFtpServer server;
};

}  // namespace qnf::test
