/*
 * Scans the reply once from its first opening bracket and stores the port only after every check
 * has passed, so a false return leaves the caller's value untouched.
 */
#include "data/extended_reply.h"

#include <cstring>

namespace qnf {

bool ParseExtendedPassiveReply(const char* text, std::uint16_t* port) {
    if (text == nullptr || port == nullptr) return false;
    const char* open = std::strchr(text, '(');
    if (open == nullptr) return false;
    const char* p = open + 1;
    char delimiter = *p;
    // Text that ends at the bracket gives a zero byte, refused here before p[1] is read.
    if (delimiter < 33 || delimiter > 126 || (delimiter >= '0' && delimiter <= '9')) return false;
    // Protocol and address fields are empty.
    if (p[1] != delimiter || p[2] != delimiter) return false;
    p += 3;
    std::uint32_t value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
        // Five digits keep value at 99999 or less, so it cannot wrap before the range check;
        // 000021 fails on length.
        if (++digits > 5) return false;
    }
    if (digits == 0 || *p != delimiter || p[1] != ')') return false;
    if (value == 0 || value > 65535) return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace qnf
