// rm: one file, the files a wildcard matches, or with -r a directory tree.
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "printable.h"
#include "remote_glob.h"
#include "remote_paths.h"
#include "session.h"
#include "status_line.h"

namespace qnftp {
namespace {

// Trees deeper than this are not followed (a loop of links the listing shows as
// directories, say).
constexpr int kMaxDepth = 64;

class Removal {
  public:
    explicit Removal(const Session& session) : session_(session) {}

    // A file or link is removed with DELE; DELE goes first for whatever the listing calls a
    // directory too, so that a link to one (which MLSD may show as a directory) is removed
    // as the link, never followed.
    void Remove(const std::string& path, bool listed_directory, int depth) {
        if (FtpRemoveFileA(session_.client(), path.c_str()) != FTP_ERROR) return;
        if (ExitCodeForError(FtpGetLastError()) != kExitRemote)
            session_.Fail("cannot remove " + path);
        std::string refusal = session_.Describe("cannot remove " + path);
        bool directory = listed_directory || IsRemoteDirectory(session_, path);
        if (!directory) return Report(Failure(kExitRemote, refusal));
        if (!session_.options().recursive) {
            return Report(Failure(kExitRemote, refusal + "; " + path +
                                                   " is a directory: use -r (or rmdir for "
                                                   "an empty one)"));
        }
        RemoveTree(path, depth);
    }

    // Ends the run with the first failure's code once every name was tried.
    void Finish() const {
        if (first_failure_ != kExitOk) throw Failure(first_failure_, "");
    }

  private:
    void RemoveTree(const std::string& path, int depth) {
        if (depth > kMaxDepth) {
            return Report(Failure(kExitRemote, "cannot remove " + path + ": more than " +
                                                   std::to_string(kMaxDepth) +
                                                   " directories deep"));
        }
        for (const FTPFILESTATUSEX& entry : ListDirectory(session_, path)) {
            std::string name = entry.szFileName;
            if (name == "." || name == "..") continue;
            // A listing is the server's word: a name must not lead out of the tree.
            if (!IsPlainName(name)) {
                if (!session_.options().quiet)
                    PrintLine("qnftp: skipped '" + Printable(name) + "': not a plain file name");
                continue;
            }
            bool directory = entry.bIsDirectory && (entry.dwFilePerms & FILE_SYMBOLIC_LINK) == 0;
            Remove(JoinRemote(path, name), directory, depth + 1);
        }
        if (FtpRemoveDirectoryA(session_.client(), path.c_str()) == FTP_ERROR) {
            if (ExitCodeForError(FtpGetLastError()) != kExitRemote)
                session_.Fail("cannot remove directory " + path);
            Report(Failure(kExitRemote, session_.Describe("cannot remove directory " + path)));
        }
    }

    // A refusal is shown and the others are still tried.
    void Report(const Failure& failure) {
        PrintLine(std::string("qnftp: ") + failure.what());
        if (first_failure_ == kExitOk) first_failure_ = failure.code();
    }

    const Session& session_;
    ExitCode first_failure_ = kExitOk;
};

}  // namespace

void RunRm(const Options& options, Urls& urls, SessionCache& sessions) {
    FtpUrl& url = urls.front();
    const std::string& path = RequirePath(options, url);
    // As rm refuses: a tree through ".", ".." or the root takes more than was named.
    std::string last = BaseName(path);
    if (options.recursive && (path == "/" || last == "." || last == "..")) {
        throw UsageError("rm -r: refusing to remove '" + path + "'");
    }
    std::optional<RemotePattern> pattern = FindPattern(path);
    Session& session = sessions.For(url);
    Removal removal(session);
    if (pattern) {
        for (const FTPFILESTATUSEX& entry : ExpandPattern(session, *pattern)) {
            bool directory = entry.bIsDirectory && (entry.dwFilePerms & FILE_SYMBOLIC_LINK) == 0;
            removal.Remove(JoinRemote(pattern->directory, entry.szFileName), directory, 0);
        }
    } else {
        removal.Remove(Unquote(path), false, 0);
    }
    removal.Finish();
}

}  // namespace qnftp
