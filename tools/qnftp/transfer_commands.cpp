// get, put and cat.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "local_files.h"
#include "progress.h"
#include "session.h"
#include "status_line.h"
#include "transfer_end.h"

namespace qnftp {
namespace {

std::string DataCommands(const Options& options, const std::string& rest) {
    return std::string(options.active ? "PORT, " : "PASV, ") + rest;
}

// A positive reply without a data connection: the server sent or took nothing.
void CheckTransferStarted(int result, const std::string& what) {
    if (result > 0) {
        throw Failure(kExitRemote, what + ": the server answered " + std::to_string(result) +
                                       " without opening a data connection");
    }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// How much of an earlier download is there to continue from; 0 for a fresh start.
std::uint64_t ResumeOffset(const Session& session, const std::string& remote,
                           const std::string& local, std::uint64_t& remote_size) {
    std::uint64_t offset = LocalFileSize(local).value_or(0);
    DWORD length = 0;
    session.trace().Command("SIZE " + remote);
    session.Check(FtpGetFileLengthA(session.client(), remote.c_str(), &length),
                  "cannot get the size of " + remote);
    remote_size = length;
    if (offset > remote_size) {
        throw Failure(kExitLocal, local + " is longer (" + std::to_string(offset) +
                                      " bytes) than " + remote + " (" +
                                      std::to_string(remote_size) + "): cannot resume");
    }
    return offset;
}

// The library can report success for a transfer whose final reply was negative (it rebuilds
// the control connection), so the byte count is checked too. Not in ASCII type, where the
// server's length and the bytes moved may differ by the line ends.
void CheckComplete(const Session& session, const std::string& what, std::uint64_t have,
                   std::uint64_t expected) {
    if (session.options().ascii || expected == 0 || have == expected) return;
    throw Failure(kExitConnection, what + ": the transfer stopped after " + std::to_string(have) +
                                       " of " + std::to_string(expected) + " bytes");
}

FTPTRANSFERSTATUS TransferStatus(const Session& session) {
    FTPTRANSFERSTATUS status{};
    FtpGetTransferStatusA(session.client(), &status);
    return status;
}

}  // namespace

void RunGet(const Options& options, const FtpUrl& url, Credentials credentials) {
    const std::string& remote = RequirePath(options, url);
    std::string name = BaseName(remote);
    if (name.empty()) throw UsageError("get: the URL names a directory, not a file");
    std::string local =
        DownloadTarget(options.operands.size() > 1 ? options.operands[1] : "", name);
    bool existed = LocalFileSize(local).has_value();

    Session session(options, url, std::move(credentials));
    session.SetTransferType();
    std::uint64_t offset = 0;
    std::uint64_t remote_size = 0;
    if (options.resume && existed) {
        offset = ResumeOffset(session, remote, local, remote_size);
        if (offset == remote_size) {
            if (!options.quiet) PrintLine("qnftp: " + local + " is already complete");
            return;
        }
        if (offset > 0) {
            session.Check(FtpRestart(session.client(), static_cast<DWORD>(offset)),
                          "cannot restart the download");
        }
    }
    std::string rest = offset > 0 ? "REST " + std::to_string(offset) + ", " : "";
    session.trace().Command(DataCommands(options, rest + "RETR " + remote));
    Progress progress(session.client(), ChooseProgressStyle(options.quiet), name, offset,
                      remote_size);
    int result = FtpGetFileA(session.client(), local.c_str(), remote.c_str(), 0);
    if (result == FTP_ERROR) {
        ExitCode code = ExitCodeForError(FtpGetLastError());
        // A file we created for nothing (the remote one is missing, say) is not left behind;
        // a partial one is, so that --resume can continue it.
        if (!existed && code == kExitRemote && LocalFileSize(local).value_or(1) == 0) {
            ::unlink(local.c_str());
        }
        session.Fail(code == kExitLocal ? "cannot write " + local : "cannot get " + remote);
    }
    CheckTransferStarted(result, "get " + remote);
    FTPTRANSFERSTATUS status = TransferStatus(session);
    CheckComplete(session, "cannot get " + remote, LocalFileSize(local).value_or(0),
                  remote_size != 0 ? remote_size : status.dwBytesTotal);
    progress.Finish("got");
}

void RunPut(const Options& options, const FtpUrl& url, Credentials credentials) {
    const std::string& local = options.operands[0];
    std::uint64_t size = CheckReadableFile(local);
    std::string remote = url.path;
    if (remote.empty() || remote.back() == '/') remote += BaseName(local);

    Session session(options, url, std::move(credentials));
    session.SetTransferType();
    session.trace().Command(DataCommands(options, "STOR " + remote));
    Progress progress(session.client(), ChooseProgressStyle(options.quiet), BaseName(local), 0,
                      size);
    int result = FtpPutFileA(session.client(), local.c_str(), remote.c_str(), 0);
    if (result == FTP_ERROR) {
        bool local_fault = ExitCodeForError(FtpGetLastError()) == kExitLocal;
        session.Fail(local_fault ? "cannot read " + local : "cannot put " + remote);
    }
    CheckTransferStarted(result, "put " + remote);
    CheckComplete(session, "cannot put " + remote, TransferStatus(session).dwBytesCopied, size);
    progress.Finish("put");
}

void RunCat(const Options& options, const FtpUrl& url, Credentials credentials) {
    const std::string& remote = RequirePath(options, url);
    Session session(options, url, std::move(credentials));
    session.SetTransferType();
    session.trace().Command(DataCommands(options, "RETR " + remote));
    int opened = session.Check(FtpOpenFileA(session.client(), remote.c_str(), FTP_FILE_READ),
                               "cannot get " + remote);
    if (opened != 125 && opened != 150) CheckTransferStarted(opened, "cat " + remote);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        int n = FtpRead(session.client(), buffer.data(), static_cast<int>(buffer.size()));
        if (n == FTP_ERROR) {
            if (FtpGetLastError() == ERROR_FTP_EOF) break;
            session.Fail("cannot get " + remote);
        }
        if (n == 0) {
            if (FtpEndOfFile(session.client())) break;
            continue;
        }
        if (!WriteAll(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(n))) {
            // A reader that went away (cat URL | head) needs no message.
            if (errno == EPIPE) throw Failure(kExitLocal, "");
            throw Failure(kExitLocal, std::string("standard output: ") + std::strerror(errno));
        }
    }
    CheckTransferEnd(session, FtpCloseFile(session.client()), "cannot get " + remote);
}

}  // namespace qnftp
