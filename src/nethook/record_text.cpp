#include "record_text.h"

#include <cstdio>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/winsock.h"

namespace nethook {
namespace {

struct Named {
    long value;
    const char* name;
};

constexpr Named kErrors[] = {
    {ws::WSAEINTR, "WSAEINTR"},
    {ws::WSAEBADF, "WSAEBADF"},
    {ws::WSAEACCES, "WSAEACCES"},
    {ws::WSAEFAULT, "WSAEFAULT"},
    {ws::WSAEINVAL, "WSAEINVAL"},
    {ws::WSAEMFILE, "WSAEMFILE"},
    {ws::WSAEWOULDBLOCK, "WSAEWOULDBLOCK"},
    {ws::WSAEINPROGRESS, "WSAEINPROGRESS"},
    {ws::WSAEALREADY, "WSAEALREADY"},
    {ws::WSAENOTSOCK, "WSAENOTSOCK"},
    {ws::WSAEDESTADDRREQ, "WSAEDESTADDRREQ"},
    {ws::WSAEMSGSIZE, "WSAEMSGSIZE"},
    {ws::WSAEPROTOTYPE, "WSAEPROTOTYPE"},
    {ws::WSAENOPROTOOPT, "WSAENOPROTOOPT"},
    {ws::WSAEPROTONOSUPPORT, "WSAEPROTONOSUPPORT"},
    {ws::WSAESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT"},
    {ws::WSAEOPNOTSUPP, "WSAEOPNOTSUPP"},
    {ws::WSAEPFNOSUPPORT, "WSAEPFNOSUPPORT"},
    {ws::WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT"},
    {ws::WSAEADDRINUSE, "WSAEADDRINUSE"},
    {ws::WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
    {ws::WSAENETDOWN, "WSAENETDOWN"},
    {ws::WSAENETUNREACH, "WSAENETUNREACH"},
    {ws::WSAENETRESET, "WSAENETRESET"},
    {ws::WSAECONNABORTED, "WSAECONNABORTED"},
    {ws::WSAECONNRESET, "WSAECONNRESET"},
    {ws::WSAENOBUFS, "WSAENOBUFS"},
    {ws::WSAEISCONN, "WSAEISCONN"},
    {ws::WSAENOTCONN, "WSAENOTCONN"},
    {ws::WSAESHUTDOWN, "WSAESHUTDOWN"},
    {ws::WSAETOOMANYREFS, "WSAETOOMANYREFS"},
    {ws::WSAETIMEDOUT, "WSAETIMEDOUT"},
    {ws::WSAECONNREFUSED, "WSAECONNREFUSED"},
    {ws::WSAELOOP, "WSAELOOP"},
    {ws::WSAENAMETOOLONG, "WSAENAMETOOLONG"},
    {ws::WSAEHOSTDOWN, "WSAEHOSTDOWN"},
    {ws::WSAEHOSTUNREACH, "WSAEHOSTUNREACH"},
    {ws::WSAENOTEMPTY, "WSAENOTEMPTY"},
    {ws::WSAEPROCLIM, "WSAEPROCLIM"},
    {ws::WSAEUSERS, "WSAEUSERS"},
    {ws::WSAEDQUOT, "WSAEDQUOT"},
    {ws::WSAESTALE, "WSAESTALE"},
    {ws::WSAEREMOTE, "WSAEREMOTE"},
    {ws::WSASYSNOTREADY, "WSASYSNOTREADY"},
    {ws::WSAVERNOTSUPPORTED, "WSAVERNOTSUPPORTED"},
    {ws::WSANOTINITIALISED, "WSANOTINITIALISED"},
    {ws::WSAEDISCON, "WSAEDISCON"},
    {ws::WSAHOST_NOT_FOUND, "WSAHOST_NOT_FOUND"},
    {ws::WSATRY_AGAIN, "WSATRY_AGAIN"},
    {ws::WSANO_RECOVERY, "WSANO_RECOVERY"},
    {ws::WSANO_DATA, "WSANO_DATA"},
};

constexpr Named kMessageFlags[] = {
    {ws::MSG_OOB, "MSG_OOB"}, {ws::MSG_PEEK, "MSG_PEEK"}, {ws::MSG_DONTROUTE, "MSG_DONTROUTE"}};

constexpr Named kAsyncEvents[] = {{ws::FD_READ, "FD_READ"},       {ws::FD_WRITE, "FD_WRITE"},
                                  {ws::FD_OOB, "FD_OOB"},         {ws::FD_ACCEPT, "FD_ACCEPT"},
                                  {ws::FD_CONNECT, "FD_CONNECT"}, {ws::FD_CLOSE, "FD_CLOSE"}};

constexpr Named kSocketOptions[] = {
    {ws::SO_DEBUG, "SO_DEBUG"},         {ws::SO_ACCEPTCONN, "SO_ACCEPTCONN"},
    {ws::SO_REUSEADDR, "SO_REUSEADDR"}, {ws::SO_KEEPALIVE, "SO_KEEPALIVE"},
    {ws::SO_DONTROUTE, "SO_DONTROUTE"}, {ws::SO_BROADCAST, "SO_BROADCAST"},
    {ws::SO_LINGER, "SO_LINGER"},       {ws::SO_OOBINLINE, "SO_OOBINLINE"},
    {ws::SO_SNDBUF, "SO_SNDBUF"},       {ws::SO_RCVBUF, "SO_RCVBUF"},
    {ws::SO_ERROR, "SO_ERROR"},         {ws::SO_TYPE, "SO_TYPE"}};

std::string Number(long value) {
    return std::to_string(value);
}

const char* Find(const Named* table, std::size_t count, long value) {
    for (std::size_t i = 0; i < count; ++i)
        if (table[i].value == value) return table[i].name;
    return nullptr;
}

template <std::size_t N>
std::string OneOf(const Named (&table)[N], long value) {
    const char* name = Find(table, N, value);
    return name != nullptr ? name : Number(value);
}

template <std::size_t N>
std::string Bits(const Named (&table)[N], long value) {
    // Zero has no bits to name and would otherwise give an empty text.
    if (value == 0) return "0";
    std::string text;
    for (const Named& bit : table) {
        if ((value & bit.value) == 0) continue;
        if (!text.empty()) text += '|';
        text += bit.name;
        // Named bits are cleared as they are written, so what is left at the end is unnamed and
        // goes out in hex: MSG_PEEK plus 0x100 gives "MSG_PEEK|0x100". Names follow the table's
        // order.
        value &= ~bit.value;
    }
    if (value != 0) {
        char rest[24];
        std::snprintf(rest, sizeof rest, "0x%lx", static_cast<unsigned long>(value));
        if (!text.empty()) text += '|';
        text += rest;
    }
    return text;
}

bool IsSecretLine(const unsigned char* line, std::size_t length) {
    if (length < 4) return false;
    const char* text = reinterpret_cast<const char*>(line);
    if (platform::CompareIgnoringCase(text, "PASS", 4) != 0 &&
        platform::CompareIgnoringCase(text, "ACCT", 4) != 0)
        return false;
    return length == 4 || text[4] == ' ' || text[4] == '\r' || text[4] == '\n';
}

}  // namespace

std::string ErrorName(int error) {
    const char* name = Find(kErrors, std::size(kErrors), error);
    return name != nullptr ? name : Number(error);
}

std::string PosixErrorName(int error) {
    const char* name = Find(kErrors, std::size(kErrors), error);
    if (name == nullptr || std::string_view(name).substr(0, 4) != "WSAE") return "";
    // The socket layer's own two have no errno beside them.
    if (error == ws::WSAEPROCLIM || error == ws::WSAEDISCON) return "";
    return name + 3;
}

std::string MessageFlags(int flags) {
    return Bits(kMessageFlags, flags);
}

std::string AsyncEvents(long events) {
    return Bits(kAsyncEvents, events);
}

std::string Address(const struct sockaddr* address, int length) {
    if (address == nullptr) return "null";
    char text[INET6_ADDRSTRLEN + 16];
    // The length is compared before the cast, so a structure too short for its family is not read
    // as a whole; an AF_INET address with length 8 ends up as "family 2" below.
    if (address->sa_family == ws::AF_INET && length >= static_cast<int>(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        char host[INET_ADDRSTRLEN];
        ::inet_ntop(ws::sys::kAfInet, &in->sin_addr, host, sizeof host);
        std::snprintf(text, sizeof text, "%s:%u", host, ntohs(in->sin_port));
        return text;
    }
    if (address->sa_family == ws::AF_INET6 && length >= static_cast<int>(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        char host[INET6_ADDRSTRLEN];
        ::inet_ntop(ws::sys::kAfInet6, &in6->sin6_addr, host, sizeof host);
        // The brackets keep the port apart from the colons of the address.
        std::snprintf(text, sizeof text, "[%s]:%u", host, ntohs(in6->sin6_port));
        return text;
    }
    return "family " + Number(address->sa_family);
}

std::string Family(int af) {
    if (af == ws::AF_INET) return "AF_INET";
    if (af == ws::AF_INET6) return "AF_INET6";
    return Number(af);
}

std::string SocketType(int type) {
    if (type == ws::SOCK_STREAM) return "SOCK_STREAM";
    if (type == ws::SOCK_DGRAM) return "SOCK_DGRAM";
    return Number(type);
}

std::string IoctlCommand(long cmd) {
    if (cmd == ws::FIONBIO) return "FIONBIO";
    if (cmd == ws::FIONREAD) return "FIONREAD";
    if (cmd == ws::SIOCATMARK) return "SIOCATMARK";
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(cmd));
    return text;
}

std::string OptionName(int level, int optname) {
    // An option number has a meaning only within its level, so the socket table is used for
    // SOL_SOCKET alone. Other pairs stay numbers, such as "6, 5".
    if (level == ws::SOL_SOCKET) return "SOL_SOCKET, " + OneOf(kSocketOptions, optname);
    if (level == ws::IPPROTO_TCP && optname == ws::TCP_NODELAY) return "IPPROTO_TCP, TCP_NODELAY";
    return Number(level) + ", " + Number(optname);
}

std::string ShutdownHow(int how) {
    switch (how) {
        case ws::SD_RECEIVE:
            return "SD_RECEIVE";
        case ws::SD_SEND:
            return "SD_SEND";
        case ws::SD_BOTH:
            return "SD_BOTH";
        default:
            return Number(how);
    }
}

std::string SocketSet(const QNF_FD_SET* set) {
    if (set == nullptr) return "null";
    std::string text = "{";
    // Capped at the array's size, so a bad `fd_count` cannot lead the loop past `fd_array`.
    unsigned count = set->fd_count < QNF_FD_SETSIZE ? set->fd_count : QNF_FD_SETSIZE;
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += Number(set->fd_array[i]);
    }
    return text + "}";
}

std::string Timeout(const struct timeval* timeout) {
    if (timeout == nullptr) return "none";
    char text[48];
    // Six padded digits keep the fraction right: 1 second and 5000 microseconds give "1.005000s",
    // where unpadded digits would read as 1.5000.
    std::snprintf(text, sizeof text, "%ld.%06lds", static_cast<long>(timeout->tv_sec),
                  static_cast<long>(timeout->tv_usec));
    return text;
}

std::string Quoted(const char* text) {
    // Null stays without quotes, which tells it from an empty text or the word "null" passed as
    // text.
    if (text == nullptr) return "null";
    return "\"" + std::string(text) + "\"";
}

std::string MaskedText(const char* text) {
    std::string shown = text != nullptr ? text : "";
    const auto* bytes = reinterpret_cast<const unsigned char*>(shown.data());
    // Index 5 skips the word and the separator behind it, so "PASS abc" becomes "PASS ***". Line
    // ends are kept. For a bare "PASS" the loop has nothing to do.
    if (IsSecretLine(bytes, shown.size()))
        for (std::size_t i = 5; i < shown.size(); ++i)
            if (shown[i] != '\r' && shown[i] != '\n') shown[i] = '*';
    return shown;
}

std::string HexDump(const unsigned char* data, std::size_t length) {
    std::string out;
    // Secret lines are found first, on the whole buffer, so that a password
    // split across two dump lines is still masked.
    std::string shown(reinterpret_cast<const char*>(data), length);
    std::size_t start = 0;
    while (start < length) {
        std::size_t end = start;
        while (end < length && data[end] != '\n') ++end;
        // The test reads the original bytes and the stars go into the copy, so masking one line
        // cannot affect how the next is found.
        if (IsSecretLine(data + start, end - start))
            for (std::size_t i = start + 5; i < end; ++i)
                if (shown[i] != '\r') shown[i] = '*';
        // Steps over the newline; after a last line without one this is length + 1, which also
        // ends the loop.
        start = end + 1;
    }
    static const char kHex[] = "0123456789abcdef";
    // Twenty bytes give two lines, offsets 0000 and 0010; the second has four bytes and twelve
    // blank cells. An empty buffer gives an empty text.
    for (std::size_t line = 0; line < length; line += 16) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "    %04zx: ", line);
        out += offset;
        std::string text;
        for (std::size_t i = 0; i < 16; ++i) {
            if (line + i < length) {
                // Taken from the masked copy, so the hex and the text column both show the stars.
                // Unsigned, because a negative char would give a wrong index into kHex.
                auto byte = static_cast<unsigned char>(shown[line + i]);
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
                out += ' ';
                // Only printable ASCII, 0x20 to 0x7E, is shown as itself; control bytes such as a
                // newline would break up the record.
                text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
            } else {
                // As wide as two hex digits and a space, so the text column lines up on a short
                // last line.
                out += "   ";
            }
        }
        out += ' ';
        out += text;
        out += '\n';
    }
    return out;
}

}  // namespace nethook
