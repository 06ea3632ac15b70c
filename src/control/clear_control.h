// Clearing the control channel (CCC, RFC 4217) after a login.
#pragma once

#include "qnfcli32.h"

namespace qnf {

// On a secure client with FTP_OPTION_CLEAR_CONTROL: PBSZ and PROT if still
// due, then CCC; when the server accepts, the control connection goes on in
// clear text. 1 (a refusal leaves ERROR_FTP_CCC_REFUSED as the last error and
// the connection protected), or 0 with the error when the connection failed.
// 1 at once for any other client.
int ClearControlAfterLogin(HCLIENT hClient);

}  // namespace qnf
