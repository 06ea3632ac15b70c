// Bringing TLS up on a channel: the handshake and the check of the server's
// certificate. What control asks of security when AUTH or an implicit TLS
// connection needs it.
#pragma once

#include "frame/client.h"

namespace qnf {

// The whole handshake on the channel's connection; on success the channel's
// bytes go through TLS from then on.
int NegotiateTls(FtpClient& client, int channel);
// Validates the server's chain and name. 1, or 0 with the error set
// (ERROR_FTP_SECURE_CERTIFICATE: the certificate did not pass).
int CheckServerCertificate(FtpClient& client, int channel);
// NegotiateTls and CheckServerCertificate as every caller needs them: a
// certificate that did not pass is accepted only with
// FTP_OPTION_SECURE_UNVERIFIED (the error then stays set). 1 to go on, 0 to
// fail with the error set.
int EstablishTls(FtpClient& client, int channel);

// CCC was accepted: the control channel's TLS ends with a close
// notification each way, and the channel goes on in clear text, its data
// connections still protected and resuming the session that protected it.
// 1, or 0 with the error set.
int ClearControlTls(FtpClient& client);

}  // namespace qnf
