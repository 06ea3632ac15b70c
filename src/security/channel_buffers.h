// The TLS buffers of a channel: made when first needed, sized for what the
// channel carries, and wiped only as far as they were written.
#pragma once

#include <cstdint>

#include "security/tls_state.h"

namespace qnf {

// Each makes the channel's buffer unless it exists (false when memory ran
// out). A control connection's start small.
bool MakeCipherBuffer(SecureChannel& ch, int channel);
// Room for `needed` plaintext bytes, keeping those pending.
bool MakePlainBuffer(SecureChannel& ch, int channel, std::uint32_t needed);
// A record buffer of at least `size` bytes.
bool MakeRecordBuffer(SecureChannel& ch, std::uint32_t size);
// A full ciphertext buffer grows to the most the channel needs, keeping its
// first `keep` bytes; false when it is that large already or memory ran out.
bool GrowCipherBuffer(SecureChannel& ch, int channel, std::uint32_t keep);
// After the handshake, a control connection's goes back to its small size.
void ShrinkCipherBuffer(SecureChannel& ch, int channel);
// Between a control connection's replies and commands nothing is buffered:
// its ciphertext, plaintext and record buffers go back (wiped as far as they
// were written), so that an idle client holds none of them, also after one
// long reply (they are made again for the next record).
void ReleaseIdleBuffers(SecureChannel& ch, int channel);
// The plaintext room of the channel, whether its buffer exists yet or not.
std::uint32_t PlainRoom(int channel);
// Records that the ciphertext buffer was written up to `end`.
inline void NoteCipherUsed(SecureChannel& ch, std::uint32_t end) {
    if (end > ch.cipherUsed) ch.cipherUsed = end;
}
inline void NotePlainUsed(SecureChannel& ch, std::uint32_t end) {
    if (end > ch.plainUsed) ch.plainUsed = end;
}
// Wipes what the buffers ever held, not their untouched rest (which would
// only be made resident), and forgets what is pending in them.
void WipeChannelBuffers(SecureChannel& ch);
// Wipes and frees them.
void FreeChannelBuffers(SecureChannel& ch);

}  // namespace qnf
