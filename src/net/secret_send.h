// Keeping passwords out of traces. A PASS (or ACCT) command line is sent
// while a SecretSend is alive on the thread; whatever is traced in that time
// (the send hook's buffer, the plaintext of an encrypted send) is handed on
// masked. A line that itself begins with such a command is masked too.
#pragma once

#include <string>

namespace net {

class SecretSend {
  public:
    SecretSend();
    ~SecretSend();
    SecretSend(const SecretSend&) = delete;
    SecretSend& operator=(const SecretSend&) = delete;
};

// Whether the text of a command word starts a line that carries a secret.
bool IsSecretCommand(const char* command);

bool CarriesSecret(const char* data, int length);

// The same bytes with everything but the command word, its blank and the
// line ends turned into '*'; the length is kept.
std::string MaskSecret(const char* data, int length);

}  // namespace net
