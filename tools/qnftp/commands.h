// The commands. Each checks what it can locally first, then connects; it returns normally
// on success and throws a Failure otherwise.
#pragma once

#include "credentials.h"
#include "options.h"
#include "url.h"

namespace qnftp {

void RunLs(const Options& options, const FtpUrl& url, Credentials credentials);
void RunGet(const Options& options, const FtpUrl& url, Credentials credentials);
void RunPut(const Options& options, const FtpUrl& url, Credentials credentials);
void RunCat(const Options& options, const FtpUrl& url, Credentials credentials);
// rm, mkdir, rmdir, mv: one change on the server, nothing printed.
void RunFileCommand(const Options& options, const FtpUrl& url, Credentials credentials);
void RunStat(const Options& options, const FtpUrl& url, Credentials credentials);
void RunQuote(const Options& options, const FtpUrl& url, Credentials credentials);

// The URL's path, or a usage Failure when the command needs one and there is none.
const std::string& RequirePath(const Options& options, const FtpUrl& url);

}  // namespace qnftp
