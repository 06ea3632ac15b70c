// UTF-16 text for the W functions. The tests write it as char16_t literals (u"..."); the
// header's WCHAR is char16_t on Linux and wchar_t on Windows, 16 bits on both.
#pragma once

#include <cstddef>
#include <string>

#include "qnfcli32.h"

namespace qnf::test {

inline const WCHAR* W(const char16_t* text) {
    return reinterpret_cast<const WCHAR*>(text);
}

inline std::u16string U16(const WCHAR* text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// Fills a WCHAR buffer with `text` and its terminator (cut to fit).
template <std::size_t N>
void CopyW(WCHAR (&to)[N], const char16_t* text) {
    std::size_t i = 0;
    for (; i + 1 < N && text[i] != 0; ++i) to[i] = static_cast<WCHAR>(text[i]);
    to[i] = 0;
}

}  // namespace qnf::test
