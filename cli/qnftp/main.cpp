// qnftp: a command-line FTP client on the qnfcli32 library.
#include <arpa/inet.h>
#include <qnfcli32.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "config_load.h"
#include "failure.h"
#include "options.h"
#include "password.h"
#include "proxy_setting.h"
#include "status_line.h"
#include "tls_files.h"
#include "trace.h"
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

// -4 or -6 with an address of the other family can never connect: a usage error, found
// before anything is tried.
void CheckFamily(const Options& options, const FtpUrl& url) {
    if (options.family == AddressFamily::kAny) return;
    in6_addr v6{};
    in_addr v4{};
    bool is_v6 = ::inet_pton(AF_INET6, url.host.c_str(), &v6) == 1;
    bool is_v4 = ::inet_pton(AF_INET, url.host.c_str(), &v4) == 1;
    if (options.family == AddressFamily::kIpv4 && is_v6)
        throw UsageError("'" + url.host + "' is an IPv6 address, but -4 asks for IPv4");
    if (options.family == AddressFamily::kIpv6 && is_v4)
        throw UsageError("'" + url.host + "' is an IPv4 address, but -6 asks for IPv6");
}

// Options about to be replaced: the URLs in them may hold passwords.
void WipeOptions(Options& options) {
    for (std::string& operand : options.operands) WipeMemory(operand.data(), operand.size());
    if (options.proxy) WipeMemory(options.proxy->data(), options.proxy->size());
}

class Library {
  public:
    explicit Library(const Options& options) {
        if (!FtpInitializeA(nullptr, nullptr)) {
            throw Failure(kExitConnection,
                          "cannot start the network layer: " + std::to_string(FtpGetLastError()));
        }
        if (options.verbose) StartProtocolLog();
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

void Dispatch(const Options& options, Urls& urls, SessionCache& sessions) {
    switch (options.command) {
        case Command::kGet:
            if (options.output == "-") break;  // one file to standard output, as cat
            return RunGet(options, urls, sessions);
        case Command::kPut:
            return RunPut(options, urls, sessions);
        default:
            break;
    }
    // The others are one request each: a retry runs it again from the start.
    WithRetries(options, sessions, [&] {
        switch (options.command) {
            case Command::kLs:
                return RunLs(options, urls, sessions);
            case Command::kCat:
            case Command::kGet:
                return RunCat(options, urls, sessions);
            case Command::kStat:
                return RunStat(options, urls, sessions);
            case Command::kQuote:
                return RunQuote(options, urls, sessions);
            case Command::kHash:
                return RunHash(options, urls, sessions);
            case Command::kRm:
                return RunRm(options, urls, sessions);
            case Command::kMirror:
                // A mirror run again does only what is left: a retry is safe.
                return RunMirror(options, urls, sessions);
            default:
                return RunFileCommand(options, urls, sessions);
        }
    });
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
    // The file's settings go before the command line's own options, which win: parsed again
    // with them.
    ConfigArguments defaults(options, argv);
    std::vector<char*> merged;
    if (!defaults.empty()) {
        merged = defaults.Merge(argc, argv);
        WipeOptions(options);
        try {
            options = ParseCommandLine(static_cast<int>(merged.size()) - 1, merged.data());
        } catch (const Failure& failure) {
            // Each setting was checked alone: a clash of the file's with the command line's.
            throw UsageError(std::string(failure.what()) + " (with the settings of " +
                             defaults.path() + "; --no-config runs without them)");
        }
        argv = merged.data();
    }
    if (options.proxy_argument >= 0) HideProxyPassword(argv[options.proxy_argument]);
    Urls urls;
    bool any_password = false;
    for (std::size_t i = 0; i < options.url_arguments.size(); ++i) {
        int argument = options.url_arguments[i];
        urls.push_back(ParseUrl(argv[argument]));
        HidePassword(argv[argument], options.operands[options.url_operands[i]]);
        CheckFamily(options, urls.back());
        any_password = any_password || urls.back().has_password;
    }
    if (any_password && !options.quiet) {
        PrintLine(
            "qnftp: warning: a password in the URL can be seen by other users of this "
            "machine; use -p, -n or QNFTP_PASSWORD");
    }
    ApplyTlsFiles(options);
    // cat reports a closed standard output itself instead of dying of the signal.
    ::signal(SIGPIPE, SIG_IGN);
    Library library(options);
    bool several_servers = std::any_of(urls.begin(), urls.end(), [&](const FtpUrl& url) {
        return url.host != urls.front().host || url.port != urls.front().port;
    });
    SessionCache sessions(options, std::move(environment), several_servers);
    Dispatch(options, urls, sessions);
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
