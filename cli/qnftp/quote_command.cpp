// quote: one raw command, its reply on standard output.
#include <cstdio>
#include <string>

#include "commands.h"
#include "failure.h"
#include "printable.h"
#include "session.h"

namespace qnftp {

void RunQuote(const Options& options, Urls& urls, SessionCache& sessions) {
    FtpUrl& url = urls.front();
    std::string verb = options.operands[1];
    std::string argument;
    for (std::size_t i = 2; i < options.operands.size(); ++i) {
        if (!argument.empty()) argument += ' ';
        argument += options.operands[i];
    }
    Session& session = sessions.For(url);
    if (!url.path.empty()) {
        session.Check(FtpChangeDirectoryA(session.client(), url.path.c_str()),
                      "cannot change to " + url.path);
    }
    int reply = FtpCommandA(session.client(), verb.c_str(), argument.c_str());
    // A refusal still has a reply worth printing; other failures (time-out ...) do not.
    bool has_reply = reply != FTP_ERROR || IsReplyError(FtpGetLastError());
    if (has_reply) {
        std::string reply = FormatReply(session.client());
        // Line by line, so that the line ends stay while other control bytes are escaped.
        std::size_t begin = 0;
        for (;;) {
            std::size_t end = reply.find('\n', begin);
            std::printf("%s\n", Printable(reply.substr(begin, end - begin)).c_str());
            if (end == std::string::npos) break;
            begin = end + 1;
        }
        if (std::fflush(stdout) != 0) throw Failure(kExitLocal, "cannot write to standard output");
    }
    if (reply == FTP_ERROR) {
        if (has_reply) throw Failure(ExitCodeForError(FtpGetLastError()), "");
        session.Fail(verb);
    }
}

}  // namespace qnftp
