#include "session.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string_view>

#include "connect_errors.h"
#include "failure.h"
#include "hints.h"
#include "password.h"
#include "printable.h"
#include "status_line.h"

namespace qnftp {
namespace {

bool IsNetworkError(DWORD error) {
    return ExitCodeForError(error) == kExitConnection;
}

}  // namespace

std::string Origin(const FtpUrl& url) {
    return std::string(url.implicit_tls ? "ftps://" : "ftp://") + url.user + "@" + url.host + ":" +
           std::to_string(url.port);
}

std::string ErrorText(DWORD error) {
    char text[256];
    int length = FtpGetErrorStringA(error, text, sizeof text);
    if (length <= 0) return "error " + std::to_string(error);
    return std::string(text, length);
}

Session::Session(const Options& options, const FtpUrl& url, Credentials& credentials)
    : options_(options), trace_(options.verbose) {
    Connect(url);
    try {
        Login(credentials);
        ApplyOptions();
    } catch (...) {
        FtpDisconnect(client_);
        client_ = INVALID_CLIENT;
        throw;
    }
}

Session::~Session() {
    if (client_ == INVALID_CLIENT) return;
    FtpDisconnect(client_);
}

void Session::Connect(const FtpUrl& url) {
    ConnectRequest request;
    request.host = url.host;
    request.port = url.port;
    request.implicit_tls = url.implicit_tls;
    request.explicit_tls = options_.explicit_tls && !url.implicit_tls;
    request.insecure = options_.insecure;
    request.no_epsv = options_.no_epsv;
    request.family = options_.family;
    request.timeout = options_.connect_timeout != 0 ? options_.connect_timeout : options_.timeout;
    request.ccc = options_.ccc;
    std::optional<ProxySetting> proxy = ChooseProxy(options_.proxy, options_.noproxy, url);
    if (proxy) request.proxy = &*proxy;
    if (options_.ccc && !request.implicit_tls && !request.explicit_tls)
        throw UsageError("--ccc goes with TLS: --tls or an ftps:// URL");
    client_ = ConnectOrExplain(request, trace_);
    secure_ = request.implicit_tls || request.explicit_tls;
    ipv6_ = OverIpv6(client_);
}

void Session::Login(Credentials& credentials) {
    auto fail = [this](const std::string& what) {
        DWORD error = FtpGetLastError();
        ExitCode code = IsNetworkError(error) ? kExitConnection : kExitLogin;
        std::string message = Describe(what);
        // A refusal for want of TLS (pure-ftpd's is a 421) is final: no retry can cure it.
        if (!secure_ && IsReplyError(error) && AsksForTls(FormatReply(client_))) {
            message += TlsHint(options_);
            code = kExitLogin;
        }
        throw Failure(code, message);
    };
    FtpSetLastError(ERROR_FTP_NONE);
    int reply = FtpUsernameA(client_, credentials.user.c_str());
    if (reply == FTP_ERROR) fail("login as " + credentials.user + " refused");
    if (reply == 331) {
        if (!credentials.password && credentials.prompt_when_asked) {
            credentials.password = ReadPassword(credentials.prompt.c_str());
        }
        if (!credentials.password) {
            throw Failure(kExitLogin,
                          "the server asks for a password: give it with -p, -n (~/.netrc) or "
                          "QNFTP_PASSWORD");
        }
        reply = FtpPasswordA(client_, credentials.password->c_str());
        // Needed again only for the new connection of a retry.
        if (options_.retries == 0) credentials.password.reset();
        if (reply == FTP_ERROR) fail("login as " + credentials.user + " failed");
    }
    if (reply == 332) {
        throw Failure(kExitLogin,
                      "the server asks for an account (ACCT), which qnftp cannot "
                      "give");
    }
    // The library sends CCC itself once the login is through.
    if (options_.ccc && secure_) {
        if (FtpGetLastError() == ERROR_FTP_CCC_REFUSED) {
            if (!options_.quiet)
                PrintLine(
                    "qnftp: warning: the server refused CCC; the control connection stays "
                    "protected");
        } else {
            trace_.Note("the control connection goes on in clear text; data stays protected");
        }
    }
}

void Session::ApplyOptions() {
    FtpSetPassiveMode(client_, options_.active ? 0 : 1);
    if (options_.active_low != 0 &&
        FtpSetActivePortRange(client_, options_.active_low, options_.active_high) == FTP_ERROR)
        Fail("cannot set the active-mode port range");
    if (!options_.active_address.empty() &&
        FtpSetActiveAddressA(client_, options_.active_address.c_str()) == FTP_ERROR) {
        throw Failure(kExitUsage, "--active-address needs a numeric IPv4 or IPv6 address, not '" +
                                      options_.active_address + "'");
    }
    if (options_.keepalive != 0 &&
        FtpSetKeepAliveInterval(client_, options_.keepalive) == FTP_ERROR)
        Fail("cannot set the keepalive interval");
    // The connect used the connect time-out; every later wait uses this one.
    FtpSetTimeout(client_, static_cast<int>(options_.timeout));
    if (options_.buffer > 0 && FtpSetBufferSize(client_, options_.buffer) == FTP_ERROR) {
        Fail("cannot set the buffer size");
    }
    // The mirror asks for verification itself, file by file.
    if (options_.verify && options_.command != Command::kMirror) {
        FtpSetTransferVerification(client_, FTP_HASH_AUTO);
    }
}

bool Session::ExactTimes() const {
    char features[4096] = "";
    if (FtpGetFeaturesA(client_, features, sizeof features) == FTP_ERROR) return false;
    // One feature a line: "MLST" alone or with its facts after a blank.
    std::string_view rest = features;
    while (!rest.empty()) {
        std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        if (line.size() < 4 || (line.size() > 4 && line[4] != ' ')) continue;
        std::string name(line.substr(0, 4));
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == "MLST") return true;
    }
    return false;
}

void Session::SetTransferType() const {
    Check(FtpSetFileType(client_, options_.ascii ? FILE_TYPE_ASCII : FILE_TYPE_IMAGE),
          "cannot set the transfer type");
}

int Session::Check(int result, const std::string& what) const {
    if (result == FTP_ERROR) Fail(what);
    return result;
}

std::string Session::Describe(const std::string& what) const {
    DWORD error = FtpGetLastError();
    // 553 is the reply to a name the server will not create a file under, most often for
    // want of permission: "invalid file name" sends users looking at the name.
    std::string message =
        what + ": " +
        (error == ERROR_FTP_FILENAME ? "the server would not create a file of this name"
                                     : ErrorText(error));
    // After other errors the last reply is an older one, unrelated to this failure.
    if (IsReplyError(error) && FtpGetResultCode(client_) >= 400) {
        std::string reply = FormatReply(client_);
        std::size_t last_line = reply.rfind('\n');
        if (last_line != std::string::npos) reply.erase(0, last_line + 1);
        message += " (server: " + Printable(reply) + ")";
    }
    return message;
}

void Session::Fail(const std::string& what) const {
    DWORD error = FtpGetLastError();
    int code = IsReplyError(error) ? FtpGetResultCode(client_) : 0;
    throw Failure(ExitCodeForError(error), Describe(what), code >= 400 && code < 500);
}

void Session::Fail(const std::string& what, ExitCode code) const {
    throw Failure(code, Describe(what));
}

Session& SessionCache::For(FtpUrl& url) {
    std::string origin = Origin(url);
    // The same login as before: this URL's own password (if any) is not needed.
    if (origin == origin_) url.password.Wipe();
    if (session_ && origin == origin_) return *session_;
    session_.reset();
    if (origin != origin_) {
        credentials_ = ResolveCredentials(options_, url, environment_);
        if (!keep_environment_) environment_.reset();
        origin_ = origin;
    }
    session_ = std::make_unique<Session>(options_, url, credentials_);
    return *session_;
}

void NoteRetry(const Failure& failure, unsigned attempt, unsigned retries, unsigned seconds) {
    PrintLine(std::string("qnftp: ") + failure.what() + "; trying again in " +
              std::to_string(seconds) + " s (retry " + std::to_string(attempt) + " of " +
              std::to_string(retries) + ")");
}

}  // namespace qnftp
