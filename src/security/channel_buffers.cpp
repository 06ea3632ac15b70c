// The TLS buffers of a channel: made when first needed, sized for what the
// channel carries, and wiped only as far as they were written.
#include <cstdlib>
#include <cstring>

#include "net/channel.h"
#include "platform/kernel.h"
#include "security/channel_buffers.h"

namespace qnf {
namespace {

// Where a control connection's buffers start: its commands and replies are
// short, and a longer record makes them grow to the most one record needs.
constexpr std::uint32_t kControlCipherStart = 1024;
constexpr std::uint32_t kControlPlainStart = 2048;

void Free(char*& buffer, std::uint32_t& size) {
    std::free(buffer);
    buffer = nullptr;
    size = 0;
}

// Moves the first `keep` bytes into a new buffer of `wanted` bytes; the old
// one is wiped as far as it was used before it goes.
bool Resize(char*& buffer, std::uint32_t& size, std::uint32_t& used, std::uint32_t keep,
            std::uint32_t wanted) {
    auto* fresh = static_cast<char*>(std::malloc(wanted));
    if (fresh == nullptr) return false;
    if (keep > 0) std::memcpy(fresh, buffer, keep);
    if (buffer != nullptr && used > 0) platform::SecureZeroMemory(buffer, used);
    std::free(buffer);
    buffer = fresh;
    size = wanted;
    used = keep;
    return true;
}

std::uint32_t CipherRoom(int channel) {
    return channel == kControlChannel ? kControlCipherSize : kChannelBufferSize;
}

}  // namespace

bool MakeCipherBuffer(SecureChannel& ch, int channel) {
    if (ch.cipherBuffer != nullptr) return true;
    std::uint32_t start = channel == kControlChannel ? kControlCipherStart : kChannelBufferSize;
    return Resize(ch.cipherBuffer, ch.cipherSize, ch.cipherUsed, 0, start);
}

bool GrowCipherBuffer(SecureChannel& ch, int channel, std::uint32_t keep) {
    if (ch.cipherSize >= CipherRoom(channel)) return false;
    return Resize(ch.cipherBuffer, ch.cipherSize, ch.cipherUsed, keep, CipherRoom(channel));
}

void ShrinkCipherBuffer(SecureChannel& ch, int channel) {
    if (channel == kControlChannel && ch.cipherSize > kControlCipherStart &&
        ch.cipherCount <= kControlCipherStart)
        Resize(ch.cipherBuffer, ch.cipherSize, ch.cipherUsed, ch.cipherCount, kControlCipherStart);
}

void ReleaseIdleBuffers(SecureChannel& ch, int channel) {
    if (channel != kControlChannel) return;
    if (ch.cipherBuffer != nullptr && ch.cipherCount == 0 && !ch.leftoverCiphertext) {
        if (ch.cipherUsed > 0) platform::SecureZeroMemory(ch.cipherBuffer, ch.cipherUsed);
        ch.cipherUsed = 0;
        Free(ch.cipherBuffer, ch.cipherSize);
    }
    // Only a record longer than the reader's buffer leaves plaintext here (one
    // long reply): once it is handed out, the buffer goes too.
    if (ch.plainBuffer != nullptr && ch.plainCount == 0) {
        if (ch.plainUsed > 0) platform::SecureZeroMemory(ch.plainBuffer, ch.plainUsed);
        ch.plainUsed = 0;
        Free(ch.plainBuffer, ch.plainSize);
    }
    Free(ch.recordBuffer, ch.recordSize);  // ciphertext only: nothing to wipe
}

bool MakePlainBuffer(SecureChannel& ch, int channel, std::uint32_t needed) {
    if (ch.plainBuffer != nullptr && needed <= ch.plainSize) return true;
    std::uint32_t start =
        channel == kControlChannel && ch.plainBuffer == nullptr && needed <= kControlPlainStart
            ? kControlPlainStart
            : PlainRoom(channel);
    return Resize(ch.plainBuffer, ch.plainSize, ch.plainUsed, ch.plainCount, start);
}

std::uint32_t PlainRoom(int channel) {
    return channel == kControlChannel ? kControlPlainSize : kChannelBufferSize;
}

bool MakeRecordBuffer(SecureChannel& ch, std::uint32_t size) {
    if (ch.recordBuffer != nullptr && ch.recordSize >= size) return true;
    Free(ch.recordBuffer, ch.recordSize);  // ciphertext only: nothing to wipe
    ch.recordBuffer = static_cast<char*>(std::malloc(size));
    ch.recordSize = ch.recordBuffer != nullptr ? size : 0;
    return ch.recordBuffer != nullptr;
}

void WipeChannelBuffers(SecureChannel& ch) {
    if (ch.cipherBuffer != nullptr && ch.cipherUsed > 0)
        platform::SecureZeroMemory(ch.cipherBuffer, ch.cipherUsed);
    if (ch.plainBuffer != nullptr && ch.plainUsed > 0)
        platform::SecureZeroMemory(ch.plainBuffer, ch.plainUsed);
    ch.cipherUsed = ch.plainUsed = 0;
    ch.cipherCount = ch.plainCount = 0;
    ch.leftoverCiphertext = 0;
}

void FreeChannelBuffers(SecureChannel& ch) {
    WipeChannelBuffers(ch);
    Free(ch.cipherBuffer, ch.cipherSize);
    Free(ch.plainBuffer, ch.plainSize);
    Free(ch.recordBuffer, ch.recordSize);  // ciphertext only: nothing to wipe
}

}  // namespace qnf
