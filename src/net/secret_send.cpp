#include "net/secret_send.h"

#include <cstdint>

namespace net {
namespace {

thread_local const SecretSend* t_secretSend = nullptr;

}  // namespace

SecretSend::SecretSend(const char* line, int length, int maskFrom)
    : line_(line), length_(length), maskFrom_(maskFrom), outer_(t_secretSend) {
    t_secretSend = this;
}

SecretSend::~SecretSend() {
    t_secretSend = outer_;
}

int SecretSend::ShownOf(const char* data) const {
    // Compared as numbers: `data` need not point into the line at all.
    auto at = reinterpret_cast<std::uintptr_t>(data);
    auto start = reinterpret_cast<std::uintptr_t>(line_);
    if (line_ == nullptr || at < start || at >= start + static_cast<std::uintptr_t>(length_))
        return 0;
    int offset = static_cast<int>(at - start);
    return offset < maskFrom_ ? maskFrom_ - offset : 0;
}

bool SendingSecret() {
    return t_secretSend != nullptr;
}

std::string MaskSecret(const char* data, int length) {
    if (data == nullptr || length <= 0) return {};
    std::string masked(data, static_cast<std::size_t>(length));
    std::size_t shown = t_secretSend != nullptr ? t_secretSend->ShownOf(data) : 0;
    for (std::size_t i = shown; i < masked.size(); ++i)
        if (masked[i] != '\r' && masked[i] != '\n') masked[i] = '*';
    return masked;
}

}  // namespace net
