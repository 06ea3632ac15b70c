// get, put and cat: one file or several per login, or a directory tree (-r).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "copy_file.h"
#include "failure.h"
#include "hints.h"
#include "local_files.h"
#include "printable.h"
#include "progress.h"
#include "remote_glob.h"
#include "remote_paths.h"
#include "remote_time.h"
#include "session.h"
#include "status_line.h"
#include "transfer_end.h"

namespace qnftp {
namespace {

// Directory trees deeper than this are not followed (a loop of links on the server, say).
constexpr int kMaxDepth = 64;

// Runs one file's copy; a refusal or a local fault is reported and the run goes on with
// the next file, anything else (the connection, the login, TLS) ends it.
class Batch {
  public:
    explicit Batch(const Options& options) : options_(options) {}

    template <typename Copy>
    void Run(SessionCache& sessions, Copy copy) {
        try {
            WithRetries(options_, sessions, copy);
        } catch (const Failure& failure) {
            if (failure.code() != kExitRemote && failure.code() != kExitLocal) throw;
            if (failure.what()[0] != '\0') PrintLine(std::string("qnftp: ") + failure.what());
            if (first_failure_ == kExitOk) first_failure_ = failure.code();
            ++failed_;
        }
    }
    void Note(const std::string& text) const {
        if (!options_.quiet) PrintLine("qnftp: " + Printable(text));
    }
    // Ends the run with the total of a run of several files and the first failure's code,
    // its message already shown.
    void Finish() const {
        PrintRunTotal(options_.quiet, failed_);
        if (first_failure_ != kExitOk) throw Failure(first_failure_, "");
    }

  private:
    const Options& options_;
    ExitCode first_failure_ = kExitOk;
    int failed_ = 0;
};

// The library copies a directory's files in one call; it cannot resume or pace them, so
// with --resume or --limit-rate the tree is copied a file at a time instead.
bool WholeDirectories(const Options& options) {
    return !options.resume && options.limit_rate == 0;
}

// --parallel: the files of one library call over up to that many connections.
void UseParallel(const Session& session) {
    const Options& options = session.options();
    if (FtpSetTransferConnections(session.client(), options.parallel) == FTP_ERROR)
        session.Fail("cannot use " + std::to_string(options.parallel) + " connections");
    if (options.parallel > 1) {
        session.trace().Note("the files over up to " + std::to_string(options.parallel) +
                             " connections, each logged in as this one");
    }
}

// Several named files of a server go to the library in one call with --parallel; as for a
// directory, it cannot resume or pace them, nor cut one into ranges.
bool NamedFilesInOneCall(const Options& options) {
    return options.parallel > 1 && WholeDirectories(options) && options.segments <= 1;
}

// Named files in one library call: each copied whole, handed out to the connections as
// they come free. The first failure ends the call once the files under way have finished.
void CopyNamedFiles(const Session& session, bool download, const std::vector<std::string>& locals,
                    const std::vector<std::string>& remotes) {
    const Options& options = session.options();
    session.SetTransferType();
    const char* verb = download ? "got" : "put";
    Progress progress(session.client(), ChooseProgressStyle(options.quiet), "", 0, 0);
    progress.EachFile("", verb);
    UseParallel(session);
    std::vector<LPCSTR> local_names, remote_names;
    for (const std::string& local : locals) local_names.push_back(local.c_str());
    for (const std::string& remote : remotes) remote_names.push_back(remote.c_str());
    const UINT count = static_cast<UINT>(remotes.size());
    int result = download ? FtpGetNamedFilesA(session.client(), count, local_names.data(),
                                              remote_names.data(), 0)
                          : FtpPutNamedFilesA(session.client(), count, local_names.data(),
                                              remote_names.data(), 0);
    if (result == FTP_ERROR) {
        DWORD error = FtpGetLastError();
        bool local_fault = ExitCodeForError(error) == kExitLocal;
        progress.EndAfterFailure(verb, ExitCodeForError(error) == kExitRemote ||
                                           error == ERROR_FTP_CREATEFILE ||
                                           error == ERROR_FTP_OPENFILE);
        FtpSetLastError(error);
        std::string files = "the " + std::to_string(count) + " files";
        session.Fail(download ? (local_fault ? "cannot write " : "cannot get ") + files
                              : (local_fault ? "cannot read " : "cannot put ") + files);
    }
    progress.Finish(verb);
    if (!options.verify) return;
    // The library reports the worst file's outcome.
    int outcome = FtpGetTransferVerification(session.client());
    if (outcome == FTP_VERIFY_MATCHED) {
        if (!options.quiet) PrintLine("qnftp: all " + std::to_string(count) + " files: verified");
        return;
    }
    std::string text = "not every one of the " + std::to_string(count) +
                       " files verified (the server gives no digest of some)";
    if (options.verify_strict) throw Failure(kExitNotVerified, text);
    if (!options.quiet) PrintLine("qnftp: warning: " + text);
}

// The files (not the subdirectories) of one directory, by the library's multiple-file calls.
// A directory without files is no failure.
void CopyDirectoryFiles(const Session& session, bool download, const std::string& remote,
                        const std::string& local) {
    const Options& options = session.options();
    session.SetTransferType();
    std::string shown = remote.empty() ? "the login directory" : remote;
    std::string enter = remote.empty() ? "" : "PWD, CWD " + remote + ", ";
    Progress progress(session.client(), ChooseProgressStyle(options.quiet), shown + "/", 0, 0);
    progress.EachFile(remote, download ? "got" : "put");
    UseParallel(session);
    const char* directory = remote.empty() ? nullptr : remote.c_str();
    int result = download
                     ? FtpGetMultipleFilesA(session.client(), local.c_str(), directory, nullptr)
                     : FtpPutMultipleFilesA(session.client(), local.c_str(), directory, nullptr);
    if (result == FTP_ERROR && FtpGetLastError() != ERROR_FTP_NOFILELIST) {
        session.Fail(download ? "cannot get the files of " + shown
                              : "cannot put the files of " + local);
    }
    progress.Finish(download ? "got" : "put");
}

std::string JoinLocal(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory == ".") return name;
    return directory + (directory.back() == '/' ? "" : "/") + name;
}

// The size of a remote file for a resumed transfer; nothing when it does not exist.
std::optional<std::uint64_t> RemoteSize(const Session& session, const std::string& remote,
                                        bool missing_is_fine) {
    std::uint64_t length = 0;
    if (FtpGetFileLengthExA(session.client(), remote.c_str(), &length) == FTP_ERROR) {
        DWORD error = FtpGetLastError();
        if (missing_is_fine && ExitCodeForError(error) == kExitRemote) return std::nullopt;
        session.Fail("cannot get the size of " + remote);
    }
    return length;
}

// One download; with --resume, continued from the local file's size. `shown`: its name on
// the progress line (a file of a tree by its path in the tree; empty: the base name).
void GetOne(const Options& options, SessionCache& sessions, FtpUrl& url, const std::string& remote,
            const std::string& local, const std::string& shown = "") {
    Session& session = sessions.For(url);
    DownloadJob job;
    job.remote = remote;
    job.local = local;
    job.shown = shown.empty() ? BaseName(remote) : shown;
    std::optional<std::uint64_t> have = LocalFileSize(local);
    job.local_existed = have.has_value();
    session.SetTransferType();
    // What an interrupted download in ranges left is finished by the library, which knows
    // from the record beside the file which ranges are done.
    bool ranged = options.resume && LocalFileSize(local + ".qnfpart").has_value();
    if (options.resume && have && !ranged) {
        job.remote_size = RemoteSize(session, remote, false).value_or(0);
        if (*have > job.remote_size) {
            throw Failure(kExitLocal, local + " is longer (" + std::to_string(*have) +
                                          " bytes) than " + remote + " (" +
                                          std::to_string(job.remote_size) + "): cannot resume");
        }
        if (*have == job.remote_size) {
            if (!options.quiet) PrintLine("qnftp: " + local + " is already complete");
            if (options.remote_time) KeepRemoteTime(session, remote, local);
            return;
        }
        job.offset = *have;
    }
    Download(session, job);
    if (options.remote_time) KeepRemoteTime(session, remote, local);
}

// One upload; with --resume, the rest of the file appended after what the server has.
void PutOne(const Options& options, SessionCache& sessions, FtpUrl& url, const std::string& local,
            const std::string& remote, const std::string& shown = "") {
    Session& session = sessions.For(url);
    UploadJob job;
    job.local = local;
    job.remote = remote;
    job.shown = !shown.empty() ? shown : local == "-" ? BaseName(remote) : BaseName(local);
    job.size = local == "-" ? 0 : CheckReadableFile(local);
    session.SetTransferType();
    if (options.resume && local != "-") {
        std::optional<std::uint64_t> there = RemoteSize(session, remote, true);
        if (there && *there > job.size) {
            throw Failure(kExitRemote, remote + " is longer (" + std::to_string(*there) +
                                           " bytes) than " + local + ": cannot resume");
        }
        if (there && *there == job.size) {
            if (!options.quiet) PrintLine("qnftp: " + remote + " is already complete");
            return;
        }
        job.offset = there.value_or(0);
    }
    Upload(session, job);
}

// -R after the library copied a directory's files in one call: each file it wrote gets
// its remote time.
void KeepRemoteTimes(const Options& options, SessionCache& sessions, FtpUrl& url,
                     const std::string& remote, const std::string& local,
                     const std::vector<FTPFILESTATUSEX>& entries) {
    for (const FTPFILESTATUSEX& entry : entries) {
        std::string name = entry.szFileName;
        if (entry.bIsDirectory || !IsPlainName(name)) continue;
        std::string target = JoinLocal(local, name);
        if (!LocalFileSize(target)) continue;
        std::string remote_path = JoinRemote(remote, name);
        WithRetries(options, sessions,
                    [&] { KeepRemoteTime(sessions.For(url), remote_path, target); });
    }
}

void GetTree(const Options& options, SessionCache& sessions, FtpUrl& url, const std::string& remote,
             const std::string& local, int depth, Batch& batch) {
    if (depth > kMaxDepth) {
        batch.Note("skipped " + remote + ": more than " + std::to_string(kMaxDepth) +
                   " directories deep");
        return;
    }
    MakeDirectories(local);
    bool whole = WholeDirectories(options);
    if (whole) {
        batch.Run(sessions, [&] { CopyDirectoryFiles(sessions.For(url), true, remote, local); });
    }
    std::vector<FTPFILESTATUSEX> entries;
    WithRetries(options, sessions, [&] { entries = ListDirectory(sessions.For(url), remote); });
    if (whole && options.remote_time)
        KeepRemoteTimes(options, sessions, url, remote, local, entries);
    for (const FTPFILESTATUSEX& entry : entries) {
        std::string name = entry.szFileName;
        if (name == "." || name == "..") continue;
        // A listing is the server's word: a name must not lead out of the local tree.
        if (!IsPlainName(name)) {
            batch.Note("skipped '" + name + "': not a plain file name");
            continue;
        }
        std::string remote_path = JoinRemote(remote, name);
        // Links are never followed as directories (they can make loops). The library's
        // directory copy takes one whose target the listing names as a file; its records
        // do not tell that target, so a file at a time skips every link.
        if ((entry.dwFilePerms & FILE_SYMBOLIC_LINK) != 0) {
            if (!whole) batch.Note("skipped symbolic link " + remote_path);
        } else if (entry.bIsDirectory) {
            GetTree(options, sessions, url, remote_path, JoinLocal(local, name), depth + 1, batch);
        } else if (!whole) {
            std::string target = JoinLocal(local, name);
            batch.Run(sessions,
                      [&] { GetOne(options, sessions, url, remote_path, target, remote_path); });
        }
    }
}

void PutTree(const Options& options, SessionCache& sessions, FtpUrl& url, const std::string& local,
             const std::string& remote, int depth, Batch& batch) {
    if (depth > kMaxDepth) {
        batch.Note("skipped " + local + ": more than " + std::to_string(kMaxDepth) +
                   " directories deep");
        return;
    }
    WithRetries(options, sessions, [&] { MakeRemoteDirectory(sessions.For(url), remote); });
    bool whole = WholeDirectories(options);
    if (whole) {
        batch.Run(sessions, [&] { CopyDirectoryFiles(sessions.For(url), false, remote, local); });
    }
    DIR* directory = ::opendir(local.c_str());
    if (directory == nullptr) throw Failure(kExitLocal, local + ": " + std::strerror(errno));
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = JoinLocal(local, name);
        std::string remote_path = JoinRemote(remote, name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISLNK(info.st_mode)) {
            // The library's directory copy takes a link to a file as that file.
            if (!whole || IsDirectory(path)) batch.Note("skipped symbolic link " + path);
        } else if (S_ISDIR(info.st_mode)) {
            PutTree(options, sessions, url, path, remote_path, depth + 1, batch);
        } else if (S_ISREG(info.st_mode)) {
            if (!whole) {
                batch.Run(sessions,
                          [&] { PutOne(options, sessions, url, path, remote_path, remote_path); });
            }
        } else if (!whole) {
            batch.Note("skipped " + path + ": not a regular file");
        }
    }
}

// One named file; the refusal of a directory says so, where the server says only 550.
void GetNamed(const Options& options, SessionCache& sessions, FtpUrl& url,
              const std::string& remote, const std::string& local) {
    try {
        GetOne(options, sessions, url, remote, local);
    } catch (const Failure& failure) {
        if (failure.code() != kExitRemote || !IsRemoteDirectory(sessions.For(url), remote)) throw;
        throw Failure(kExitRemote,
                      std::string(failure.what()) + "; " + remote + " is a directory: use -r");
    }
}

// The files (with -r also the trees) a wildcard matches, each into LOCAL (a directory) or
// the current directory under its own name.
void GetMatches(const Options& options, SessionCache& sessions, FtpUrl& url,
                const RemotePattern& pattern, const std::string& local, Batch& batch) {
    std::vector<FTPFILESTATUSEX> matches;
    batch.Run(sessions, [&] { matches = ExpandPattern(sessions.For(url), pattern); });
    for (const FTPFILESTATUSEX& entry : matches) {
        std::string name = entry.szFileName;
        std::string remote = JoinRemote(pattern.directory, name);
        std::string into = local.empty() ? "" : JoinLocal(local, name);
        bool directory = entry.bIsDirectory && (entry.dwFilePerms & FILE_SYMBOLIC_LINK) == 0;
        if (directory && options.recursive) {
            GetTree(options, sessions, url, remote, into.empty() ? name : into, 1, batch);
        } else if (directory) {
            batch.Run(sessions, [&] {
                throw Failure(kExitRemote, "cannot get " + remote + ": is a directory: use -r");
            });
        } else {
            batch.Run(sessions, [&] {
                GetNamed(options, sessions, url, remote, DownloadTarget(into, name));
            });
        }
    }
}

// The last part of a path, without trailing slashes ("a/b/" -> "b").
std::string LastPart(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return BaseName(path);
}

}  // namespace

void RunGet(const Options& options, Urls& urls, SessionCache& sessions) {
    bool has_local = options.operands.size() > urls.size();
    std::string local = has_local ? options.operands.back() : "";
    // A wildcard may match any number of files: as for several, LOCAL is a directory.
    std::vector<std::optional<RemotePattern>> patterns;
    for (const FtpUrl& url : urls) patterns.push_back(FindPattern(url.path));
    bool any_pattern = std::any_of(patterns.begin(), patterns.end(),
                                   [](const auto& pattern) { return pattern.has_value(); });
    bool several = urls.size() > 1 || options.recursive || any_pattern;
    if (several && has_local && !IsDirectory(local)) {
        if (!options.create_dirs && !(options.recursive && urls.size() == 1 && !any_pattern)) {
            throw Failure(kExitLocal, local +
                                          ": not a directory (several files go into one; "
                                          "--create-dirs makes it)");
        }
    }
    // Local checks for every named file before the first connection; the matches of a
    // wildcard are checked as they come.
    std::vector<std::string> targets, remotes;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        FtpUrl& url = urls[i];
        remotes.push_back(Unquote(url.path));
        if (patterns[i]) {
            if (has_local && options.create_dirs) MakeDirectories(local);
            targets.emplace_back();
            continue;
        }
        if (options.recursive) {
            std::string name = LastPart(url.path);
            if (name.empty()) name = url.host;
            // cp -r: into an existing directory under the tree's name, else as LOCAL itself.
            targets.push_back(!has_local           ? name
                              : IsDirectory(local) ? JoinLocal(local, name)
                                                   : local);
            continue;
        }
        RequirePath(options, url);
        const std::string& remote = remotes.back();
        std::string name = BaseName(remote);
        if (name.empty())
            throw UsageError("get: '" + remote + "' names a directory (-r gets a tree)");
        std::string into = local;
        if (several && has_local) into = JoinLocal(local, name);
        if (options.create_dirs) MakeDirectories(Directory(into.empty() ? name : into));
        targets.push_back(DownloadTarget(into, name));
    }
    Batch batch(options);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        FtpUrl& url = urls[i];
        if (patterns[i]) {
            GetMatches(options, sessions, url, *patterns[i], local, batch);
            continue;
        }
        if (options.recursive) {
            GetTree(options, sessions, url, remotes[i], targets[i], 0, batch);
            continue;
        }
        // The named files that follow of the same server, when they go in one call.
        std::size_t end = i + 1;
        if (NamedFilesInOneCall(options)) {
            while (end < urls.size() && !patterns[end] && Origin(urls[end]) == Origin(url)) ++end;
        }
        if (end - i == 1) {
            batch.Run(sessions, [&] { GetNamed(options, sessions, url, remotes[i], targets[i]); });
            continue;
        }
        std::vector<std::string> locals(targets.begin() + i, targets.begin() + end);
        std::vector<std::string> names(remotes.begin() + i, remotes.begin() + end);
        batch.Run(sessions, [&] {
            Session& session = sessions.For(url);
            for (std::size_t j = i + 1; j < end; ++j) sessions.For(urls[j]);  // the same login
            CopyNamedFiles(session, true, locals, names);
            if (!options.remote_time) return;
            for (std::size_t j = 0; j < names.size(); ++j)
                KeepRemoteTime(session, names[j], locals[j]);
        });
        i = end - 1;
    }
    batch.Finish();
}

void RunPut(const Options& options, Urls& urls, SessionCache& sessions) {
    FtpUrl& url = urls.front();
    std::vector<std::string> locals(options.operands.begin(), options.operands.end() - 1);
    bool to_directory = url.path.empty() || url.path.back() == '/';
    bool from_stdin = std::find(locals.begin(), locals.end(), "-") != locals.end();
    if (from_stdin && (locals.size() > 1 || options.recursive || to_directory)) {
        throw UsageError("put -: one upload from standard input, to a URL that names the file");
    }
    if (locals.size() > 1 && !to_directory) {
        throw UsageError("put: several files go into a directory: end the URL with /");
    }
    for (const std::string& local : locals) {
        if (local == "-") continue;
        if (options.recursive) {
            if (!IsDirectory(local)) throw Failure(kExitLocal, local + ": not a directory");
        } else {
            CheckReadableFile(local);
        }
    }
    Batch batch(options);
    if (!options.recursive && locals.size() > 1 && NamedFilesInOneCall(options)) {
        std::vector<std::string> remotes;
        for (const std::string& local : locals) remotes.push_back(url.path + LastPart(local));
        if (options.create_dirs) {
            WithRetries(options, sessions,
                        [&] { MakeRemoteParents(sessions.For(url), remotes.front()); });
        }
        batch.Run(sessions, [&] { CopyNamedFiles(sessions.For(url), false, locals, remotes); });
        batch.Finish();
        return;
    }
    for (const std::string& local : locals) {
        std::string name = LastPart(local);
        std::string remote = to_directory ? url.path + name : url.path;
        if (options.create_dirs) {
            WithRetries(options, sessions, [&] { MakeRemoteParents(sessions.For(url), remote); });
        }
        if (options.recursive) {
            PutTree(options, sessions, url, local, remote, 0, batch);
        } else {
            batch.Run(sessions, [&] { PutOne(options, sessions, url, local, remote); });
        }
    }
    batch.Finish();
}

void RunCat(const Options& options, Urls& urls, SessionCache& sessions) {
    FtpUrl& url = urls.front();
    RequirePath(options, url);
    // get -o - takes get's names: no wildcard (one file), quoted wildcard characters.
    bool get = options.command == Command::kGet;
    if (get && FindPattern(url.path))
        throw UsageError("get -o -: one file to standard output, not a wildcard");
    const std::string remote = get ? Unquote(url.path) : url.path;
    Session& session = sessions.For(url);
    session.SetTransferType();
    int opened = session.Check(FtpOpenFileA(session.client(), remote.c_str(), FTP_FILE_READ),
                               "cannot get " + remote);
    if (opened != 125 && opened != 150) {
        throw Failure(kExitRemote, "cat " + remote + ": the server answered " +
                                       std::to_string(opened) +
                                       " without opening a data connection");
    }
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
        const char* data = buffer.data();
        std::size_t left = static_cast<std::size_t>(n);
        while (left > 0) {
            ssize_t written = ::write(STDOUT_FILENO, data, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                // A reader that went away (cat URL | head) needs no message.
                if (errno == EPIPE) throw Failure(kExitLocal, "");
                throw Failure(kExitLocal, "standard output: " + SystemErrorText(errno));
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    CheckTransferEnd(session, FtpCloseFile(session.client()), "cannot get " + remote);
}

}  // namespace qnftp
