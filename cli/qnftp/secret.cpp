#include "secret.h"

#include <string.h>

namespace qnftp {

void WipeMemory(void* data, std::size_t size) {
    if (data != nullptr && size > 0) explicit_bzero(data, size);
}

Secret::Secret(Secret&& other) noexcept {
    *this = std::move(other);
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        Wipe();
        bytes_ = other.bytes_;
        size_ = other.size_;
        other.Wipe();
    }
    return *this;
}

bool Secret::Assign(std::string_view text) {
    Wipe();
    if (text.size() > kMaxLength) return false;
    for (char c : text) bytes_[size_++] = c;
    return true;
}

bool Secret::Append(char c) {
    if (size_ >= kMaxLength) return false;
    bytes_[size_++] = c;
    return true;
}

void Secret::Wipe() {
    WipeMemory(bytes_.data(), bytes_.size());
    size_ = 0;
}

}  // namespace qnftp
