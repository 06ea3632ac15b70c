// mkdir, rmdir, mv and stat: one request about one remote name.
#include <cstdio>
#include <string>

#include "commands.h"
#include "failure.h"
#include "file_status_text.h"
#include "ls_format.h"
#include "printable.h"
#include "session.h"

namespace qnftp {

const std::string& RequirePath(const Options& options, const FtpUrl& url) {
    if (url.path.empty()) {
        throw UsageError(options.command_name + ": the URL names no file or directory");
    }
    return url.path;
}

void RunFileCommand(const Options& options, Urls& urls, SessionCache& sessions) {
    FtpUrl& url = urls.front();
    const std::string& path = RequirePath(options, url);
    Session& session = sessions.For(url);
    HCLIENT client = session.client();
    const char* name = path.c_str();
    switch (options.command) {
        case Command::kMkdir:
            session.Check(FtpCreateDirectoryA(client, name), "cannot create directory " + path);
            break;
        case Command::kRmdir:
            session.Check(FtpRemoveDirectoryA(client, name), "cannot remove directory " + path);
            break;
        case Command::kMv: {
            const std::string& new_name = options.operands[1];
            int reply = session.Check(FtpRenameFileA(client, name, new_name.c_str()),
                                      "cannot rename " + path);
            // The library returns RNFR's reply when it was not 350, and RNTO was never sent.
            if (reply == 350 || reply < 200 || reply >= 300) {
                throw Failure(kExitRemote, "cannot rename " + path + ": the server answered " +
                                               std::to_string(reply));
            }
            break;
        }
        default:
            throw UsageError("not a file command: " + options.command_name);
    }
}

void RunStat(const Options& options, Urls& urls, SessionCache& sessions) {
    FtpUrl& url = urls.front();
    const std::string& path = RequirePath(options, url);
    Session& session = sessions.For(url);
    FTPFILESTATUSEX status{};
    if (!FtpGetFileStatusExA(session.client(), path.c_str(), &status)) {
        // A server that knows no such file often answers STAT with an empty listing (the
        // library's ERROR_FTP_ACCESS after a 213).
        DWORD why = FtpGetLastError();
        if (why == ERROR_FTP_PARSELIST ||
            (why == ERROR_FTP_ACCESS && FtpGetResultCode(session.client()) == 213)) {
            throw Failure(kExitRemote, "cannot stat " + path + ": no such file or directory");
        }
        session.Fail("cannot stat " + path);
    }
    // A LIST line gives minutes at best, and no time at all for an older file: MDTM has the
    // time to the second, where the server has it for files.
    bool exact = session.ExactTimes();
    if (!exact && !status.bIsDirectory) {
        SYSTEMTIME time{};
        if (FtpGetFileTimeA(session.client(), path.c_str(), &time) != FTP_ERROR) {
            status.stFileDate = time;
            exact = true;
        } else if (!IsReplyError(FtpGetLastError())) {
            session.Fail("cannot get the time of " + path);
        }
    }
    std::printf("name: %s\n", Printable(status.szFileName).c_str());
    std::printf("type: %s\n", KindText(status).c_str());
    std::printf("size: %llu\n", static_cast<unsigned long long>(status.qwFileSize));
    std::printf("permissions: %s\n", PermissionText(status).c_str());
    std::printf("links: %s\n", LinkCountText(status.dwFileLinks).c_str());
    std::printf("owner: %s\n", status.szFileOwner[0] ? Printable(status.szFileOwner).c_str() : "-");
    std::printf("group: %s\n", status.szFileGroup[0] ? Printable(status.szFileGroup).c_str() : "-");
    std::printf("modified: %s\n", DateText(status.stFileDate, exact).c_str());
    if (std::fflush(stdout) != 0) throw Failure(kExitLocal, "cannot write to standard output");
}

}  // namespace qnftp
