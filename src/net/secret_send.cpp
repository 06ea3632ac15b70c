/*
 * Decides whether bytes bound for a trace hold a password, and masks them. A thread-local count of
 * live SecretSend objects marks whatever that thread traces as secret; at zero, only a line
 * starting with PASS or ACCT counts. CarriesSecret gives the verdict, MaskSecret the copy to hand
 * on.
 */
#include "net/secret_send.h"

#include <strings.h>

namespace net {
namespace {

thread_local int t_secretSends = 0;

constexpr int kWordLength = 4;  // "PASS", "ACCT"

bool StartsWithSecretWord(const char* data, int length) {
    if (data == nullptr || length < kWordLength) return false;
    if (strncasecmp(data, "PASS", kWordLength) != 0 && strncasecmp(data, "ACCT", kWordLength) != 0)
        return false;
    return length == kWordLength || data[kWordLength] == ' ' || data[kWordLength] == '\r' ||
           data[kWordLength] == '\0';
}

}  // namespace

SecretSend::SecretSend() {
    ++t_secretSends;
}

SecretSend::~SecretSend() {
    --t_secretSends;
}

bool IsSecretCommand(const char* command) {
    if (command == nullptr) return false;
    int length = 0;
    while (length <= kWordLength && command[length] != '\0') ++length;
    return StartsWithSecretWord(command, length);
}

bool CarriesSecret(const char* data, int length) {
    return t_secretSends > 0 || StartsWithSecretWord(data, length);
}

std::string MaskSecret(const char* data, int length) {
    if (data == nullptr || length <= 0) return {};
    std::string masked(data, static_cast<std::size_t>(length));
    // Keeps the word and the character after it: "PASS abc\r\n" becomes "PASS ***\r\n". Data
    // without the word is masked from its first byte.
    std::size_t keep = StartsWithSecretWord(data, length) ? kWordLength + 1 : 0;
    for (std::size_t i = keep; i < masked.size(); ++i)
        if (masked[i] != '\r' && masked[i] != '\n') masked[i] = '*';
    return masked;
}

}  // namespace net
