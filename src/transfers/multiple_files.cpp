// FtpGetMultipleFiles and FtpPutMultipleFiles: every matching file of a
// directory copied with the whole-file transfers, inside the remote directory
// given for the call.
#include <cstring>
#include <string>
#include <vector>

#include "control/protocol.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "frame/wide.h"
#include "listing/list_entry.h"
#include "listing/listing_state.h"
#include "listing/listing_stream.h"
#include "platform/local_directory.h"
#include "transfers/pool_use.h"
#include "transfers/pooled_files.h"

namespace qnf {
namespace {

const char* NullIfEmpty(const char* text) {
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

// The local path of `name`: in the local directory, joined with one "/", or
// the name alone without a directory. False when it is longer than the
// system takes: cutting it would name another file.
bool LocalPath(const char* directory, const char* name, std::string* path) {
    path->clear();
    if (directory != nullptr) {
        *path = directory;
        if (path->back() != '/') *path += '/';
    }
    *path += name;
    return path->size() <= platform::LongestLocalPath();
}

// A listing is the server's text: a name that is a path ("../x", "/etc/x",
// "sub/x"), or "." or "..", would be written outside the local directory.
bool IsPlainFileName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

// The common start and end of both calls: the checks, and the remote
// directory entered for the call and left again on every way out.
class RemoteDirectoryVisit {
  public:
    RemoteDirectoryVisit(HCLIENT hClient, const char* localDirectory, const char* remoteDirectory)
        : hClient_(hClient) {
        FtpClient* client = GetClientRecord(hClient);
        if (client == nullptr) return;
        if (client->dataSocket != -1) {
            SetLastError(ERROR_FTP_DATAOPEN);
            return;
        }
        if (localDirectory != nullptr && !platform::IsLocalDirectory(localDirectory)) {
            SetLastError(ERROR_FTP_LOCALPATH);
            return;
        }
        if (remoteDirectory != nullptr) {
            if (GetDirectory(hClient, saved_, sizeof saved_) == FTP_ERROR) return;
            if (ChangeDirectory(hClient, remoteDirectory) == FTP_ERROR) return;
            entered_ = true;
        }
        ready_ = true;
    }
    ~RemoteDirectoryVisit() {
        if (!entered_ || GetClientRecord(hClient_) == nullptr) return;
        // Going back does not change the outcome, nor the error to report.
        KeepLastError error;
        ChangeDirectory(hClient_, saved_);
    }
    RemoteDirectoryVisit(const RemoteDirectoryVisit&) = delete;
    RemoteDirectoryVisit& operator=(const RemoteDirectoryVisit&) = delete;

    bool ready() const { return ready_; }

  private:
    HCLIENT hClient_;
    char saved_[kPathWidth] = {};
    bool entered_ = false;
    bool ready_ = false;
};

// The whole listing into the entry list before any file is copied: the data
// connection must be closed before the next transfer can start.
int ReadWholeListing(HCLIENT hClient, const char* mask) {
    if (OpenListing(hClient, mask, 0) == FTP_ERROR) return FTP_ERROR;
    BOOL found = 0;
    while (ReadListingEntry(hClient, &found)) {
    }
    DWORD error = GetLastError();
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    bool closed = CloseListing(hClient) != FTP_ERROR;
    if (error != ERROR_FTP_ENDOFLIST || !closed) {
        if (closed) SetLastError(error);
        ResetListing(hClient);
        return FTP_ERROR;
    }
    return 0;
}

constexpr std::uint64_t kUnlisted = ~std::uint64_t{0};

// The names to download, and the lengths the listing gives them, taken out of
// the entry list so that the transfers cannot disturb them.
std::vector<std::string> FilesToDownload(const FtpClient* client, bool* anyPlainName,
                                         std::vector<std::uint64_t>* lengths) {
    std::vector<std::string> names;
    *anyPlainName = false;
    for (const ListNode* node = ListingView(client).entryHead; node != nullptr; node = node->next) {
        const LISTENTRY* entry = node->entry;
        if (!IsPlainFileName(entry->lpszName)) continue;
        *anyPlainName = true;
        if (!entry->bIsDirectory) {
            names.emplace_back(entry->lpszName);
            // A link's listed length is its target name's, not the file's, and
            // a layout without lengths gives 0: SIZE tells.
            lengths->push_back(entry->bIsLink || entry->qwFileSize == 0 ? kUnlisted
                                                                        : entry->qwFileSize);
        }
    }
    return names;
}

// Several files and extra sessions to spread them over.
bool OverPool(HCLIENT hClient, std::size_t files) {
    const FtpClient* client = GetClientRecord(hClient);
    return client != nullptr && files > 1 && ExtraSessionsWanted(client) > 0;
}

// The files before a local path too long for the system are copied, as the
// one-session loop copies them before it reaches that name.
int FinishOverPool(HCLIENT hClient, const std::vector<FileCopy>& files, bool upload, bool tooLong) {
    if (files.size() == 1) {
        const FileCopy& only = files.front();
        int result = upload ? FtpPutFileA(hClient, only.local.c_str(), only.remote.c_str(), 0)
                            : FtpGetFileA(hClient, only.local.c_str(), only.remote.c_str(), 0);
        if (result == FTP_ERROR) return FTP_ERROR;
    } else if (!files.empty() && CopyOverPool(hClient, files, upload) == FTP_ERROR) {
        return FTP_ERROR;
    }
    return tooLong ? FailFtpError(ERROR_FTP_LOCALPATH) : 0;
}

int Download(HCLIENT hClient, const char* localDirectory, const char* mask) {
    WarmSessions(hClient);
    if (ReadWholeListing(hClient, mask) == FTP_ERROR) return FTP_ERROR;
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    bool anyPlainName = false;
    std::vector<std::uint64_t> lengths;
    std::vector<std::string> names = FilesToDownload(client, &anyPlainName, &lengths);
    ResetListing(hClient);
    if (!anyPlainName) return FailFtpError(ERROR_FTP_NOFILELIST);

    if (OverPool(hClient, names.size())) {
        std::vector<FileCopy> files;
        std::string path;
        bool tooLong = false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if ((tooLong = !LocalPath(localDirectory, names[i].c_str(), &path))) break;
            bool listed = lengths[i] != kUnlisted;
            files.push_back({path, names[i], listed, listed ? lengths[i] : 0});
        }
        return FinishOverPool(hClient, files, false, tooLong);
    }
    std::string path;
    for (const std::string& name : names) {
        if (!LocalPath(localDirectory, name.c_str(), &path))
            return FailFtpError(ERROR_FTP_LOCALPATH);
        // A positive reply (no data connection was needed) is a success too.
        if (FtpGetFileA(hClient, path.c_str(), name.c_str(), 0) == FTP_ERROR) return FTP_ERROR;
    }
    return 0;
}

int Upload(HCLIENT hClient, const char* localDirectory, const char* mask) {
    if (mask == nullptr) mask = "*.*";
    std::string pattern;
    if (!LocalPath(localDirectory, mask, &pattern)) return FailFtpError(ERROR_FTP_LOCALPATH);
    std::vector<std::string> names;
    const char* searched = localDirectory != nullptr ? localDirectory : ".";
    if (!platform::MatchingLocalNames(searched, mask, &names) || names.empty())
        return FailFtpError(ERROR_FTP_NOFILELIST);

    if (OverPool(hClient, names.size())) {
        std::vector<FileCopy> files;
        std::string path;
        bool tooLong = false;
        for (const std::string& name : names) {
            if ((tooLong = !LocalPath(localDirectory, name.c_str(), &path))) break;
            if (!platform::IsLocalDirectory(path.c_str())) files.push_back({path, name});
        }
        return FinishOverPool(hClient, files, true, tooLong);
    }
    std::string path;
    for (const std::string& name : names) {
        if (!LocalPath(localDirectory, name.c_str(), &path))
            return FailFtpError(ERROR_FTP_LOCALPATH);
        if (platform::IsLocalDirectory(path.c_str())) continue;
        if (FtpPutFileA(hClient, path.c_str(), name.c_str(), 0) == FTP_ERROR) return FTP_ERROR;
    }
    return 0;
}

using Copy = int (*)(HCLIENT, const char*, const char*);

INT CopyMultipleFiles(HCLIENT hClient, LPCSTR lpszLocalDirectory, LPCSTR lpszRemoteDirectory,
                      LPCSTR lpszFileMask, Copy copy) {
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    const char* localDirectory = NullIfEmpty(lpszLocalDirectory);
    RemoteDirectoryVisit visit(hClient, localDirectory, NullIfEmpty(lpszRemoteDirectory));
    if (!visit.ready()) return FTP_ERROR;
    return copy(hClient, localDirectory, NullIfEmpty(lpszFileMask));
}

}  // namespace
}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpGetMultipleFilesA(HCLIENT hClient, LPCSTR lpszLocalDirectory,
                                LPCSTR lpszRemoteDirectory, LPCSTR lpszFileMask) {
    ClientUse use(hClient);
    return CopyMultipleFiles(hClient, lpszLocalDirectory, lpszRemoteDirectory, lpszFileMask,
                             Download);
}

QNFAPI INT FtpPutMultipleFilesA(HCLIENT hClient, LPCSTR lpszLocalDirectory,
                                LPCSTR lpszRemoteDirectory, LPCSTR lpszFileMask) {
    ClientUse use(hClient);
    return CopyMultipleFiles(hClient, lpszLocalDirectory, lpszRemoteDirectory, lpszFileMask,
                             Upload);
}

QNFAPI INT FtpGetMultipleFilesW(HCLIENT hClient, LPCWSTR lpszLocalDirectory,
                                LPCWSTR lpszRemoteDirectory, LPCWSTR lpszFileMask) {
    ClientUse use(hClient);
    return FtpGetMultipleFilesA(hClient, NarrowArg(lpszLocalDirectory),
                                NarrowArg(lpszRemoteDirectory), NarrowArg(lpszFileMask));
}

QNFAPI INT FtpPutMultipleFilesW(HCLIENT hClient, LPCWSTR lpszLocalDirectory,
                                LPCWSTR lpszRemoteDirectory, LPCWSTR lpszFileMask) {
    ClientUse use(hClient);
    return FtpPutMultipleFilesA(hClient, NarrowArg(lpszLocalDirectory),
                                NarrowArg(lpszRemoteDirectory), NarrowArg(lpszFileMask));
}

}  // extern "C"
