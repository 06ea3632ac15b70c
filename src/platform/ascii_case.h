// Comparing protocol words without regard to case: ASCII letters only, the
// same in every locale and on every system.
#pragma once

#include <cstddef>

namespace platform {

// As strncasecmp in the C locale: <0, 0 or >0 over at most n characters.
inline int CompareIgnoringCase(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return x < y ? -1 : 1;
        if (x == '\0') return 0;
    }
    return 0;
}

}  // namespace platform
