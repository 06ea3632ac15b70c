// Reading PASV replies, and where the data connection then goes: always to
// the control connection's peer, whatever address the server announced.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/passive_reply.h"
#include "frame/errors.h"
#include "qnfcli32.h"

namespace qnf::test {
namespace {

// Checks the two steps that turn a PASV reply into a connection target. ParsePassiveReply extracts
// the announced address and port from the text; ChoosePassiveAddress then validates that address
// but hands back the control connection's peer. Both return 1 or 0 and explain a refusal through
// the last error, with a different code for each.
struct PasvCase {
    const char* text;  // reply text without its code
    bool parses;
    const char* address;
    int port;
};

TEST(PassiveReply, Table) {
    // The port is the fifth number times 256 plus the sixth: 195,80 gives 49920 + 80 = 50000.
    // Without the byte limit, 256,21 would give 65557, which wraps to port 21 in 16 bits.
    const PasvCase cases[] = {
        {"Entering Passive Mode (192,168,0,10,4,1).", true, "192.168.0.10", 1025},
        {"Entering Passive Mode (203,0,113,7,4,1)", true, "203.0.113.7", 1025},
        {"=10,1,2,3,0,21", true, "10.1.2.3", 21},
        {"Entering Passive Mode [127,0,0,1,195,80]", true, "127.0.0.1", 50000},
        {"Entering Passive Mode (1,2,3,4,0,0)", true, "1.2.3.4", 0},  // port 0: refused later
        {"Entering Passive Mode (1,2,3,4,255,255)", true, "1.2.3.4", 65535},
        {"Entering Passive Mode (1,2,3,4,5)", false, "", 0},
        {"Entering Passive Mode (1,2,3,4)", false, "", 0},
        // Each number is a byte: a larger one would reach another port or host.
        {"Entering Passive Mode (127,0,0,1,256,21)", false, "", 0},
        {"Entering Passive Mode (127,0,0,1,4,257)", false, "", 0},
        {"Entering Passive Mode (127,0,0,1,-1,21)", false, "", 0},
        {"Entering Passive Mode (127,0,0,1,4,-3)", false, "", 0},
        {"Entering Passive Mode (127,0,0,300,4,1)", false, "", 0},
        {"Entering Passive Mode (127,0,0,1,65540,1)", false, "", 0},
        {"Entering Passive Mode (127,0,,1,4,1)", false, "", 0},
        {"Entering Passive Mode", false, "", 0},
        {"(1,2,3)", false, "", 0},
    };
    for (const auto& c : cases) {
        qnf::PassiveReply reply{};
        // Cleared for each row, so an error left by the previous one cannot satisfy the check
        // below.
        FtpSetLastError(0);
        EXPECT_EQ(qnf::ParsePassiveReply(c.text, &reply), c.parses ? 1 : 0) << c.text;
        if (!c.parses) {
            EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_ADDRESS)) << c.text;
            // For rejected rows the address and port columns are not compared.
            continue;
        }
        EXPECT_STREQ(reply.addressText, c.address) << c.text;
        EXPECT_EQ(reply.port, c.port) << c.text;
    }
}

TEST(PassiveReply, AnnouncedAddressIsCheckedButNeverUsed) {
    std::uint32_t peer = 0x0100007F;  // 127.0.0.1 in network order
    struct {
        const char* announced;
        bool accepted;
    } cases[] = {
        {"192.168.0.10", true}, {"10.1.2.3", true},        {"203.0.113.7", true},
        {"127.0.0.1", true},    {"0.0.0.0", false},        {"255.255.255.255", false},
        {"1.2.3.400", false},   {"not an address", false}, {"", false},
    };
    for (const auto& c : cases) {
        std::uint32_t address = 0;
        FtpSetLastError(0);
        int ok = qnf::ChoosePassiveAddress(c.announced, peer, &address);
        EXPECT_EQ(ok, c.accepted ? 1 : 0) << c.announced;
        if (c.accepted) {
            EXPECT_EQ(address, peer) << c.announced;
        } else {
            EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER)) << c.announced;
        }
    }
}

}  // namespace
}  // namespace qnf::test
