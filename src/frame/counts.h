// The 32-bit counts of the original interface beside the 64-bit ones.
#pragma once

#include <cstdint>

#include "qnfcli32.h"

namespace qnf {

// What a 32-bit count shows of a 64-bit one: from 4 GiB on, the largest
// value, never a wrapped one.
inline DWORD SaturateToDword(std::uint64_t value) {
    return value < 0xFFFFFFFFu ? static_cast<DWORD>(value) : 0xFFFFFFFFu;
}

}  // namespace qnf
