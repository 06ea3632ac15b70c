// The network proxy of a connection: --proxy, or the environment as curl reads it
// (ftp_proxy / FTP_PROXY, ftps_proxy / FTPS_PROXY, then all_proxy / ALL_PROXY), unless
// --noproxy or no_proxy / NO_PROXY names the host.
#pragma once

#include <qnfcli32.h>

#include <optional>
#include <string>
#include <string_view>

#include "secret.h"
#include "url.h"

namespace qnftp {

struct ProxySetting {
    DWORD type = FTP_NETPROXY_NONE;
    DWORD flags = 0;
    std::string host;
    unsigned port = 0;  // 0: the library's default for the type
    std::string user;
    Secret password;
    bool has_password = false;

    // "SOCKS5 proxy 127.0.0.2 port 1080", for the -v trace and messages.
    std::string Describe() const;
};

// socks5://[user[:password]@]host[:port] (names resolved here), socks5h://... (the proxy
// resolves them) or http://...; `where` names the source in a usage Failure.
ProxySetting ParseProxyUrl(std::string_view text, const std::string& where);

// Whether `host` is one of the comma-separated names of a no-proxy list: the name itself,
// or a domain it lies in (".example.com" and "example.com" both take "ftp.example.com");
// "*" takes every host.
bool ExcludedByNoProxy(const std::string& list, const std::string& host);

// The proxy for a connection to `url`: `option` (--proxy) when given, an empty one meaning
// none; else the environment. `noproxy`: the --noproxy list, if given, in place of
// no_proxy / NO_PROXY.
std::optional<ProxySetting> ChooseProxy(const std::optional<std::string>& option,
                                        const std::optional<std::string>& noproxy,
                                        const FtpUrl& url);

// Overwrites the password of a proxy URL, wherever it is in `argument` (an argv entry such
// as "--proxy=socks5://u:pw@h"), with '*'.
void HideProxyPassword(char* argument);

}  // namespace qnftp
