// Connecting, with the connect phase in the -v trace, and failures told as what happened:
// a name that does not resolve, a refused connection, no greeting, TLS not offered, a
// certificate for another name or from an untrusted issuer.
#pragma once

#include <qnfcli32.h>

#include <string>

#include "options.h"
#include "proxy_setting.h"
#include "trace.h"

namespace qnftp {

struct ConnectRequest {
    std::string host;
    unsigned port = 0;  // 0: the scheme's default
    bool implicit_tls = false;
    bool explicit_tls = false;
    bool insecure = false;  // go on, with a warning, when the certificate check fails
    bool no_epsv = false;   // PASV and PORT on IPv4, never EPSV and EPRT
    AddressFamily family = AddressFamily::kAny;
    unsigned timeout = 60;
    const ProxySetting* proxy = nullptr;  // the network proxy every connection goes through
    bool ccc = false;                     // FTP_OPTION_CLEAR_CONTROL
};

// The connected client, or a Failure (network, TLS) that says what went wrong.
HCLIENT ConnectOrExplain(const ConnectRequest& request, const Trace& trace);

// Whether the client's control connection runs over IPv6 (where EPSV and EPRT are the only
// data commands).
bool OverIpv6(HCLIENT client);

// "TLS 1.3, AES 256-bit", and the certificate's subject and issuer, for the trace.
std::string DescribeSecurity(const SECURITYINFO& info);

}  // namespace qnftp
