#include "session.h"

#include "failure.h"
#include "password.h"

namespace qnftp {
namespace {

bool IsNetworkError(DWORD error) {
    return ExitCodeForError(error) == kExitConnection;
}

}  // namespace

std::string ErrorText(DWORD error) {
    char text[256];
    int length = FtpGetErrorStringA(error, text, sizeof text);
    if (length <= 0) return "error " + std::to_string(error);
    return std::string(text, length);
}

Session::Session(const Options& options, const FtpUrl& url, Credentials credentials)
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
    trace_.Command("QUIT");
    FtpDisconnect(client_);
}

void Session::Connect(const FtpUrl& url) {
    DWORD flags = FTP_OPTION_NONE;
    if (url.implicit_tls) flags |= FTP_OPTION_SECURE;
    if (options_.explicit_tls) flags |= FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH;
    unsigned shown_port = url.port != 0 ? url.port : (url.implicit_tls ? IPPORT_FTPS : IPPORT_FTP);
    std::string where = url.host + " port " + std::to_string(shown_port);
    trace_.Note("connecting to " + where);
    client_ = FtpConnectExA(url.host.c_str(), url.port, options_.timeout, flags);
    if (client_ == INVALID_CLIENT) {
        DWORD error = FtpGetLastError();
        throw Failure(kExitConnection, "cannot connect to " + where + ": " + ErrorText(error));
    }
    // The greeting was read before there was a client to attach the trace to.
    trace_.Reply(client_);
    trace_.Attach(client_);
}

void Session::Login(Credentials& credentials) {
    auto fail = [this](const std::string& what) {
        DWORD error = FtpGetLastError();
        Fail(what, IsNetworkError(error) ? kExitConnection : kExitLogin);
    };
    trace_.Command("USER " + credentials.user);
    int reply = FtpUsernameA(client_, credentials.user.c_str());
    if (reply == FTP_ERROR) fail("login as " + credentials.user + " refused");
    if (reply == 331) {
        if (!credentials.password && credentials.prompt_when_asked) {
            credentials.password = ReadPassword(credentials.prompt.c_str());
        }
        if (!credentials.password) {
            throw Failure(kExitLogin,
                          "the server asks for a password: give it with -p or "
                          "QNFTP_PASSWORD");
        }
        trace_.Command("PASS ****");
        reply = FtpPasswordA(client_, credentials.password->c_str());
        credentials.password.reset();
        if (reply == FTP_ERROR) fail("login as " + credentials.user + " failed");
    }
    if (reply == 332) {
        throw Failure(kExitLogin,
                      "the server asks for an account (ACCT), which qnftp cannot "
                      "give");
    }
}

void Session::ApplyOptions() {
    FtpSetPassiveMode(client_, options_.active ? 0 : 1);
    if (options_.buffer > 0 && FtpSetBufferSize(client_, options_.buffer) == FTP_ERROR) {
        Fail("cannot set the buffer size");
    }
}

void Session::SetTransferType() const {
    trace_.Command(options_.ascii ? "TYPE A" : "TYPE I");
    Check(FtpSetFileType(client_, options_.ascii ? FILE_TYPE_ASCII : FILE_TYPE_IMAGE),
          "cannot set the transfer type");
}

int Session::Check(int result, const std::string& what) const {
    if (result == FTP_ERROR) Fail(what);
    return result;
}

std::string Session::Describe(const std::string& what) const {
    DWORD error = FtpGetLastError();
    std::string message = what + ": " + ErrorText(error);
    // After other errors the last reply is an older one, unrelated to this failure.
    if (IsReplyError(error) && FtpGetResultCode(client_) >= 400) {
        std::string reply = FormatReply(client_);
        std::size_t last_line = reply.rfind('\n');
        if (last_line != std::string::npos) reply.erase(0, last_line + 1);
        message += " (server: " + reply + ")";
    }
    return message;
}

void Session::Fail(const std::string& what) const {
    throw Failure(ExitCodeForError(FtpGetLastError()), Describe(what));
}

void Session::Fail(const std::string& what, ExitCode code) const {
    throw Failure(code, Describe(what));
}

}  // namespace qnftp
