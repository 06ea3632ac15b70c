// Client settings: time-out and proxy type.
#include "frame/errors.h"
#include "frame/handles.h"

namespace qnf {
namespace {

// In seconds: the code that waits multiplies the stored time-out by 1000 before comparing it with
// tick counts.
constexpr INT kLongestTimeout = 600;

}  // namespace
}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpGetTimeout(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    // A stored 0 is returned as 0, although the waits then use kDefaultTimeout.
    return static_cast<INT>(client->timeout);
}

QNFAPI INT FtpSetTimeout(HCLIENT hClient, INT nTimeout) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    if (nTimeout < 0) return FailFtpError(ERROR_FTP_PARAMETER);
    client->timeout =
        static_cast<std::uint32_t>(nTimeout > kLongestTimeout ? kLongestTimeout : nTimeout);
    return 0;
}

QNFAPI INT FtpGetProxyType(HCLIENT hClient) {
    ClientLookup client(hClient);
    if (!client) return FTP_ERROR;
    return static_cast<INT>(client->proxyType);
}

}  // extern "C"
