// Feeds arbitrary reply text to the parsers that read fields out of a reply: the address and
// port of a PASV reply, the port of an EPSV reply, and the feature lines of a FEAT reply.
// The same text goes to all three, as the reply reader would keep it (at most 2047
// characters, terminated), and each result is checked against what its caller relies on.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "control/feature_list.h"
#include "data/extended_reply.h"
#include "data/passive_reply.h"
#include "frame/errors.h"
#include "net/sockets.h"

namespace {

#define FUZZ_CHECK(condition)                                                           \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__); \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

constexpr std::size_t kReplyText = 2047;  // what the reply reader keeps of a reply
constexpr std::uint32_t kControlPeer = 0x0100007Fu;

thread_local DWORD g_lastError = ERROR_FTP_NONE;

void CheckPassive(const char* text) {
    qnf::PassiveReply reply;
    std::memset(&reply, 0x5A, sizeof reply);
    qnf::SetLastError(ERROR_FTP_NONE);
    if (qnf::ParsePassiveReply(text, &reply) != 1) {
        FUZZ_CHECK(qnf::GetLastError() == ERROR_FTP_ADDRESS);
        return;
    }
    // A dotted address of four bytes, and the same fields once more when written back.
    FUZZ_CHECK(std::memchr(reply.addressText, '\0', sizeof reply.addressText) != nullptr);
    unsigned parts[4];
    char tail = 0;
    FUZZ_CHECK(std::sscanf(reply.addressText, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2],
                           &parts[3], &tail) == 4);
    for (unsigned part : parts) FUZZ_CHECK(part <= 255);
    char again[64];
    std::snprintf(again, sizeof again, "(%u,%u,%u,%u,%u,%u)", parts[0], parts[1], parts[2],
                  parts[3], reply.port >> 8, reply.port & 0xFFu);
    qnf::PassiveReply second{};
    FUZZ_CHECK(qnf::ParsePassiveReply(again, &second) == 1);
    FUZZ_CHECK(std::strcmp(second.addressText, reply.addressText) == 0);
    FUZZ_CHECK(second.port == reply.port);

    // The announced address is checked but never used.
    std::uint32_t address = 0;
    qnf::SetLastError(ERROR_FTP_NONE);
    if (qnf::ChoosePassiveAddress(reply.addressText, kControlPeer, &address) == 1) {
        FUZZ_CHECK(address == kControlPeer);
    } else {
        FUZZ_CHECK(qnf::GetLastError() == ERROR_FTP_PARAMETER);
        std::uint32_t announced = net::ParseDottedAddress(reply.addressText);
        FUZZ_CHECK(announced == 0 || announced == 0xFFFFFFFFu);
    }
}

void CheckExtended(const char* text) {
    std::uint16_t port = 0;
    if (!qnf::ParseExtendedPassiveReply(text, &port)) return;
    FUZZ_CHECK(port != 0);
    char again[32];
    std::snprintf(again, sizeof again, "(|||%u|)", port);
    std::uint16_t second = 0;
    FUZZ_CHECK(qnf::ParseExtendedPassiveReply(again, &second));
    FUZZ_CHECK(second == port);
    FUZZ_CHECK(!qnf::ParseExtendedPassiveReply(text, nullptr));
}

void CheckFeatures(std::string_view text) {
    const std::string lines = qnf::FeatureLines(text);
    FUZZ_CHECK(lines.size() <= text.size());
    std::string_view rest = lines;
    // Each look-up reads every line: the first few lines are looked up, so that a reply of
    // a thousand short lines does not cost a million steps.
    int lookups = 16;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        FUZZ_CHECK(end != std::string_view::npos);  // every line ends in LF
        std::string_view line = rest.substr(0, end);
        FUZZ_CHECK(!line.empty());
        for (char edge : {line.front(), line.back()}) FUZZ_CHECK(edge != ' ' && edge != '\r');
        rest.remove_prefix(end + 1);
        if (lookups-- <= 0) continue;
        // Each listed feature is found by its first word, in any case.
        std::string word(line.substr(0, line.find(' ')));
        FUZZ_CHECK(qnf::ListsFeature(lines, word));
        for (char& c : word) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        FUZZ_CHECK(qnf::ListsFeature(lines, word));
    }
    // A word that no line can start with.
    FUZZ_CHECK(!qnf::ListsFeature(lines, "\n"));
}

}  // namespace

namespace qnf {

void SetLastError(DWORD error) {
    g_lastError = error;
}

DWORD GetLastError() {
    return g_lastError;
}

}  // namespace qnf

// The socket layer's byte order, which the address parser uses.
namespace net {

std::uint32_t htonl(std::uint32_t value) {
    return ::htonl(value);
}

}  // namespace net

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size < kReplyText ? size : kReplyText);
    CheckPassive(text.c_str());
    CheckExtended(text.c_str());
    CheckFeatures(text);
    return 0;
}
