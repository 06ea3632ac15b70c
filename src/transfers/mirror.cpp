// FtpMirrorDirectory: one directory tree made to hold what another holds,
// downloading or uploading what is new or changed, and deleting what the
// source lacks only when asked.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "control/file_hash.h"
#include "control/file_time.h"
#include "control/protocol.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "frame/wide.h"
#include "platform/local_digest.h"
#include "platform/local_directory.h"
#include "platform/local_tree.h"
#include "transfers/mirror_patterns.h"
#include "transfers/mirror_tree.h"
#include "transfers/pool_use.h"
#include "transfers/pooled_files.h"
#include "transfers/transfer_state.h"
#include "transfers/verify.h"

namespace qnf {
namespace {

constexpr DWORD kKnownFlags = FTP_MIRROR_UPLOAD | FTP_MIRROR_DELETE | FTP_MIRROR_DRY_RUN |
                              FTP_MIRROR_CHECKSUM | FTP_MIRROR_VERIFY;
constexpr const char* kPartSuffix = ".qnfpart";

std::string Join(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

std::string Trimmed(const char* path) {
    std::string root = path != nullptr ? path : "";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// Turns on verification for the call when the mirror asks for it, and puts
// the caller's setting back afterwards.
class VerificationFor {
  public:
    VerificationFor(HCLIENT hClient, DWORD algorithm) : hClient_(hClient) {
        FtpClient* client = GetClientRecord(hClient);
        TransferState* transfer = client != nullptr ? TransferOf(client) : nullptr;
        if (transfer == nullptr) return;
        saved_ = transfer->verifyAlgorithm;
        transfer->verifyAlgorithm = algorithm;
        held_ = true;
    }
    ~VerificationFor() {
        FtpClient* client = held_ ? GetClientRecord(hClient_) : nullptr;
        if (client != nullptr && client->transferPart != nullptr)
            client->transferPart->verifyAlgorithm = saved_;
    }
    VerificationFor(const VerificationFor&) = delete;
    VerificationFor& operator=(const VerificationFor&) = delete;

  private:
    HCLIENT hClient_;
    DWORD saved_ = FTP_HASH_NONE;
    bool held_ = false;
};

struct Deletion {
    std::string path;  // relative
    bool directory;
};

class Mirror {
  public:
    Mirror(HCLIENT hClient, const std::string& local, const std::string& remote,
           FTPMIRROROPTIONS& options)
        : hClient_(hClient),
          localRoot_(local),
          remoteRoot_(remote),
          options_(options),
          upload_((options.dwFlags & FTP_MIRROR_UPLOAD) != 0),
          dryRun_((options.dwFlags & FTP_MIRROR_DRY_RUN) != 0),
          include_(options.lpszInclude),
          exclude_(options.lpszExclude),
          offset_(options.lTimeZoneOffset),
          algorithm_(options.dwHashAlgorithm == FTP_HASH_NONE ? FTP_HASH_AUTO
                                                              : options.dwHashAlgorithm) {}

    int Run() {
        if (!PrepareRoots()) return FTP_ERROR;
        if (!Directory("", destinationRootExists_)) return FTP_ERROR;
        return Deletions() ? 0 : FTP_ERROR;
    }

  private:
    std::string LocalPath(const std::string& relative) const { return Join(localRoot_, relative); }
    std::string RemotePath(const std::string& relative) const {
        return remoteRoot_.empty() ? relative : Join(remoteRoot_, relative);
    }
    // Null for the remote root when it is the current directory.
    const char* RemoteArgument(const std::string& path) const {
        return path.empty() ? nullptr : path.c_str();
    }

    // The action told to the caller; false when it asked to stop.
    bool Report(DWORD action, const std::string& path, std::uint64_t size,
                DWORD verify = FTP_VERIFY_NONE) {
        if (action == FTP_MIRROR_ACTION_SKIP || action == FTP_MIRROR_ACTION_EXCLUDED ||
            action == FTP_MIRROR_ACTION_LINK || action == FTP_MIRROR_ACTION_UNSAFE)
            ++options_.dwFilesSkipped;
        BOOL goOn = 1;
        if (options_.lpfnAction != nullptr) {
            FTPMIRRORACTION record{};
            record.dwAction = action;
            record.dwVerify = verify;
            record.qwFileSize = size;
            CopyText(record.szPath, sizeof record.szPath, path.c_str());
            goOn = options_.lpfnAction(hClient_, &record, options_.dwParam);
        }
        if (GetClientRecord(hClient_) == nullptr) return false;
        return goOn || FailZero(ERROR_FTP_CANCELED);
    }

    bool PrepareRoots() {
        if (upload_) {
            if (!platform::IsLocalDirectory(localRoot_.c_str()))
                return FailZero(ERROR_FTP_LOCALPATH);
            // Some servers list a missing directory as an empty one: the root is made
            // (MKD of an existing one is refused, harmlessly) rather than looked for.
            if (!dryRun_) return destinationRootExists_ = MakeRemoteDirectories(remoteRoot_);
            std::vector<MirrorItem> probe;
            destinationRootExists_ =
                ListRemoteDirectory(hClient_, RemoteArgument(remoteRoot_), offset_, &probe) != 0;
            return GetClientRecord(hClient_) != nullptr;
        }
        platform::LocalEntry root = platform::LocalStatus(localRoot_.c_str());
        destinationRootExists_ = root.kind != platform::LocalKind::kMissing;
        if (destinationRootExists_ && !platform::IsLocalDirectory(localRoot_.c_str()))
            return FailZero(ERROR_FTP_LOCALPATH);
        if (destinationRootExists_ || dryRun_) return true;
        // Every missing part of the path, as mkdir -p.
        for (std::size_t at = 1; at <= localRoot_.size(); ++at) {
            if (at != localRoot_.size() && localRoot_[at] != '/') continue;
            if (!platform::MakeLocalDirectory(localRoot_.substr(0, at).c_str()))
                return FailZero(ERROR_FTP_LOCALPATH);
        }
        return true;
    }

    bool MakeRemoteDirectories(const std::string& path) {
        if (path.empty()) return true;
        for (std::size_t at = 1; at <= path.size(); ++at) {
            if (at != path.size() && path[at] != '/') continue;
            KeepLastError keep;
            SendCommand(hClient_, "MKD", path.substr(0, at).c_str());
        }
        return GetClientRecord(hClient_) != nullptr;
    }

    bool ListSource(const std::string& relative, std::vector<MirrorItem>* items) {
        if (upload_) {
            if (!ListLocalItems(LocalPath(relative).c_str(), items))
                return FailZero(ERROR_FTP_LOCALPATH);
            return true;
        }
        std::string path = RemotePath(relative);
        return ListRemoteDirectory(hClient_, RemoteArgument(path), offset_, items) != 0;
    }

    bool ListDestination(const std::string& relative, bool exists, std::vector<MirrorItem>* items) {
        items->clear();
        if (!exists) return true;
        if (!upload_) {
            if (!ListLocalItems(LocalPath(relative).c_str(), items))
                return FailZero(ERROR_FTP_LOCALPATH);
            return true;
        }
        std::string path = RemotePath(relative);
        return ListRemoteDirectory(hClient_, RemoteArgument(path), offset_, items) != 0;
    }

    bool Excluded(const std::string& path, bool directory) const {
        if (exclude_.Matches(path)) return true;
        return !directory && !include_.empty() && !include_.Matches(path);
    }

    // One directory of the source against the same one of the destination,
    // then its subdirectories.
    bool Directory(const std::string& relative, bool destinationExists) {
        std::vector<MirrorItem> source, destination;
        if (!ListSource(relative, &source)) return false;
        if (!ListDestination(relative, destinationExists, &destination)) return false;
        std::sort(source.begin(), source.end(),
                  [](const MirrorItem& a, const MirrorItem& b) { return a.name < b.name; });
        std::map<std::string, const MirrorItem*> there;
        for (const MirrorItem& item : destination) there[item.name] = &item;

        std::vector<std::pair<std::string, bool>> subdirectories;
        std::vector<std::pair<MirrorItem, std::string>> pending;  // files to copy
        for (const MirrorItem& item : source) {
            std::string path = relative.empty() ? item.name : relative + "/" + item.name;
            if (!IsPlainName(item.name)) {
                if (!Report(FTP_MIRROR_ACTION_UNSAFE, path, 0)) return false;
                continue;
            }
            auto found = there.find(item.name);
            const MirrorItem* other = found != there.end() ? found->second : nullptr;
            if (other != nullptr) there.erase(found);
            if (item.kind == MirrorItem::kLink || item.kind == MirrorItem::kOther) {
                if (!Report(FTP_MIRROR_ACTION_LINK, path, 0)) return false;
                continue;
            }
            if (Excluded(path, item.kind == MirrorItem::kDirectory)) {
                if (!Report(FTP_MIRROR_ACTION_EXCLUDED, path, item.size)) return false;
                continue;
            }
            // Never through a link on the destination side, and never a
            // directory over a file or the other way round.
            if (other != nullptr &&
                (other->kind == MirrorItem::kLink || other->kind == MirrorItem::kOther)) {
                if (!Report(FTP_MIRROR_ACTION_LINK, path, 0)) return false;
                continue;
            }
            if (item.kind == MirrorItem::kDirectory) {
                if (other != nullptr && other->kind != MirrorItem::kDirectory) {
                    if (!Report(FTP_MIRROR_ACTION_SKIP, path, 0)) return false;
                    continue;
                }
                if (other == nullptr && !MakeDirectory(path)) return false;
                subdirectories.emplace_back(path, other != nullptr || !dryRun_);
                continue;
            }
            if (other != nullptr && other->kind == MirrorItem::kDirectory) {
                if (!Report(FTP_MIRROR_ACTION_SKIP, path, item.size)) return false;
                continue;
            }
            if (other != nullptr && Unchanged(item, *other, path)) {
                if (!Report(FTP_MIRROR_ACTION_SKIP, path, item.size)) return false;
                continue;
            }
            pending.emplace_back(item, path);
        }
        if (!CopyBatch(relative, pending)) return false;
        // What is left on the destination side the source lacks.
        if (options_.dwFlags & FTP_MIRROR_DELETE) {
            for (const auto& [name, item] : there) {
                std::string path = relative.empty() ? name : relative + "/" + name;
                if (!IsPlainName(name) || item->kind == MirrorItem::kLink ||
                    item->kind == MirrorItem::kOther ||
                    Excluded(path, item->kind == MirrorItem::kDirectory))
                    continue;
                if (item->kind == MirrorItem::kDirectory && !PlanTreeDeletion(path)) return false;
                deletions_.push_back({path, item->kind == MirrorItem::kDirectory});
            }
        }
        for (const auto& [path, exists] : subdirectories)
            if (!Directory(path, exists)) return false;
        return true;
    }

    // Every file and directory below a directory the source lacks, deepest
    // first, ahead of the directory itself.
    bool PlanTreeDeletion(const std::string& relative) {
        std::vector<MirrorItem> items;
        if (!ListDestination(relative, true, &items)) return false;
        for (const MirrorItem& item : items) {
            if (!IsPlainName(item.name)) continue;
            std::string path = relative + "/" + item.name;
            if (item.kind == MirrorItem::kDirectory && !PlanTreeDeletion(path)) return false;
            deletions_.push_back({path, item.kind == MirrorItem::kDirectory});
        }
        return true;
    }

    bool Unchanged(const MirrorItem& source, const MirrorItem& destination,
                   const std::string& path) {
        if (source.size != destination.size) return false;
        if (options_.dwFlags & FTP_MIRROR_CHECKSUM) {
            DWORD algorithm = ChecksumAlgorithm();
            const char* local = LocalDigestName(algorithm);
            std::string remoteDigest, localDigest;
            KeepLastError keep;
            if (local != nullptr &&
                QueryFileHash(hClient_, RemotePath(path).c_str(), algorithm, 0, 0, &remoteDigest) !=
                    FTP_ERROR &&
                platform::DigestOfFile(LocalPath(path).c_str(), local, &localDigest))
                return remoteDigest == localDigest;
            // Without a server digest the times decide.
        }
        return SameTime(source, destination, offset_);
    }

    DWORD ChecksumAlgorithm() {
        if (checksumAlgorithm_ != FTP_HASH_NONE) return checksumAlgorithm_;
        checksumAlgorithm_ = FTP_HASH_SHA256;
        if (algorithm_ != FTP_HASH_AUTO) return checksumAlgorithm_ = algorithm_;
        for (DWORD candidate : {FTP_HASH_SHA256, FTP_HASH_SHA512, FTP_HASH_SHA1, FTP_HASH_MD5}) {
            if (ServerHasDigest(hClient_, candidate)) return checksumAlgorithm_ = candidate;
        }
        return checksumAlgorithm_;
    }

    bool MakeDirectory(const std::string& path) {
        if (!dryRun_) {
            if (upload_) {
                if (SendCommand(hClient_, "MKD", RemotePath(path).c_str()) == FTP_ERROR &&
                    GetLastError() != ERROR_FTP_DIRECTORY_EXISTS)
                    return false;
            } else if (!platform::MakeLocalDirectory(LocalPath(path).c_str())) {
                return FailZero(ERROR_FTP_LOCALPATH);
            }
        }
        return Report(FTP_MIRROR_ACTION_MKDIR, path, 0);
    }

    bool CopyFile(const std::string& directory, const MirrorItem& item, const std::string& path) {
        DWORD verify = FTP_VERIFY_NONE;
        if (!dryRun_ && !(upload_ ? Upload(directory, item, path, &verify)
                                  : Download(directory, item, path, &verify)))
            return false;
        if (!dryRun_) {
            ++options_.dwFilesCopied;
            options_.qwBytesCopied += item.size;
            if (verify == FTP_VERIFY_UNAVAILABLE) ++options_.dwFilesNotVerified;
        }
        return Report(FTP_MIRROR_ACTION_COPY, path, item.size, verify);
    }

    // The files of one directory: over the client's extra sessions as well when it has
    // asked for more connections (FtpSetTransferConnections) and there are several, else
    // one by one on its own session.
    bool CopyBatch(const std::string& directory,
                   const std::vector<std::pair<MirrorItem, std::string>>& pending) {
        FtpClient* client = GetClientRecord(hClient_);
        if (client == nullptr) return false;
        const bool pool = !dryRun_ && pending.size() > 1 && ExtraSessionsWanted(client) > 0;
        if (!pool) {
            for (const auto& [item, path] : pending)
                if (!CopyFile(directory, item, path)) return false;
            return true;
        }
        std::vector<FileCopy> files;
        for (const auto& [item, path] : pending) {
            std::string part = PartName(directory, item);
            if (upload_) {
                files.push_back({LocalPath(path), RemotePath(part)});
            } else {
                files.push_back({LocalPath(part), RemotePath(path)});
                if (files.back().local.size() > platform::LongestLocalPath())
                    return FailZero(ERROR_FTP_LOCALPATH);
            }
        }
        std::vector<DWORD> outcomes;
        if (CopyOverPool(hClient_, files, upload_, &outcomes) == FTP_ERROR) {
            KeepLastError keep;
            if (!upload_)
                for (const FileCopy& file : files) platform::RemoveLocalFile(file.local.c_str());
            return false;
        }
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const auto& [item, path] = pending[i];
            if (!(upload_ ? FinishUpload(directory, item, path)
                          : FinishDownload(directory, item, path)))
                return false;
            ++options_.dwFilesCopied;
            options_.qwBytesCopied += item.size;
            DWORD verify = (options_.dwFlags & FTP_MIRROR_VERIFY) && i < outcomes.size()
                               ? outcomes[i]
                               : FTP_VERIFY_NONE;
            if (verify == FTP_VERIFY_UNAVAILABLE) ++options_.dwFilesNotVerified;
            if (!Report(FTP_MIRROR_ACTION_COPY, path, item.size, verify)) return false;
        }
        return true;
    }

    std::string PartName(const std::string& directory, const MirrorItem& item) const {
        std::string part = "." + item.name + kPartSuffix;
        return directory.empty() ? part : directory + "/" + part;
    }

    DWORD Verification() const {
        return (options_.dwFlags & FTP_MIRROR_VERIFY) ? FtpGetTransferVerification(hClient_)
                                                      : FTP_VERIFY_NONE;
    }

    bool Download(const std::string& directory, const MirrorItem& item, const std::string& path,
                  DWORD* verify) {
        std::string part = LocalPath(PartName(directory, item));
        if (part.size() > platform::LongestLocalPath()) return FailZero(ERROR_FTP_LOCALPATH);
        if (FtpGetFileA(hClient_, part.c_str(), RemotePath(path).c_str(), 0) == FTP_ERROR) {
            KeepLastError keep;
            platform::RemoveLocalFile(part.c_str());
            return false;
        }
        *verify = Verification();
        return FinishDownload(directory, item, path);
    }

    // The copy's time, then its own name.
    bool FinishDownload(const std::string& directory, const MirrorItem& item,
                        const std::string& path) {
        std::string part = LocalPath(PartName(directory, item));
        if (!platform::SetLocalFileTime(part.c_str(), item.modified) ||
            !platform::RenameLocal(part.c_str(), LocalPath(path).c_str()))
            return FailZero(ERROR_FTP_WRITEFILE);
        return true;
    }

    bool Upload(const std::string& directory, const MirrorItem& item, const std::string& path,
                DWORD* verify) {
        std::string part = RemotePath(PartName(directory, item));
        if (FtpPutFileA(hClient_, LocalPath(path).c_str(), part.c_str(), 0) == FTP_ERROR)
            return false;
        *verify = Verification();
        return FinishUpload(directory, item, path);
    }

    // The copy gets its own name, then its time.
    bool FinishUpload(const std::string& directory, const MirrorItem& item,
                      const std::string& path) {
        std::string part = RemotePath(PartName(directory, item));
        std::string target = RemotePath(path);
        if (SendCommand(hClient_, "RNFR", part.c_str()) == FTP_ERROR ||
            SendCommand(hClient_, "RNTO", target.c_str()) == FTP_ERROR)
            return false;
        // A server that cannot date files leaves this one to be copied again
        // by the next run, which is slower but never wrong.
        SYSTEMTIME time = SystemTimeOf(item.modified);
        KeepLastError keep;
        SetRemoteFileTime(hClient_, target.c_str(), &time);
        return GetClientRecord(hClient_) != nullptr;
    }

    bool Deletions() {
        if (deletions_.empty()) return true;
        if (options_.dwMaxDelete != 0 && deletions_.size() > options_.dwMaxDelete)
            return FailZero(ERROR_FTP_DELETE_LIMIT);
        for (const Deletion& deletion : deletions_) {
            if (!dryRun_ && !Delete(deletion)) return false;
            if (!dryRun_) ++options_.dwFilesDeleted;
            if (!Report(deletion.directory ? FTP_MIRROR_ACTION_RMDIR : FTP_MIRROR_ACTION_DELETE,
                        deletion.path, 0))
                return false;
        }
        return true;
    }

    bool Delete(const Deletion& deletion) {
        if (upload_)
            return SendCommand(hClient_, deletion.directory ? "RMD" : "DELE",
                               RemotePath(deletion.path).c_str()) != FTP_ERROR;
        std::string path = LocalPath(deletion.path);
        bool done = deletion.directory ? platform::RemoveLocalDirectory(path.c_str())
                                       : platform::RemoveLocalFile(path.c_str());
        return done || FailZero(ERROR_FTP_LOCALPATH);
    }

    HCLIENT hClient_;
    std::string localRoot_;
    std::string remoteRoot_;
    FTPMIRROROPTIONS& options_;
    const bool upload_;
    const bool dryRun_;
    PathPatterns include_;
    PathPatterns exclude_;
    const long offset_;
    const DWORD algorithm_;
    DWORD checksumAlgorithm_ = FTP_HASH_NONE;
    bool destinationRootExists_ = false;
    std::vector<Deletion> deletions_;
};

INT MirrorDirectory(HCLIENT hClient, LPCSTR lpszLocalDirectory, LPCSTR lpszRemoteDirectory,
                    LPFTPMIRROROPTIONS lpOptions) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (lpOptions == nullptr || lpOptions->dwSize != sizeof(FTPMIRROROPTIONS) ||
        (lpOptions->dwFlags & ~kKnownFlags) != 0 || lpszLocalDirectory == nullptr ||
        lpszLocalDirectory[0] == '\0' ||
        (lpOptions->dwHashAlgorithm != FTP_HASH_NONE &&
         lpOptions->dwHashAlgorithm != FTP_HASH_AUTO &&
         LocalDigestName(lpOptions->dwHashAlgorithm) == nullptr))
        return FailFtpError(ERROR_FTP_PARAMETER);
    lpOptions->dwFilesCopied = lpOptions->dwFilesDeleted = lpOptions->dwFilesSkipped = 0;
    lpOptions->dwFilesNotVerified = 0;
    lpOptions->qwBytesCopied = 0;
    if (client->dataSocket != -1) return FailFtpError(ERROR_FTP_DATAOPEN);
    DWORD callerError = GetLastError();
    DWORD verify = FTP_HASH_NONE;
    if (lpOptions->dwFlags & FTP_MIRROR_VERIFY)
        verify = lpOptions->dwHashAlgorithm == FTP_HASH_NONE ? FTP_HASH_AUTO
                                                             : lpOptions->dwHashAlgorithm;
    VerificationFor verification(hClient, verify);
    Mirror mirror(hClient, Trimmed(lpszLocalDirectory), Trimmed(lpszRemoteDirectory), *lpOptions);
    if (mirror.Run() == FTP_ERROR) return FTP_ERROR;
    SetLastError(callerError);
    return 0;
}

// The wide form's callback gets its record widened.
struct WideCallback {
    FTPMIRRORPROCW callback;
    DWORD_PTR param;
};

BOOL WidenAction(HCLIENT hClient, LPFTPMIRRORACTION action, DWORD_PTR param) {
    const WideCallback* wide = reinterpret_cast<const WideCallback*>(param);
    FTPMIRRORACTIONW record{};
    record.dwAction = action->dwAction;
    record.dwVerify = action->dwVerify;
    record.qwFileSize = action->qwFileSize;
    Utf8ToUtf16(action->szPath, record.szPath, 512);
    return wide->callback(hClient, &record, wide->param);
}

}  // namespace
}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpMirrorDirectoryA(HCLIENT hClient, LPCSTR lpszLocalDirectory,
                               LPCSTR lpszRemoteDirectory, LPFTPMIRROROPTIONS lpOptions) {
    ClientUse use(hClient);
    return MirrorDirectory(hClient, lpszLocalDirectory, lpszRemoteDirectory, lpOptions);
}

QNFAPI INT FtpMirrorDirectoryW(HCLIENT hClient, LPCWSTR lpszLocalDirectory,
                               LPCWSTR lpszRemoteDirectory, LPFTPMIRROROPTIONSW lpOptions) {
    ClientUse use(hClient);
    if (GetClientRecord(hClient) == nullptr) return FTP_ERROR;
    if (lpOptions == nullptr || lpOptions->dwSize != sizeof(FTPMIRROROPTIONSW))
        return FailFtpError(ERROR_FTP_PARAMETER);
    NarrowArg include(lpOptions->lpszInclude);
    NarrowArg exclude(lpOptions->lpszExclude);
    WideCallback wide{lpOptions->lpfnAction, lpOptions->dwParam};
    FTPMIRROROPTIONS narrow{};
    narrow.dwSize = sizeof narrow;
    narrow.dwFlags = lpOptions->dwFlags;
    narrow.dwMaxDelete = lpOptions->dwMaxDelete;
    narrow.lTimeZoneOffset = lpOptions->lTimeZoneOffset;
    narrow.dwHashAlgorithm = lpOptions->dwHashAlgorithm;
    narrow.dwConnections = lpOptions->dwConnections;
    narrow.lpszInclude = include;
    narrow.lpszExclude = exclude;
    narrow.lpfnAction = wide.callback != nullptr ? WidenAction : nullptr;
    narrow.dwParam = reinterpret_cast<DWORD_PTR>(&wide);
    INT result = MirrorDirectory(hClient, NarrowArg(lpszLocalDirectory),
                                 NarrowArg(lpszRemoteDirectory), &narrow);
    lpOptions->dwFilesCopied = narrow.dwFilesCopied;
    lpOptions->dwFilesDeleted = narrow.dwFilesDeleted;
    lpOptions->dwFilesSkipped = narrow.dwFilesSkipped;
    lpOptions->dwFilesNotVerified = narrow.dwFilesNotVerified;
    lpOptions->qwBytesCopied = narrow.qwBytesCopied;
    return result;
}

}  // extern "C"
