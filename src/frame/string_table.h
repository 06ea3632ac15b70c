// The library's numbered strings (error texts), compiled from resources/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qnf {

struct StringEntry {
    std::uint32_t number;
    const char* text;  // UTF-8
};

extern const StringEntry kStringTable[];
extern const std::size_t kStringTableSize;

// The text numbered `number`, or null.
const char* LoadStringText(std::uint32_t number);

}  // namespace qnf
