// --cacert, --cert and --key: handed to the library through the variables it reads.
#pragma once

#include "options.h"

namespace qnftp {

// SSL_CERT_FILE for --cacert; QNF_CLIENT_CERTS for --cert (with --key, both files joined in
// memory, so that the key is never copied to disk). Throws a local Failure for a file
// that cannot be read.
void ApplyTlsFiles(const Options& options);

}  // namespace qnftp
