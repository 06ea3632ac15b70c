// Who logs in, and with which password: from -p, the URL, ~/.netrc (-n), QNFTP_PASSWORD, or
// a prompt when the server asks for one.
#pragma once

#include <optional>
#include <string>

#include "options.h"
#include "secret.h"
#include "url.h"

namespace qnftp {

struct Credentials {
    std::string user;
    std::optional<Secret> password;
    // No password yet: ask on the terminal if the server wants one.
    bool prompt_when_asked = false;
    std::string prompt;
};

// Takes the URL's password out of `url`. Reads it now when -p was given (before the
// connection is made, so the server is not kept waiting). Throws a login Failure when -p
// found nothing to read, or the netrc file is refused.
Credentials ResolveCredentials(const Options& options, FtpUrl& url,
                               const std::optional<Secret>& environment);

}  // namespace qnftp
