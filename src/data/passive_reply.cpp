#include "data/passive_reply.h"

#include <cstdio>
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
    const char* p = FindNumbers(text);
    if (p == nullptr) return FailZero(ERROR_FTP_ADDRESS);
    // Six numbers of 0-255 separated by commas. Anything larger would be cut
    // to 16 bits and send the connection to another port of the server.
    int numbers[6];
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && *p++ != ',') return FailZero(ERROR_FTP_ADDRESS);
        int value = 0;
        int digits = 0;
        for (; *p >= '0' && *p <= '9' && digits < 4; ++p, ++digits) value = value * 10 + (*p - '0');
        if (digits == 0 || value > 255) return FailZero(ERROR_FTP_ADDRESS);
        numbers[i] = value;
    }
    std::snprintf(reply->addressText, sizeof reply->addressText, "%d.%d.%d.%d", numbers[0],
                  numbers[1], numbers[2], numbers[3]);
    reply->port = static_cast<std::uint16_t>(numbers[4] << 8 | numbers[5]);
    return 1;
}

int ChoosePassiveAddress(const char* announced, std::uint32_t controlPeer, std::uint32_t* address) {
    if (announced == nullptr || announced[0] == '\0' || address == nullptr)
        return FailZero(ERROR_FTP_PARAMETER);
    std::uint32_t parsed = net::ParseDottedAddress(announced);
    if (parsed == kAddressNone || parsed == 0) return FailZero(ERROR_FTP_PARAMETER);
    *address = controlPeer;
    return 1;
}

}  // namespace qnf
