#include <gtest/gtest.h>

#include <cstring>

#include "net/sockets.h"

namespace qnf::test {
namespace {

struct AddressCase {
    const char* text;
    bool valid;
    unsigned char bytes[4];  // in memory, when valid
};

TEST(ParseDottedAddress, Table) {
    // The last number fills the bytes that are left: 65535 in 1.2.65535 becomes FF FF. 16777216
    // needs more than those two bytes and is refused.
    const AddressCase cases[] = {
        {"192.168.1.2", true, {0xC0, 0xA8, 0x01, 0x02}},
        {"10.1", true, {10, 0, 0, 1}},
        {"0x7f.1", true, {127, 0, 0, 1}},
        {"010.0.0.1", true, {10, 0, 0, 1}},  // a leading zero is not octal
        {"1.2.3.4 and more", true, {1, 2, 3, 4}},
        {"1.2.3.4\r\n", true, {1, 2, 3, 4}},
        {"127:0:0:1", true, {127, 0, 0, 1}},
        {"1.2.65535", true, {1, 2, 0xFF, 0xFF}},
        {"2130706433", true, {127, 0, 0, 1}},
        {"0XA.0xb.0.1", true, {10, 11, 0, 1}},
        {"", true, {0, 0, 0, 0}},  // the empty text is address 0
        {"1.2.3.4.5", false, {}},
        {"256.1.1.1", false, {}},
        {"1.2.3.256", false, {}},
        {"1.2.3.4x", false, {}},
        {"1.2.16777216", false, {}},
        {"host.example", false, {}},
        {nullptr, false, {}},
    };
    for (const auto& c : cases) {
        std::uint32_t address = net::ParseDottedAddress(c.text);
        const char* name = c.text ? c.text : "(null)";
        if (!c.valid) {
            EXPECT_EQ(address, 0xFFFFFFFFu) << name;
            continue;
        }
        unsigned char bytes[4];
        std::memcpy(bytes, &address, 4);
        EXPECT_EQ(0, std::memcmp(bytes, c.bytes, 4)) << name;
    }
    // All ones is an address that reads the same as a failure.
    EXPECT_EQ(net::ParseDottedAddress("255.255.255.255"), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace qnf::test
