// Keeping passwords out of traces. The room that builds a command line knows
// whether it carries a secret, and where: while a SecretSend is alive on the
// thread, whatever is traced (the send hook's buffer, the plaintext of an
// encrypted send) is handed on masked. Bytes of the named line are masked
// from `maskFrom` on; any other buffer (a record that holds the line
// encrypted, say) is masked whole. Line ends stay, so records still read as
// lines.
#pragma once

#include <string>

namespace net {

class SecretSend {
  public:
    // Everything traced meanwhile is masked whole.
    SecretSend() : SecretSend(nullptr, 0, 0) {}
    SecretSend(const char* line, int length, int maskFrom);
    ~SecretSend();
    SecretSend(const SecretSend&) = delete;
    SecretSend& operator=(const SecretSend&) = delete;

    // The bytes of `data` that stay readable: a leading part of the line's
    // own bytes, or none.
    int ShownOf(const char* data) const;

  private:
    const char* line_;
    int length_;
    int maskFrom_;
    const SecretSend* outer_;
};

// Whether a SecretSend is alive on this thread.
bool SendingSecret();

// The same bytes, masked as the SecretSend alive on this thread says; the
// length is kept.
std::string MaskSecret(const char* data, int length);

}  // namespace net
