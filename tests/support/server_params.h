// Real-server tests run against each server, in passive and in active mode.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/real_servers.h"

namespace qnf::test {

using ServerAndMode = std::tuple<ServerKind, bool>;  // the server, passive mode

inline auto EveryServerPassiveAndActive() {
    return ::testing::Combine(
        ::testing::Values(ServerKind::kVsftpd, ServerKind::kPureFtpd, ServerKind::kProftpd),
        ::testing::Bool());
}

// "vsftpdPassive", "proftpdActive", ...
inline std::string ServerAndModeName(const ::testing::TestParamInfo<ServerAndMode>& info) {
    return std::string(ServerName(std::get<0>(info.param))) +
           (std::get<1>(info.param) ? "Passive" : "Active");
}

}  // namespace qnf::test
