// The FTP commands around TLS: AUTH before the control connection's
// handshake, PBSZ and PROT before its first data connection.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// TLS on the control connection, after AUTH when the options ask for it
// (FTP_OPTION_SECURE_AUTH); then the certificate check. A certificate that
// did not pass is accepted only with FTP_OPTION_SECURE_UNVERIFIED (its error
// then stays set). 1 to go on, 0 to fail with the error set.
int StartControlTls(HCLIENT hClient);

// PBSZ 0 and PROT P, once per protected control connection, before its
// first data connection; refusals are ignored. 1, or 0 when the client was
// lost.
int RequestDataProtection(HCLIENT hClient);

}  // namespace qnf
