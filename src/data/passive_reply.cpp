#include "data/passive_reply.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/errors.h"
#include "net/sockets.h"

namespace qnf {
namespace {

constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;

// Where the numbers start: after "(", else after "[", else the first digit.
const char* FindNumbers(const char* text) {
    if (const char* p = std::strchr(text, '(')) return p + 1;
    if (const char* p = std::strchr(text, '[')) return p + 1;
    return std::strpbrk(text, "0123456789");
}

}  // namespace

int ParsePassiveReply(const char* text, PassiveReply* reply) {
    const char* numbers = FindNumbers(text);
    if (numbers == nullptr) return Fail(ERROR_FTP_ADDRESS);
    char work[32];
    std::snprintf(work, sizeof work, "%s", numbers);

    int commas = 0;
    char* portText = nullptr;
    for (char* p = work; *p != '\0' && *p != ')' && *p != ']' && commas < 4; ++p) {
        if (*p != ',') continue;
        if (++commas < 4) {
            *p = '.';
        } else {
            *p = '\0';
            portText = p + 1;
        }
    }
    if (commas != 4) return Fail(ERROR_FTP_ADDRESS);
    std::memcpy(reply->addressText, work, sizeof reply->addressText);

    reply->port = 0;
    if (const char* comma = std::strchr(portText, ',')) {
        auto high = static_cast<std::uint16_t>(std::atoi(portText));
        auto low = static_cast<std::uint16_t>(std::atoi(comma + 1));
        reply->port = static_cast<std::uint16_t>((high << 8) | low);
    }
    return 1;
}

int ChoosePassiveAddress(const char* announced, std::uint32_t controlPeer, std::uint32_t* address) {
    if (announced == nullptr || announced[0] == '\0' || address == nullptr)
        return Fail(ERROR_FTP_PARAMETER);
    std::uint32_t parsed = net::ParseDottedAddress(announced);
    if (parsed == kAddressNone || parsed == 0) return Fail(ERROR_FTP_PARAMETER);
    *address = controlPeer;
    return 1;
}

}  // namespace qnf
