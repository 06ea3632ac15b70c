// A password held in one fixed buffer that is never copied by the standard library (no
// reallocation leaves stray copies behind) and is wiped when it goes away.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qnftp {

class Secret {
  public:
    // The library keeps at most 127 bytes of a password for a rebuilt connection.
    static constexpr std::size_t kMaxLength = 127;

    Secret() = default;
    ~Secret() { Wipe(); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;

    // False (and nothing kept) when the text is longer than kMaxLength.
    bool Assign(std::string_view text);
    // Appends one byte; false when full.
    bool Append(char c);
    void Wipe();

    const char* c_str() const { return bytes_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

  private:
    std::array<char, kMaxLength + 1> bytes_{};
    std::size_t size_ = 0;
};

// Overwrites memory in a way the compiler may not drop as a dead store.
void WipeMemory(void* data, std::size_t size);

}  // namespace qnftp
