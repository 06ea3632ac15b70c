// quote: one raw command, its reply on standard output.
#include <cstdio>
#include <string>

#include "commands.h"
#include "failure.h"
#include "session.h"

namespace qnftp {

void RunQuote(const Options& options, const FtpUrl& url, Credentials credentials) {
    std::string verb = options.operands[1];
    std::string argument;
    for (std::size_t i = 2; i < options.operands.size(); ++i) {
        if (!argument.empty()) argument += ' ';
        argument += options.operands[i];
    }
    Session session(options, url, std::move(credentials));
    if (!url.path.empty()) {
        session.trace().Command("CWD " + url.path);
        session.Check(FtpChangeDirectoryA(session.client(), url.path.c_str()),
                      "cannot change to " + url.path);
    }
    session.trace().Command(argument.empty() ? verb : verb + " " + argument);
    int reply = FtpCommandA(session.client(), verb.c_str(), argument.c_str());
    // A refusal still has a reply worth printing; other failures (time-out ...) do not.
    bool has_reply = reply != FTP_ERROR || IsReplyError(FtpGetLastError());
    if (has_reply) {
        std::printf("%s\n", FormatReply(session.client()).c_str());
        if (std::fflush(stdout) != 0) throw Failure(kExitLocal, "cannot write to standard output");
    }
    if (reply == FTP_ERROR) {
        if (has_reply) throw Failure(ExitCodeForError(FtpGetLastError()), "");
        session.Fail(verb);
    }
}

}  // namespace qnftp
