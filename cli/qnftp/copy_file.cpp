#include "copy_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "digest_commands.h"
#include "failure.h"
#include "hints.h"
#include "local_files.h"
#include "progress.h"
#include "transfer_end.h"

namespace qnftp {
namespace {

using Clock = std::chrono::steady_clock;

// Holds a transfer to `rate` bytes a second on average, by sleeping after blocks that came
// in early.
class Pacer {
  public:
    explicit Pacer(std::uint64_t rate) : rate_(rate), start_(Clock::now()) {}
    void Account(std::size_t bytes) {
        if (rate_ == 0) return;
        moved_ += bytes;
        auto due = start_ + std::chrono::microseconds(moved_ * 1000000 / rate_);
        if (due > Clock::now()) std::this_thread::sleep_until(due);
    }

  private:
    std::uint64_t rate_;
    Clock::time_point start_;
    std::uint64_t moved_ = 0;
};

// Blocks small enough that a paced transfer moves in several steps a second.
std::size_t BlockSize(const Options& options) {
    std::size_t block = static_cast<std::size_t>(options.buffer > 0 ? options.buffer : 65536);
    if (options.limit_rate > 0) {
        block = std::min<std::size_t>(block, std::max<std::uint64_t>(options.limit_rate / 8, 256));
    }
    return block;
}

// A positive reply without a data connection: the server sent or took nothing.
void CheckTransferStarted(int result, const std::string& what) {
    if (result > 0 && result != 125 && result != 150) {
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

// The library can report success for a transfer whose final reply was negative (it rebuilds
// the control connection), so the byte count is checked too. Not in ASCII type, where the
// server's length and the bytes moved may differ by the line ends.
void CheckComplete(const Session& session, const std::string& what, std::uint64_t have,
                   std::uint64_t expected) {
    if (session.options().ascii || expected == 0 || have == expected) return;
    throw Failure(kExitConnection, what + ": the transfer stopped after " + std::to_string(have) +
                                       " of " + std::to_string(expected) + " bytes");
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ > STDERR_FILENO) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

void StreamDownload(const Session& session, const DownloadJob& job, Progress& progress) {
    std::string what = "cannot get " + job.remote;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (job.offset > 0 ? 0 : O_TRUNC);
    Fd out(::open(job.local.c_str(), flags, 0666));
    if (out.get() < 0) throw Failure(kExitLocal, job.local + ": " + std::strerror(errno));
    if (job.offset > 0 && ::lseek(out.get(), static_cast<off_t>(job.offset), SEEK_SET) < 0) {
        throw Failure(kExitLocal, job.local + ": " + std::strerror(errno));
    }
    int opened =
        session.Check(FtpOpenFileA(session.client(), job.remote.c_str(), FTP_FILE_READ), what);
    CheckTransferStarted(opened, "get " + job.remote);
    std::vector<char> buffer(BlockSize(session.options()));
    Pacer pacer(session.options().limit_rate);
    for (;;) {
        int n = FtpRead(session.client(), buffer.data(), static_cast<int>(buffer.size()));
        if (n == FTP_ERROR) {
            if (FtpGetLastError() == ERROR_FTP_EOF) break;
            session.Fail(what);
        }
        if (n == 0) {
            if (FtpEndOfFile(session.client())) break;
            continue;
        }
        if (!WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n))) {
            int error = errno;
            FtpCloseFile(session.client());
            throw Failure(kExitLocal, "cannot write " + job.local + ": " + SystemErrorText(error));
        }
        progress.Advance(static_cast<std::uint64_t>(n));
        pacer.Account(static_cast<std::size_t>(n));
    }
    CheckTransferEnd(session, FtpCloseFile(session.client()), what);
}

void StreamUpload(const Session& session, const UploadJob& job, Progress& progress) {
    std::string what = "cannot put " + job.remote;
    bool from_stdin = job.local == "-";
    Fd in(from_stdin ? STDIN_FILENO : ::open(job.local.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throw Failure(kExitLocal, job.local + ": " + std::strerror(errno));
    if (job.offset > 0 && ::lseek(in.get(), static_cast<off_t>(job.offset), SEEK_SET) < 0) {
        throw Failure(kExitLocal, job.local + ": " + std::strerror(errno));
    }
    int opened = session.Check(FtpOpenFileA(session.client(), job.remote.c_str(),
                                            job.offset > 0 ? FTP_FILE_APPEND : FTP_FILE_WRITE),
                               what);
    CheckTransferStarted(opened, "put " + job.remote);
    std::vector<char> buffer(BlockSize(session.options()));
    Pacer pacer(session.options().limit_rate);
    std::uint64_t sent = 0;
    for (;;) {
        ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            // The server must not keep a file cut short as if it were whole.
            FtpCancel(session.client());
            FtpCloseFile(session.client());
            throw Failure(kExitLocal, "cannot read " + job.local + ": " + std::strerror(error));
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            int written =
                FtpWrite(session.client(), buffer.data() + done, static_cast<int>(n - done));
            if (written == FTP_ERROR) session.Fail(what);
            done += written;
        }
        sent += static_cast<std::uint64_t>(n);
        progress.Advance(static_cast<std::uint64_t>(n));
        pacer.Account(static_cast<std::size_t>(n));
    }
    CheckTransferEnd(session, FtpCloseFile(session.client()), what);
    if (!from_stdin) CheckComplete(session, what, job.offset + sent, job.size);
}

// A download the library failed; its local write failures come without the system's
// reason, which a full disk is the one to name.
[[noreturn]] void FailDownload(const Session& session, const DownloadJob& job, ExitCode code) {
    if (code == kExitLocal && FtpGetLastError() == ERROR_FTP_WRITEFILE) {
        std::string full = FullDiskText(job.local);
        if (!full.empty()) throw Failure(kExitLocal, "cannot write " + job.local + ": " + full);
    }
    session.Fail(code == kExitLocal ? "cannot write " + job.local : "cannot get " + job.remote);
}

FTPTRANSFERSTATUSEX TransferStatus(const Session& session) {
    FTPTRANSFERSTATUSEX status{};
    FtpGetTransferStatusExA(session.client(), &status);
    return status;
}

// The length SIZE gives, or 0 when the server will not tell (no SIZE, or not in this
// transfer type); a lost connection still ends the copy.
std::uint64_t SizeIfKnown(const Session& session, const std::string& remote) {
    std::uint64_t length = 0;
    if (FtpGetFileLengthExA(session.client(), remote.c_str(), &length) != FTP_ERROR) return length;
    if (ExitCodeForError(FtpGetLastError()) != kExitRemote) session.Fail("cannot get " + remote);
    return 0;
}

}  // namespace

bool HasPartRecord(const std::string& local) {
    return LocalFileSize(local + ".qnfpart").has_value();
}

// One file in ranges over several connections, or the rest of an earlier such download.
void RangedDownload(const Session& session, const DownloadJob& job) {
    const Options& options = session.options();
    if (FtpSetTransferConnections(session.client(), options.segments) == FTP_ERROR)
        session.Fail("cannot use " + std::to_string(options.segments) + " connections");
    session.trace().Note("the file in ranges over up to " + std::to_string(options.segments) +
                         " connections");
    DWORD flags = options.resume ? FTP_PARALLEL_RESUME : 0;
    if (FtpGetFileParallelA(session.client(), job.local.c_str(), job.remote.c_str(), flags) ==
        FTP_ERROR) {
        ExitCode code = ExitCodeForError(FtpGetLastError());
        if (!job.local_existed && code == kExitRemote && !HasPartRecord(job.local) &&
            LocalFileSize(job.local).value_or(1) == 0) {
            ::unlink(job.local.c_str());
        }
        FailDownload(session, job, code);
    }
}

void Download(const Session& session, const DownloadJob& job) {
    const Options& options = session.options();
    bool stream = options.limit_rate > 0;
    if (!stream && (options.segments > 1 || (options.resume && HasPartRecord(job.local)))) {
        Progress progress(session.client(), ChooseProgressStyle(options.quiet), job.shown, 0,
                          job.remote_size);
        RangedDownload(session, job);
        FTPTRANSFERSTATUSEX status = TransferStatus(session);
        CheckComplete(session, "cannot get " + job.remote, LocalFileSize(job.local).value_or(0),
                      status.qwBytesTotal != 0 ? status.qwBytesTotal : job.remote_size);
        progress.Finish("got");
        return;
    }
    // A stream is not the library's whole-file copy, which asks SIZE itself: without it the
    // bar would have no percentage and no time left, and a short copy would go unnoticed.
    std::uint64_t remote_size = job.remote_size;
    if (stream && remote_size == 0) remote_size = SizeIfKnown(session, job.remote);
    if (job.offset > 0) {
        session.Check(FtpRestartEx(session.client(), job.offset), "cannot restart the download");
    }
    Progress progress(session.client(), ChooseProgressStyle(options.quiet), job.shown, job.offset,
                      remote_size);
    if (stream) {
        StreamDownload(session, job, progress);
    } else {
        int result = FtpGetFileA(session.client(), job.local.c_str(), job.remote.c_str(), 0);
        if (result == FTP_ERROR) {
            ExitCode code = ExitCodeForError(FtpGetLastError());
            // A file we created for nothing (the remote one is missing, say) is not left
            // behind; a partial one is, so that --resume can continue it.
            if (!job.local_existed && code == kExitRemote &&
                LocalFileSize(job.local).value_or(1) == 0) {
                ::unlink(job.local.c_str());
            }
            FailDownload(session, job, code);
        }
        CheckTransferStarted(result, "get " + job.remote);
    }
    FTPTRANSFERSTATUSEX status = TransferStatus(session);
    CheckComplete(session, "cannot get " + job.remote, LocalFileSize(job.local).value_or(0),
                  remote_size != 0 ? remote_size
                  : stream         ? 0
                                   : status.qwBytesTotal);
    progress.Finish("got");
    ReportVerification(session, job.remote, stream || job.offset > 0);
}

void Upload(const Session& session, const UploadJob& job) {
    const Options& options = session.options();
    bool stream = options.limit_rate > 0 || job.local == "-" || job.offset > 0;
    Progress progress(session.client(), ChooseProgressStyle(options.quiet), job.shown, job.offset,
                      job.size);
    if (stream) {
        StreamUpload(session, job, progress);
    } else {
        int result;
        if (options.segments > 1) {
            if (FtpSetTransferConnections(session.client(), options.segments) == FTP_ERROR)
                session.Fail("cannot use " + std::to_string(options.segments) + " connections");
            session.trace().Note("the file in ranges over up to " +
                                 std::to_string(options.segments) + " connections");
            result =
                FtpPutFileParallelA(session.client(), job.local.c_str(), job.remote.c_str(), 0);
        } else {
            result = FtpPutFileA(session.client(), job.local.c_str(), job.remote.c_str(), 0);
        }
        if (result == FTP_ERROR) {
            bool local_fault = ExitCodeForError(FtpGetLastError()) == kExitLocal;
            session.Fail(local_fault ? "cannot read " + job.local : "cannot put " + job.remote);
        }
        CheckTransferStarted(result, "put " + job.remote);
        CheckComplete(session, "cannot put " + job.remote, TransferStatus(session).qwBytesCopied,
                      job.size);
    }
    progress.Finish("put");
    ReportVerification(session, job.remote, stream);
}

}  // namespace qnftp
