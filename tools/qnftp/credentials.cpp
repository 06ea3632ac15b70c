#include "credentials.h"

#include "failure.h"
#include "password.h"

namespace qnftp {
namespace {

// What anonymous servers expect in place of a password.
constexpr const char* kAnonymousPassword = "qnftp@";

}  // namespace

Credentials ResolveCredentials(const Options& options, FtpUrl& url,
                               std::optional<Secret> environment) {
    Credentials credentials;
    credentials.user = url.has_user ? url.user : "anonymous";
    credentials.prompt = "Password for " + credentials.user + "@" + url.host + ": ";
    if (options.ask_password) {
        credentials.password = ReadPassword(credentials.prompt.c_str());
        if (!credentials.password) {
            throw Failure(kExitLogin, "no password read (input ended, or longer than " +
                                          std::to_string(Secret::kMaxLength) + " bytes)");
        }
    } else if (url.has_password) {
        credentials.password = std::move(url.password);
    } else if (url.has_user && environment) {
        // Never for anonymous logins: the variable holds a real account's password.
        credentials.password = std::move(environment);
    } else if (!url.has_user) {
        credentials.password.emplace();
        credentials.password->Assign(kAnonymousPassword);
    } else {
        credentials.prompt_when_asked = StandardInputIsTerminal();
    }
    url.password.Wipe();
    return credentials;
}

}  // namespace qnftp
