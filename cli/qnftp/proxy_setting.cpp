#include "proxy_setting.h"

#include <cstdlib>
#include <cstring>

#include "failure.h"

namespace qnftp {
namespace {

struct Scheme {
    const char* prefix;
    DWORD type;
    DWORD flags;
    const char* name;
};
constexpr Scheme kSchemes[] = {
    {"socks5://", FTP_NETPROXY_SOCKS5, 0, "SOCKS5"},
    {"socks5h://", FTP_NETPROXY_SOCKS5, FTP_NETPROXY_REMOTE_NAMES, "SOCKS5"},
    {"http://", FTP_NETPROXY_HTTP, 0, "HTTP"},
};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const char* Environment(const char* lower, const char* upper) {
    const char* value = std::getenv(lower);
    if (value == nullptr || value[0] == '\0') value = std::getenv(upper);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::string ProxySetting::Describe() const {
    std::string text = type == FTP_NETPROXY_HTTP ? "HTTP" : "SOCKS5";
    bool ipv6 = host.find(':') != std::string::npos;
    text += " proxy " + (ipv6 ? "[" + host + "]" : host) + " port ";
    text += std::to_string(port != 0 ? port : (type == FTP_NETPROXY_HTTP ? 8080 : 1080));
    if (flags & FTP_NETPROXY_REMOTE_NAMES) text += " (names resolved by the proxy)";
    return text;
}

ProxySetting ParseProxyUrl(std::string_view text, const std::string& where) {
    const Scheme* scheme = nullptr;
    for (const Scheme& s : kSchemes)
        if (Lower(std::string(text.substr(0, std::strlen(s.prefix)))) == s.prefix) scheme = &s;
    if (scheme == nullptr) {
        throw UsageError(
            where + ": a proxy is socks5://, socks5h:// or http://[user[:password]@]host:port");
    }
    // The rest has the shape of an FTP URL's authority: read it as one.
    std::string as_ftp = "ftp://" + std::string(text.substr(std::strlen(scheme->prefix)));
    FtpUrl url;
    try {
        url = ParseUrl(as_ftp);
    } catch (const Failure&) {
        WipeMemory(as_ftp.data(), as_ftp.size());
        throw UsageError(where + ": bad proxy URL");
    }
    WipeMemory(as_ftp.data(), as_ftp.size());
    if (!url.path.empty()) throw UsageError(where + ": a proxy URL has no path");
    ProxySetting proxy;
    proxy.type = scheme->type;
    proxy.flags = scheme->flags;
    proxy.host = url.host;
    proxy.port = url.port;
    proxy.user = url.user;
    proxy.has_password = url.has_password;
    if (url.has_password) proxy.password = std::move(url.password);
    return proxy;
}

bool ExcludedByNoProxy(const std::string& list, const std::string& host) {
    std::string name = Lower(host);
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string entry = list.substr(start, comma == std::string::npos ? comma : comma - start);
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        while (!entry.empty() && entry.front() == ' ') entry.erase(0, 1);
        while (!entry.empty() && entry.back() == ' ') entry.pop_back();
        if (entry.empty()) continue;
        if (entry == "*") return true;
        entry = Lower(entry);
        if (entry.front() == '.') entry.erase(0, 1);
        if (name == entry) return true;
        if (name.size() > entry.size() &&
            name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
            name[name.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

std::optional<ProxySetting> ChooseProxy(const std::optional<std::string>& option,
                                        const std::optional<std::string>& noproxy,
                                        const FtpUrl& url) {
    std::string exclusions;
    if (noproxy) {
        exclusions = *noproxy;
    } else if (const char* value = Environment("no_proxy", "NO_PROXY")) {
        exclusions = value;
    }
    if (ExcludedByNoProxy(exclusions, url.host)) return std::nullopt;
    if (option) {
        if (option->empty()) return std::nullopt;
        return ParseProxyUrl(*option, "--proxy");
    }
    const char* name = url.implicit_tls ? "ftps_proxy" : "ftp_proxy";
    const char* value = url.implicit_tls ? Environment("ftps_proxy", "FTPS_PROXY")
                                         : Environment("ftp_proxy", "FTP_PROXY");
    if (value == nullptr) {
        name = "all_proxy";
        value = Environment("all_proxy", "ALL_PROXY");
    }
    if (value == nullptr) return std::nullopt;
    return ParseProxyUrl(value, name);
}

void HideProxyPassword(char* argument) {
    char* authority = std::strstr(argument, "://");
    if (authority == nullptr) return;
    authority += 3;
    char* end = authority + std::strcspn(authority, "/");
    char* at = nullptr;
    for (char* p = authority; p < end; ++p)
        if (*p == '@') at = p;
    if (at == nullptr) return;
    char* colon =
        static_cast<char*>(std::memchr(authority, ':', static_cast<std::size_t>(at - authority)));
    if (colon == nullptr) return;
    std::memset(colon + 1, '*', static_cast<std::size_t>(at - colon - 1));
}

}  // namespace qnftp
