// A logged-in client of the fake server, for the stream tests.
#pragma once

#include <string>
#include <vector>

#include "control/control_fixture.h"

namespace qnf::test {

using Lines = std::vector<std::string>;

class StreamTest : public ControlTest {
  protected:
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

    // Commands after the login and its automatic queries.
    Lines CommandsAfterLogin() const {
        Lines all = server.Commands();
        Lines tail;
        bool past = false;
        for (const auto& line : all) {
            if (past) tail.push_back(line);
            if (line.rfind("PASS", 0) == 0) past = true;
        }
        return tail;
    }
};

}  // namespace qnf::test
