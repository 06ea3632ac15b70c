/*
 * Turns a numeric IPv4 text of one to four parts into a 32-bit address in network byte order, or
 * kAddressNone when it is malformed. ParseDottedAddress collects the parts with ReadPart, and the
 * last part fills all the bytes that remain.
 */
#include "net/sockets.h"

namespace net {
namespace {

constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;

bool EndsAddress(char c) {
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads one part; a leading "0x" selects hexadecimal, a leading zero alone
// does not select octal. Overflow wraps, as the classic parsers do.
std::uint32_t ReadPart(const char*& p) {
    // Leaves p on the first character that is no digit of the base, so the caller judges the
    // separator: "0x1F." gives 1 * 16 + 15 = 31 and stops at the dot, while "010" gives 10.
    std::uint32_t value = 0, base = 10;
    if (*p == '0') {
        ++p;
        if (*p == 'x' || *p == 'X') {
            ++p;
            base = 16;
        }
    }
    for (;; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            value = value * base + static_cast<std::uint32_t>(c - '0');
        } else if (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            char upper = (c >= 'a') ? static_cast<char>(c - 'a' + 'A') : c;
            value = value * 16 + static_cast<std::uint32_t>(upper - 'A' + 10);
        } else {
            return value;
        }
    }
}

}  // namespace

std::uint32_t ParseDottedAddress(const char* text) {
    if (text == nullptr) return kAddressNone;
    std::uint32_t parts[3];
    int stored = 0;
    const char* p = text;
    std::uint32_t value;
    for (;;) {
        value = ReadPart(p);
        if (*p != '.' && *p != ':') break;
        // Three stored parts and the last one make four, so a fourth separator is refused.
        if (stored == 3 || value > 255) return kAddressNone;
        parts[stored++] = value;
        ++p;
    }
    if (!EndsAddress(*p)) return kAddressNone;
    std::uint32_t address;
    // In "10.1.515" two parts are stored and 515 spans the two low bytes, giving 10.1.2.3.
    switch (stored + 1) {
        case 1:
            address = value;
            break;
        case 2:
            if (value > 0xFFFFFF) return kAddressNone;
            address = parts[0] << 24 | value;
            break;
        case 3:
            if (value > 0xFFFF) return kAddressNone;
            address = parts[0] << 24 | parts[1] << 16 | value;
            break;
        default:
            if (value > 0xFF) return kAddressNone;
            address = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | value;
            break;
    }
    return htonl(address);
}

}  // namespace net
