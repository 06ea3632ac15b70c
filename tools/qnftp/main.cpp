// qnftp: a command-line FTP client on the qnfcli32 library.
#include <qnfcli32.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "failure.h"
#include "options.h"
#include "password.h"
#include "status_line.h"
#include "url.h"
#include "usage.h"

namespace qnftp {
namespace {

// Blanks a URL's password out of the process's arguments, which other local users can
// read, and out of the parsed operand, which would otherwise hold it for the whole run.
void HidePassword(char* argument, std::string& operand) {
    Span span = PasswordSpan(argument);
    if (span.end > span.begin) std::memset(argument + span.begin, '*', span.end - span.begin);
    span = PasswordSpan(operand);
    for (std::size_t i = span.begin; i < span.end; ++i) operand[i] = '*';
}

class Library {
  public:
    explicit Library(const Options& options) {
        if (!FtpInitializeA(nullptr, nullptr)) {
            throw Failure(kExitConnection,
                          "cannot start the network layer: " + std::to_string(FtpGetLastError()));
        }
        if (!options.trace_file.empty() &&
            !FtpEnableTraceA(options.trace_file.c_str(), TRACE_INFO) && !options.quiet) {
            PrintLine("qnftp: warning: no socket trace (the trace component is missing or '" +
                      options.trace_file + "' cannot be written)");
        }
    }
    // The last FtpUninitialize also ends the trace.
    ~Library() { FtpUninitialize(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

void Dispatch(const Options& options, const FtpUrl& url, Credentials credentials) {
    switch (options.command) {
        case Command::kLs:
            return RunLs(options, url, std::move(credentials));
        case Command::kGet:
            return RunGet(options, url, std::move(credentials));
        case Command::kPut:
            return RunPut(options, url, std::move(credentials));
        case Command::kCat:
            return RunCat(options, url, std::move(credentials));
        case Command::kStat:
            return RunStat(options, url, std::move(credentials));
        case Command::kQuote:
            return RunQuote(options, url, std::move(credentials));
        case Command::kRm:
        case Command::kMkdir:
        case Command::kRmdir:
        case Command::kMv:
            return RunFileCommand(options, url, std::move(credentials));
    }
}

int Run(int argc, char** argv) {
    // Taken first, so that it is gone from the environment whatever happens next.
    std::optional<Secret> environment = TakePasswordFromEnvironment();
    Options options = ParseCommandLine(argc, argv);
    if (options.help) {
        PrintHelp();
        return kExitOk;
    }
    if (options.version) {
        PrintVersion();
        return kExitOk;
    }
    FtpUrl url = ParseUrl(argv[options.url_argument]);
    HidePassword(argv[options.url_argument], UrlOperand(options));
    if (url.has_password && !options.quiet) {
        PrintLine(
            "qnftp: warning: a password in the URL can be seen by other users of this "
            "machine; use -p or QNFTP_PASSWORD");
    }
    Credentials credentials = ResolveCredentials(options, url, std::move(environment));
    // cat reports a closed standard output itself instead of dying of the signal.
    ::signal(SIGPIPE, SIG_IGN);
    Library library(options);
    Dispatch(options, url, std::move(credentials));
    return kExitOk;
}

}  // namespace
}  // namespace qnftp

int main(int argc, char** argv) {
    using namespace qnftp;
    try {
        return Run(argc, argv);
    } catch (const Failure& failure) {
        if (failure.what()[0] != '\0') PrintLine(std::string("qnftp: ") + failure.what());
        if (failure.code() == kExitUsage) PrintLine("Try 'qnftp --help' for more information.");
        return failure.code();
    } catch (const std::exception& error) {
        PrintLine(std::string("qnftp: ") + error.what());
        return kExitConnection;
    }
}
