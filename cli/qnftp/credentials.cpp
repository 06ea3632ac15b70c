#include "credentials.h"

#include <unistd.h>

#include "failure.h"
#include "netrc.h"
#include "password.h"
#include "printable.h"
#include "status_line.h"

namespace qnftp {
namespace {

// What anonymous servers expect in place of a password.
constexpr const char* kAnonymousPassword = "qnftp@";

std::optional<Secret> CopyOf(const Secret& secret) {
    std::optional<Secret> copy(std::in_place);
    copy->Assign(std::string_view(secret.c_str(), secret.size()));
    return copy;
}

}  // namespace

Credentials ResolveCredentials(const Options& options, FtpUrl& url,
                               const std::optional<Secret>& environment) {
    Credentials credentials;
    std::optional<NetrcEntry> netrc;
    if (options.netrc && !options.ask_password && !url.has_password) {
        std::string path = DefaultNetrcPath();
        netrc = FindNetrcEntry(path, url.host, url.has_user ? url.user : "");
        // -n that finds nothing would log in as anonymous, or stop at the password, unseen.
        if (!netrc && !options.quiet) {
            std::string what = url.has_user ? url.user + "@" + url.host : url.host;
            PrintLine("qnftp: warning: " +
                      (::access(path.c_str(), F_OK) != 0
                           ? path + " does not exist"
                           : path + " has no entry for " + Printable(what) + " (nor a default)") +
                      (url.has_user ? "" : "; logging in as anonymous"));
        }
    }
    bool named = url.has_user || (netrc && !netrc->login.empty());
    credentials.user = url.has_user ? url.user : named ? netrc->login : "anonymous";
    credentials.prompt = "Password for " + credentials.user + "@" + url.host + ": ";
    if (options.ask_password) {
        credentials.password = ReadPassword(credentials.prompt.c_str());
        if (!credentials.password) {
            throw Failure(kExitLogin, "no password read (input ended, or longer than " +
                                          std::to_string(Secret::kMaxLength) + " bytes)");
        }
    } else if (url.has_password) {
        credentials.password = std::move(url.password);
    } else if (netrc && netrc->password) {
        credentials.password = std::move(netrc->password);
    } else if (named && environment) {
        // Never for anonymous logins: the variable holds a real account's password.
        credentials.password = CopyOf(*environment);
    } else if (!named) {
        credentials.password.emplace();
        credentials.password->Assign(kAnonymousPassword);
    } else {
        credentials.prompt_when_asked = StandardInputIsTerminal();
    }
    url.password.Wipe();
    return credentials;
}

}  // namespace qnftp
