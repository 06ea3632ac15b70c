#include "digest_commands.h"

#include <qnfcli32.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "commands.h"
#include "failure.h"
#include "printable.h"
#include "status_line.h"

namespace qnftp {
namespace {

struct ActionPrinter {
    const Options& options;
    bool dry_run;
};

const char* ActionWord(DWORD action) {
    switch (action) {
        case FTP_MIRROR_ACTION_COPY:
            return "copy";
        case FTP_MIRROR_ACTION_MKDIR:
            return "mkdir";
        case FTP_MIRROR_ACTION_DELETE:
            return "delete";
        case FTP_MIRROR_ACTION_RMDIR:
            return "rmdir";
        case FTP_MIRROR_ACTION_SKIP:
            return "unchanged";
        case FTP_MIRROR_ACTION_EXCLUDED:
            return "excluded";
        case FTP_MIRROR_ACTION_LINK:
            return "link skipped";
        default:
            return "unsafe name skipped";
    }
}

BOOL PrintAction(HCLIENT, LPFTPMIRRORACTION action, DWORD_PTR param) {
    const ActionPrinter& printer = *reinterpret_cast<const ActionPrinter*>(param);
    std::string path = Printable(action->szPath);
    if (action->dwAction == FTP_MIRROR_ACTION_UNSAFE) {
        if (!printer.options.quiet)
            PrintLine("qnftp: warning: skipped a listed name that is not a plain name: " + path);
        return 1;
    }
    bool change =
        action->dwAction == FTP_MIRROR_ACTION_COPY || action->dwAction == FTP_MIRROR_ACTION_MKDIR ||
        action->dwAction == FTP_MIRROR_ACTION_DELETE || action->dwAction == FTP_MIRROR_ACTION_RMDIR;
    if (printer.options.quiet || (!change && !printer.options.verbose)) return 1;
    std::string line = std::string(printer.dry_run && change ? "would " : "") +
                       ActionWord(action->dwAction) + " " + path;
    if (action->dwVerify == FTP_VERIFY_MATCHED) line += " (verified)";
    if (action->dwVerify == FTP_VERIFY_UNAVAILABLE) line += " (not verified)";
    std::printf("%s\n", line.c_str());
    return 1;
}

std::string Joined(const std::vector<std::string>& patterns) {
    std::string lines;
    for (const std::string& pattern : patterns) lines += pattern + "\n";
    return lines;
}

}  // namespace

std::uint32_t AlgorithmFromName(const std::string& name) {
    if (name == "sha256") return FTP_HASH_SHA256;
    if (name == "sha512") return FTP_HASH_SHA512;
    if (name == "sha1") return FTP_HASH_SHA1;
    if (name == "md5") return FTP_HASH_MD5;
    if (name == "crc32") return FTP_HASH_CRC32;
    return 0;
}

void ReportVerification(const Session& session, const std::string& name, bool streamed) {
    const Options& options = session.options();
    if (!options.verify) return;
    int outcome = streamed ? FTP_VERIFY_UNAVAILABLE : FtpGetTransferVerification(session.client());
    if (outcome == FTP_VERIFY_MATCHED) {
        if (!options.quiet) PrintLine("qnftp: " + Printable(name) + ": verified");
        return;
    }
    std::string why = streamed ? "a paced, resumed or piped transfer is not checked"
                               : "the server gives no digest of it";
    if (options.verify_strict)
        throw Failure(kExitNotVerified, Printable(name) + ": not verified (" + why + ")");
    if (!options.quiet)
        PrintLine("qnftp: warning: " + Printable(name) + ": not verified (" + why + ")");
}

void RunHash(const Options& options, Urls& urls, SessionCache& sessions) {
    FtpUrl& url = urls.front();
    const std::string& path = RequirePath(options, url);
    Session& session = sessions.For(url);
    char digest[129] = "";
    session.Check(
        FtpGetFileHashA(session.client(), path.c_str(), AlgorithmFromName(options.algorithm), 0, 0,
                        digest, sizeof digest),
        "cannot get the " + options.algorithm + " digest of " + path);
    std::printf("%s  %s\n", digest, Printable(path).c_str());
    if (std::fflush(stdout) != 0) throw Failure(kExitLocal, "cannot write to standard output");
}

void RunMirror(const Options& options, Urls& urls, SessionCache& sessions) {
    FtpUrl& url = urls.front();
    const bool upload = options.remote_time;  // -R: the local tree is the source
    const std::string& local = options.operands[upload ? 0 : 1];
    Session& session = sessions.For(url);
    session.SetTransferType();
    if (FtpSetTransferConnections(session.client(), options.parallel) == FTP_ERROR)
        session.Fail("cannot use " + std::to_string(options.parallel) + " connections");
    ActionPrinter printer{options, options.dry_run};
    std::string include = Joined(options.includes);
    std::string exclude = Joined(options.excludes);
    FTPMIRROROPTIONS mirror{};
    mirror.dwSize = sizeof mirror;
    mirror.dwFlags = (upload ? FTP_MIRROR_UPLOAD : FTP_MIRROR_DOWNLOAD) |
                     (options.mirror_delete ? FTP_MIRROR_DELETE : 0) |
                     (options.dry_run ? FTP_MIRROR_DRY_RUN : 0) |
                     (options.checksum ? FTP_MIRROR_CHECKSUM : 0) |
                     (options.verify ? FTP_MIRROR_VERIFY : 0);
    mirror.dwMaxDelete = options.max_delete;
    mirror.lTimeZoneOffset = options.time_offset;
    mirror.dwHashAlgorithm = options.algorithm_given ? AlgorithmFromName(options.algorithm) : 0;
    mirror.lpszInclude = include.empty() ? nullptr : include.c_str();
    mirror.lpszExclude = exclude.empty() ? nullptr : exclude.c_str();
    mirror.lpfnAction = PrintAction;
    mirror.dwParam = reinterpret_cast<DWORD_PTR>(&printer);
    auto start = std::chrono::steady_clock::now();
    int result = FtpMirrorDirectoryA(session.client(), local.c_str(), url.path.c_str(), &mirror);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fflush(stdout);
    if (!options.quiet) {
        char summary[256];
        std::snprintf(
            summary, sizeof summary,
            "%s%u files copied (%llu bytes), %u deleted, %u skipped%s in %.2f s",
            options.dry_run ? "dry run, nothing changed: " : "", mirror.dwFilesCopied,
            static_cast<unsigned long long>(mirror.qwBytesCopied), mirror.dwFilesDeleted,
            mirror.dwFilesSkipped,
            options.verify
                ? (", " + std::to_string(mirror.dwFilesNotVerified) + " not verified").c_str()
                : "",
            seconds);
        PrintLine(std::string("qnftp: mirror: ") + summary);
    }
    if (result == FTP_ERROR) session.Fail("mirror of " + (upload ? local : url.path) + " failed");
    if (options.verify_strict && mirror.dwFilesNotVerified > 0) {
        throw Failure(kExitNotVerified, std::to_string(mirror.dwFilesNotVerified) +
                                            " files copied without a server digest (not verified)");
    }
}

}  // namespace qnftp
