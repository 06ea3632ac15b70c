// The commands. Each checks what it can locally first, then connects; it returns normally
// on success and throws a Failure otherwise.
#pragma once

#include <vector>

#include "options.h"
#include "session.h"
#include "url.h"

namespace qnftp {

// Every command but get has one URL; get may have several.
using Urls = std::vector<FtpUrl>;

void RunLs(const Options& options, Urls& urls, SessionCache& sessions);
void RunGet(const Options& options, Urls& urls, SessionCache& sessions);
void RunPut(const Options& options, Urls& urls, SessionCache& sessions);
void RunCat(const Options& options, Urls& urls, SessionCache& sessions);
// rm: a file, the names a wildcard matches, or with -r a tree; nothing printed.
void RunRm(const Options& options, Urls& urls, SessionCache& sessions);
// mkdir, rmdir, mv: one change on the server, nothing printed.
void RunFileCommand(const Options& options, Urls& urls, SessionCache& sessions);
void RunStat(const Options& options, Urls& urls, SessionCache& sessions);
void RunQuote(const Options& options, Urls& urls, SessionCache& sessions);
// hash: the server's digest of one file, printed as sha256sum does.
void RunHash(const Options& options, Urls& urls, SessionCache& sessions);
// mirror: a directory tree made to hold what another holds, one way.
void RunMirror(const Options& options, Urls& urls, SessionCache& sessions);

// The URL's path, or a usage Failure when the command needs one and there is none.
const std::string& RequirePath(const Options& options, const FtpUrl& url);

}  // namespace qnftp
