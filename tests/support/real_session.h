// A client logged in to a real server on loopback, in image type and in the data-connection
// mode the test parameter names, with a local scratch directory of its own.
//
//   class RealThings : public RealSessionTest {};
//   TEST_P(RealThings, ...) { ... h, server, OnDisk("name"), Local("name") ... }
//   INSTANTIATE_TEST_SUITE_P(Servers, RealThings, EveryServerPassiveAndActive(),
//                            ServerAndModeName);
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qnfcli32.h"
#include "support/real_servers.h"
#include "support/server_params.h"

namespace qnf::test {

// Where the remote name `name` of the login directory `home` lies on disk: servers that
// chroot report paths below their tree, the others the full path.
std::filesystem::path ServedPath(const RealServer& server, const std::string& home,
                                 const std::string& name);

class RealSessionTest : public ::testing::TestWithParam<ServerAndMode> {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path OnDisk(const std::string& name) const {
        return ServedPath(server, home, name);
    }
    std::string Local(const std::string& name) const { return (local / name).string(); }

    RealServer server;
    HCLIENT h = INVALID_CLIENT;
    std::string home;             // the login directory, as PWD gives it
    std::filesystem::path local;  // removed with everything in it afterwards

  private:
    bool initialized_ = false;
};

}  // namespace qnf::test
