#include "remote_paths.h"

#include "failure.h"
#include "transfer_end.h"

namespace qnftp {

std::string JoinRemote(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory + (directory.back() == '/' ? "" : "/") + name;
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::vector<FTPFILESTATUSEX> ListDirectory(const Session& session, const std::string& directory) {
    std::string shown = directory.empty() ? "the login directory" : directory;
    session.Check(
        FtpOpenDirectoryA(session.client(), directory.empty() ? nullptr : directory.c_str()),
        "cannot list " + shown);
    std::vector<FTPFILESTATUSEX> entries;
    FTPFILESTATUSEX status{};
    bool more = FtpGetFirstFileExA(session.client(), &status);
    while (more) {
        entries.push_back(status);
        more = FtpGetNextFileExA(session.client(), &status);
    }
    DWORD error = FtpGetLastError();
    if (error != ERROR_FTP_ENDOFLIST && error != ERROR_FTP_NOFILELIST) {
        session.Fail("cannot read the listing of " + shown);
    }
    CheckTransferEnd(session, FtpCloseDirectory(session.client()), "listing of " + shown);
    return entries;
}

bool IsRemoteDirectory(const Session& session, const std::string& path) {
    char here[1024] = "";
    if (FtpGetDirectoryA(session.client(), here, sizeof here) == FTP_ERROR || here[0] == '\0')
        return false;
    if (FtpChangeDirectoryA(session.client(), path.c_str()) == FTP_ERROR) return false;
    session.Check(FtpChangeDirectoryA(session.client(), here),
                  "cannot change back to " + std::string(here));
    return true;
}

void MakeRemoteDirectory(const Session& session, const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    if (trimmed.empty() || trimmed == "/") return;
    if (FtpCreateDirectoryA(session.client(), trimmed.c_str()) != FTP_ERROR) return;
    DWORD error = FtpGetLastError();
    if (error == ERROR_FTP_DIRECTORY_EXISTS) return;
    std::string refusal = session.Describe("cannot create directory " + trimmed);
    // Most servers refuse an existing directory with a plain 550: look whether it is there,
    // and come back to where we were.
    char here[1024] = "";
    bool known = FtpGetDirectoryA(session.client(), here, sizeof here) != FTP_ERROR && here[0];
    if (known && FtpChangeDirectoryA(session.client(), trimmed.c_str()) != FTP_ERROR) {
        session.Check(FtpChangeDirectoryA(session.client(), here),
                      "cannot change back to " + std::string(here));
        return;
    }
    throw Failure(ExitCodeForError(error), refusal);
}

void MakeRemoteParents(const Session& session, const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        MakeRemoteDirectory(session, path.substr(0, slash));
    }
}

}  // namespace qnftp
