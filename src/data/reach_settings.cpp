// FtpSetActivePortRange, FtpSetActiveAddress and FtpSetKeepAliveInterval.
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "net/reach.h"

using namespace qnf;

namespace {

constexpr UINT kLongestKeepAlive = 3600;

}  // namespace

extern "C" {

QNFAPI INT FtpSetActivePortRange(HCLIENT hClient, UINT nLowPort, UINT nHighPort) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    bool none = nLowPort == 0 && nHighPort == 0;
    if (!none && (nLowPort == 0 || nHighPort > 0xFFFF || nLowPort > nHighPort))
        return FailFtpError(ERROR_FTP_PARAMETER);
    if (none && client->reachPart == nullptr) return 0;
    ReachState* reach = ReachOf(client);
    if (reach == nullptr) return FTP_ERROR;
    reach->activeLow = static_cast<std::uint16_t>(nLowPort);
    reach->activeHigh = static_cast<std::uint16_t>(nHighPort);
    return 0;
}

QNFAPI INT FtpSetActiveAddressA(HCLIENT hClient, LPCSTR lpszAddress) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    SocketAddress address;
    bool none = lpszAddress == nullptr || lpszAddress[0] == '\0';
    if (!none && !ParseNumericAddress(lpszAddress, &address))
        return FailFtpError(ERROR_FTP_PARAMETER);
    if (none && client->reachPart == nullptr) return 0;
    ReachState* reach = ReachOf(client);
    if (reach == nullptr) return FTP_ERROR;
    reach->activeAddress = address;
    return 0;
}

QNFAPI INT FtpSetActiveAddressW(HCLIENT hClient, LPCWSTR lpszAddress) {
    return FtpSetActiveAddressA(hClient, NarrowArg(lpszAddress));
}

QNFAPI INT FtpSetKeepAliveInterval(HCLIENT hClient, UINT nSeconds) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (nSeconds > kLongestKeepAlive) return FailFtpError(ERROR_FTP_PARAMETER);
    if (nSeconds == 0 && client->reachPart == nullptr) return 0;
    ReachState* reach = ReachOf(client);
    if (reach == nullptr) return FTP_ERROR;
    reach->keepAliveSeconds = nSeconds;
    return 0;
}

}  // extern "C"
