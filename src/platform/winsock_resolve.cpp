// Name look-ups. Each thread has its own result records, filled from the
// host's re-entrant resolver, so concurrent callers never share storage.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/winsock_internal.h"

namespace ws {
namespace {

using internal::Fail;

// Bounds both the list gethostbyname collects and the arrays it is copied into, so the two must
// keep sharing this constant. The pointer list has one slot more for its closing null.
constexpr int kMaxAddresses = 35;

// The host member points into the other members, so a copy of this record would still refer to the
// original's storage. It is meant to stay where ThreadHost puts it.
struct HostResult {
    hostent host{};
    char name[NI_MAXHOST]{};
    char* aliases[1] = {nullptr};
    in_addr addresses[kMaxAddresses]{};
    char* addressList[kMaxAddresses + 1]{};
};

// Service and protocol look-ups share the one buffer that holds their strings. On the same thread,
// a getprotobyname call therefore overwrites the text behind an earlier getservbyname result.
struct DatabaseResult {
    servent service{};
    protoent protocol{};
    char buffer[4096]{};
};

// The record is built on a thread's first look-up and destroyed when that thread ends, so a
// returned hostent must not be used after its thread has gone.
HostResult& ThreadHost() {
    thread_local HostResult result;
    return result;
}

DatabaseResult& ThreadDatabase() {
    thread_local DatabaseResult result;
    return result;
}

}  // namespace

// The resolver has its own error numbers, apart from errno. Two of them are not defined by every
// host's headers, hence the guards. Codes without a case count as host not found.
int internal::FromResolverError(int code) {
    switch (code) {
        case EAI_AGAIN:
            return WSATRY_AGAIN;
        case EAI_FAIL:
            return WSANO_RECOVERY;
        case EAI_MEMORY:
            return WSAENOBUFS;
#ifdef EAI_NODATA
        case EAI_NODATA:
            return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
            return WSANO_DATA;
#endif
        // Here the real reason is in errno, so callers must translate the code before making any
        // call that could change errno.
        case EAI_SYSTEM:
            return internal::FromErrno(errno);
        default:
            return WSAHOST_NOT_FOUND;
    }
}

namespace {

// Overwrites the thread's previous host result. The count is not checked here: callers must pass
// at most kMaxAddresses, or the writes run past the arrays. A name too long for the record is cut
// and still terminated.
hostent* FillHost(const char* name, const in_addr* addresses, int count) {
    HostResult& r = ThreadHost();
    std::snprintf(r.name, sizeof r.name, "%s", name);
    for (int i = 0; i < count; ++i) {
        r.addresses[i] = addresses[i];
        r.addressList[i] = reinterpret_cast<char*>(&r.addresses[i]);
    }
    r.addressList[count] = nullptr;
    r.aliases[0] = nullptr;
    r.host.h_name = r.name;
    r.host.h_aliases = r.aliases;
    r.host.h_addrtype = sys::kAfInet;
    r.host.h_length = sizeof(in_addr);
    r.host.h_addr_list = r.addressList;
    return &r.host;
}

}  // namespace

hostent* gethostbyname(const char* name) {
    if (!internal::Started()) return nullptr;
    if (name == nullptr) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = sys::kAfInet;
    // Without a socket type the resolver lists an address once for each type it supports; this
    // keeps the list short.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &list);
    if (rc != 0) {
        Fail(internal::FromResolverError(rc));
        return nullptr;
    }
    // Created only after success, when there is a list to free. It also outlives the FillHost call
    // in the return below, which copies the canonical name out of the list.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, &::freeaddrinfo);
    in_addr found[kMaxAddresses];
    int count = 0;
    for (addrinfo* ai = list; ai != nullptr && count < kMaxAddresses; ai = ai->ai_next) {
        if (ai->ai_family != sys::kAfInet) continue;
        in_addr a = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr;
        bool seen = false;
        // Repeats are dropped and first-seen order is kept: A, A, B gives A, B and a count of 2.
        // Addresses after the 35th distinct one are ignored.
        for (int i = 0; i < count; ++i) seen = seen || found[i].s_addr == a.s_addr;
        if (!seen) found[count++] = a;
    }
    if (count == 0) {
        Fail(WSANO_DATA);
        return nullptr;
    }
    // The resolver attaches the canonical name to the first entry only, so it is read from the
    // head of the list, with the caller's own name as fallback.
    return FillHost(list->ai_canonname != nullptr ? list->ai_canonname : name, found, count);
}

hostent* gethostbyaddr(const char* addr, int len, int type) {
    if (!internal::Started()) return nullptr;
    if (addr == nullptr || len < static_cast<int>(sizeof(in_addr))) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    if (type != AF_INET) {
        Fail(WSAEAFNOSUPPORT);
        return nullptr;
    }
    sockaddr_in sa{};
    sa.sin_family = sys::kAfInet;
    // Copied bytewise because a char pointer promises no alignment. Only the first four bytes
    // count, even if len is larger.
    std::memcpy(&sa.sin_addr, addr, sizeof sa.sin_addr);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name an error; otherwise the call would succeed with
    // the address in digits as its name.
    int rc = ::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr,
                           0, NI_NAMEREQD);
    if (rc != 0) {
        Fail(internal::FromResolverError(rc));
        return nullptr;
    }
    return FillHost(host, &sa.sin_addr, 1);
}

int gethostname(char* name, int namelen) {
    if (!internal::Started()) return SOCKET_ERROR;
    if (name == nullptr || namelen <= 0) return Fail(WSAEFAULT);
    char host[256] = {};
    // Holding back one byte of the zeroed array guarantees a terminator, even if the host cuts a
    // long name without adding one.
    if (::gethostname(host, sizeof host - 1) != 0) return Fail(internal::FromErrno(errno));
    // The terminator needs room too: an 8-character name requires a namelen of 9. A short buffer
    // is refused and left untouched, never given part of a name.
    if (std::strlen(host) >= static_cast<std::size_t>(namelen)) return Fail(WSAEFAULT);
    std::strcpy(name, host);
    return 0;
}

servent* getservbyname(const char* name, const char* proto) {
    if (!internal::Started()) return nullptr;
    if (name == nullptr) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    DatabaseResult& r = ThreadDatabase();
    servent* out = nullptr;
    // Both tests are needed: a missing entry may come back as return value 0 with out left null. A
    // null proto matches any protocol.
    if (::getservbyname_r(name, proto, &r.service, r.buffer, sizeof r.buffer, &out) != 0 ||
        out == nullptr) {
        Fail(WSANO_DATA);
        return nullptr;
    }
    return out;
}

// The port is handed on in network byte order, so a caller looking for port 80 passes htons(80).
servent* getservbyport(int port, const char* proto) {
    if (!internal::Started()) return nullptr;
    DatabaseResult& r = ThreadDatabase();
    servent* out = nullptr;
    if (::getservbyport_r(port, proto, &r.service, r.buffer, sizeof r.buffer, &out) != 0 ||
        out == nullptr) {
        Fail(WSANO_DATA);
        return nullptr;
    }
    return out;
}

protoent* getprotobyname(const char* name) {
    if (!internal::Started()) return nullptr;
    if (name == nullptr) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    DatabaseResult& r = ThreadDatabase();
    protoent* out = nullptr;
    if (::getprotobyname_r(name, &r.protocol, r.buffer, sizeof r.buffer, &out) != 0 ||
        out == nullptr) {
        Fail(WSANO_DATA);
        return nullptr;
    }
    return out;
}

protoent* getprotobynumber(int proto) {
    if (!internal::Started()) return nullptr;
    DatabaseResult& r = ThreadDatabase();
    protoent* out = nullptr;
    if (::getprotobynumber_r(proto, &r.protocol, r.buffer, sizeof r.buffer, &out) != 0 ||
        out == nullptr) {
        Fail(WSANO_DATA);
        return nullptr;
    }
    return out;
}

// The asynchronous look-ups are not offered; nothing here calls them.
namespace {
// Before start-up no second error is raised, so whatever Started reported stands.
HANDLE NoAsyncLookup() {
    if (internal::Started()) Fail(WSAEOPNOTSUPP);
    return nullptr;
}
}  // namespace

HANDLE WSAAsyncGetServByName(QNFHWND, unsigned, const char*, const char*, char*, int) {
    return NoAsyncLookup();
}
HANDLE WSAAsyncGetServByPort(QNFHWND, unsigned, int, const char*, char*, int) {
    return NoAsyncLookup();
}
HANDLE WSAAsyncGetProtoByName(QNFHWND, unsigned, const char*, char*, int) {
    return NoAsyncLookup();
}
HANDLE WSAAsyncGetProtoByNumber(QNFHWND, unsigned, int, char*, int) {
    return NoAsyncLookup();
}
HANDLE WSAAsyncGetHostByName(QNFHWND, unsigned, const char*, char*, int) {
    return NoAsyncLookup();
}
HANDLE WSAAsyncGetHostByAddr(QNFHWND, unsigned, const char*, int, int, char*, int) {
    return NoAsyncLookup();
}

// The look-ups above hand out only null handles, so no request can be pending and any handle is
// refused.
int WSACancelAsyncRequest(HANDLE) {
    if (!internal::Started()) return SOCKET_ERROR;
    return Fail(WSAEINVAL);
}

}  // namespace ws
