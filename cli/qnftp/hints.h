// Hints where a user would otherwise be stuck: what the server's refusal or the system's
// error means, and what to type instead.
#pragma once

#include <string>
#include <string_view>

#include "connect_errors.h"
#include "options.h"

namespace qnftp {

// Whether a refusal's text says the server accepts only protected sessions ("530
// Non-anonymous sessions must use encryption", "550 SSL/TLS required ...").
bool AsksForTls(std::string_view reply);

// "; the server wants TLS: add --tls ..." for a login refused on a plain connection, naming
// --cacert and --cert when they were given, since they do not turn TLS on.
std::string TlsHint(const Options& options);

// Why a connection that failed at once failed: "connection refused", "no route to host",
// ...; asked with a connection of our own to the same address and port. Empty when that
// one does not fail at once in a known way (then nothing better is known).
std::string WhyRefused(const ConnectRequest& request);

// strerror's text, with the name of the errors a user searches for (ENOSPC, EDQUOT).
std::string SystemErrorText(int error);

// "no space left on device (ENOSPC)" when the file system `path` is on is full, for a
// write failure the library reports without the system's reason; empty otherwise.
std::string FullDiskText(const std::string& path);

}  // namespace qnftp
