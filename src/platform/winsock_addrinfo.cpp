// getaddrinfo, freeaddrinfo and inet_ntop: the look-ups that know IPv6, with
// Winsock's record layout and family numbers.
#include <errno.h>

#include <cstdlib>
#include <cstring>

#include "platform/winsock_internal.h"

namespace ws {
namespace {

using internal::Fail;

// Turns a Winsock family number into the host's, so 23 becomes the host's AF_INET6. AF_UNSPEC
// passes unchanged, and -1 marks a family that is not supported.
int HostFamily(int family) {
    if (family == AF_INET) return sys::kAfInet;
    if (family == AF_INET6) return sys::kAfInet6;
    if (family == AF_UNSPEC) return AF_UNSPEC;
    return -1;
}

// One record and its address in a single block, freed by freeaddrinfo.
ADDRINFOA* CopyRecord(const ::addrinfo& from) {
    std::size_t nameLength = from.ai_canonname ? std::strlen(from.ai_canonname) + 1 : 0;
    // The layout is record, address, name. The address slot has the size of the larger IPv6 form
    // even for IPv4, so the name starts at the same offset for both.
    std::size_t size = sizeof(ADDRINFOA) + sizeof(sockaddr_in6) + nameLength;
    auto* record = static_cast<ADDRINFOA*>(std::calloc(1, size));
    if (record == nullptr) return nullptr;
    auto* address = reinterpret_cast<sockaddr*>(record + 1);
    std::memcpy(address, from.ai_addr, from.ai_addrlen);
    // The copied bytes carry the host's family number, so it is overwritten after the copy, not
    // before.
    address->sa_family =
        static_cast<sa_family_t>(from.ai_family == sys::kAfInet6 ? AF_INET6 : AF_INET);
    record->ai_flags = from.ai_flags;
    record->ai_family = address->sa_family;
    record->ai_socktype = from.ai_socktype;
    record->ai_protocol = from.ai_protocol;
    record->ai_addrlen = from.ai_addrlen;
    record->ai_addr = address;
    if (nameLength != 0) {
        record->ai_canonname = reinterpret_cast<char*>(address) + sizeof(sockaddr_in6);
        std::memcpy(record->ai_canonname, from.ai_canonname, nameLength);
    }
    return record;
}

}  // namespace

int getaddrinfo(const char* node, const char* service, const ADDRINFOA* hints, ADDRINFOA** result) {
    if (!internal::Started()) return WSANOTINITIALISED;
    if (result == nullptr || (node == nullptr && service == nullptr))
        return Fail(WSAEINVAL), WSAEINVAL;
    *result = nullptr;
    ::addrinfo host{};
    if (hints != nullptr) {
        host.ai_flags = hints->ai_flags;
        host.ai_family = HostFamily(hints->ai_family);
        host.ai_socktype = hints->ai_socktype;
        host.ai_protocol = hints->ai_protocol;
        if (host.ai_family < 0) return Fail(WSAEAFNOSUPPORT), WSAEAFNOSUPPORT;
    }
    ::addrinfo* list = nullptr;
    // Without hints the host also gets null, so its own defaults apply rather than those of a
    // zeroed record.
    int rc = ::getaddrinfo(node, service, hints ? &host : nullptr, &list);
    if (rc != 0) {
        int error = internal::FromResolverError(rc);
        Fail(error);
        return error;
    }
    // Points at the link to fill next, which keeps the host's order. CopyRecord zeroes ai_next, so
    // the list is properly ended after every append and can be freed halfway.
    ADDRINFOA** tail = result;
    for (::addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family != sys::kAfInet && ai->ai_family != sys::kAfInet6) continue;
        ADDRINFOA* record = CopyRecord(*ai);
        if (record == nullptr) {
            ::freeaddrinfo(list);
            // Unqualified, this is the function below, which frees CopyRecord's blocks; the host's
            // list needs the host's own function.
            freeaddrinfo(*result);
            *result = nullptr;
            Fail(WSAENOBUFS);
            return WSAENOBUFS;
        }
        *tail = record;
        tail = &record->ai_next;
    }
    ::freeaddrinfo(list);
    // The host may succeed with only families skipped above, which counts as no data.
    if (*result == nullptr) {
        Fail(WSANO_DATA);
        return WSANO_DATA;
    }
    return 0;
}

void freeaddrinfo(ADDRINFOA* list) {
    while (list != nullptr) {
        // Read before the free, because the link lies inside the block. A null list is accepted
        // and does nothing.
        ADDRINFOA* next = list->ai_next;
        std::free(list);
        list = next;
    }
}

const char* inet_ntop(int family, const void* address, char* text, std::size_t size) {
    if (!internal::Started()) return nullptr;
    int host = HostFamily(family);
    // HostFamily lets AF_UNSPEC through, so testing for a negative result would not be enough
    // here.
    if (host != sys::kAfInet && host != sys::kAfInet6) {
        Fail(WSAEAFNOSUPPORT);
        return nullptr;
    }
    if (address == nullptr || text == nullptr) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    if (::inet_ntop(host, address, text, static_cast<socklen_t>(size)) == nullptr) {
        // ENOSPC means the text buffer is too small, which is reported like a null buffer.
        Fail(errno == ENOSPC ? WSAEFAULT : WSAEINVAL);
        return nullptr;
    }
    return text;
}

}  // namespace ws
