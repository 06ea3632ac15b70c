#include "hints.h"

#include <netdb.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "hints_probe.h"

namespace qnftp {

bool AsksForTls(std::string_view reply) {
    std::string lower(reply);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : {"tls", "ssl", "encrypt", "secure"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

std::string TlsHint(const Options& options) {
    std::string hint = "; the server wants TLS: add --tls (or use an ftps:// URL)";
    if (!options.ca_file.empty() || !options.cert_file.empty())
        hint += "; --cacert and --cert take effect only with TLS";
    return hint;
}

std::string WhyRefused(const ConnectRequest& request) {
    if (request.proxy != nullptr) return "";
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = request.family == AddressFamily::kIpv4   ? AF_INET
                      : request.family == AddressFamily::kIpv6 ? AF_INET6
                                                               : AF_UNSPEC;
    unsigned port = request.port != 0 ? request.port : request.implicit_tls ? 990 : 21;
    addrinfo* list = nullptr;
    if (::getaddrinfo(request.host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
        return "";
    // Every address has to fail the same way for the text to be the whole truth.
    int common = 0;
    for (addrinfo* address = list; address != nullptr; address = address->ai_next) {
        int error = TryConnect(*address, 2000);
        if (error <= 0 || (common != 0 && error != common)) {
            common = 0;
            break;
        }
        common = error;
    }
    ::freeaddrinfo(list);
    switch (common) {
        case ECONNREFUSED:
            return "connection refused (nothing listens on port " + std::to_string(port) + ")";
        case EHOSTUNREACH:
            return "no route to host";
        case ENETUNREACH:
            return "the network is unreachable";
        default:
            return "";
    }
}

std::string SystemErrorText(int error) {
    std::string text = std::strerror(error);
    if (error == ENOSPC) text += " (ENOSPC)";
    if (error == EDQUOT) text += " (EDQUOT: over the disk quota)";
    return text;
}

}  // namespace qnftp
