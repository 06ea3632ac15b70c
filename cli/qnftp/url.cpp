#include "url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

#include "failure.h"

namespace qnftp {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

struct Parts {
    std::size_t scheme_end = 0;               // just after "://"
    std::size_t authority_end = 0;            // the first '/' after the scheme, or the end
    std::size_t at = std::string_view::npos;  // the '@' ending the user part
};

Parts Split(std::string_view text) {
    Parts parts;
    if (StartsWithNoCase(text, "ftp://")) {
        parts.scheme_end = 6;
    } else if (StartsWithNoCase(text, "ftps://")) {
        parts.scheme_end = 7;
    } else {
        throw UsageError("'" + std::string(text) + "' is not an ftp:// or ftps:// URL");
    }
    parts.authority_end = text.find('/', parts.scheme_end);
    if (parts.authority_end == std::string_view::npos) parts.authority_end = text.size();
    // The last '@' of the authority: an unencoded '@' in a password still works.
    std::string_view authority =
        text.substr(parts.scheme_end, parts.authority_end - parts.scheme_end);
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) parts.at = parts.scheme_end + at;
    return parts;
}

unsigned ParsePort(std::string_view digits) {
    unsigned port = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        port < 1 || port > 65535) {
        throw UsageError("bad port '" + std::string(digits) + "' in URL (1 to 65535)");
    }
    return port;
}

// "[::1]" or "[::1]:2121": the address goes to the library without its brackets.
void ParseBracketedHost(std::string_view hostport, FtpUrl& url) {
    std::size_t close = hostport.find(']');
    if (close == std::string_view::npos) {
        throw UsageError("bad IPv6 address in URL: no ']' after '" + std::string(hostport) + "'");
    }
    std::string address(hostport.substr(1, close - 1));
    in6_addr parsed{};
    if (address.empty() || ::inet_pton(AF_INET6, address.c_str(), &parsed) != 1) {
        throw UsageError("bad IPv6 address '[" + address + "]' in URL");
    }
    std::string_view rest = hostport.substr(close + 1);
    if (!rest.empty()) {
        if (rest.front() != ':') {
            throw UsageError("unexpected '" + std::string(rest) +
                             "' after the IPv6 address in URL (a port goes after ':')");
        }
        url.port = ParsePort(rest.substr(1));
    }
    url.host = address;
}

}  // namespace

bool PercentDecode(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());  // never grows past this, so never reallocates
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return false;
            int high = HexValue(text[i + 1]);
            int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0' || c == '\r' || c == '\n') return false;
        out.push_back(c);
    }
    return true;
}

Span PasswordSpan(std::string_view text) {
    Span span;
    Parts parts;
    try {
        parts = Split(text);
    } catch (const Failure&) {
        return span;
    }
    if (parts.at == std::string_view::npos) return span;
    std::size_t colon = text.find(':', parts.scheme_end);
    if (colon == std::string_view::npos || colon > parts.at) return span;
    span.begin = colon + 1;
    span.end = parts.at;
    return span;
}

FtpUrl ParseUrl(std::string_view text) {
    FtpUrl url;
    Parts parts = Split(text);
    url.implicit_tls = parts.scheme_end == 7;
    std::size_t host_begin = parts.scheme_end;
    if (parts.at != std::string_view::npos) {
        std::string_view userinfo = text.substr(parts.scheme_end, parts.at - parts.scheme_end);
        std::size_t colon = userinfo.find(':');
        if (!PercentDecode(userinfo.substr(0, colon), url.user) || url.user.empty()) {
            throw UsageError("bad user name in URL");
        }
        url.has_user = true;
        if (colon != std::string_view::npos) {
            std::string decoded;
            bool ok =
                PercentDecode(userinfo.substr(colon + 1), decoded) && url.password.Assign(decoded);
            WipeMemory(decoded.data(), decoded.size());
            if (!ok) {
                throw UsageError("bad password in URL (broken %-escape, or longer than " +
                                 std::to_string(Secret::kMaxLength) + " bytes)");
            }
            url.has_password = true;
        }
        host_begin = parts.at + 1;
    }
    std::string_view hostport = text.substr(host_begin, parts.authority_end - host_begin);
    if (!hostport.empty() && hostport.front() == '[') {
        ParseBracketedHost(hostport, url);
    } else {
        std::size_t colon = hostport.find(':');
        if (colon != std::string_view::npos && hostport.find(':', colon + 1) != hostport.npos) {
            throw UsageError("bad host '" + std::string(hostport) +
                             "' in URL (an IPv6 address goes in brackets: ftp://[::1]:2121/)");
        }
        if (colon != std::string_view::npos) {
            url.port = ParsePort(hostport.substr(colon + 1));
            hostport = hostport.substr(0, colon);
        }
        if (!PercentDecode(hostport, url.host) || url.host.empty()) {
            throw UsageError("no host in URL '" + std::string(text.substr(0, host_begin)) + "...'");
        }
    }
    if (parts.authority_end < text.size() &&
        !PercentDecode(text.substr(parts.authority_end + 1), url.path)) {
        throw UsageError("bad path in URL (broken %-escape, or an encoded NUL, CR or LF)");
    }
    return url;
}

std::string BaseName(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace qnftp
