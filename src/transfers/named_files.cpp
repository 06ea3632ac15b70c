// FtpGetNamedFiles and FtpPutNamedFiles: a list of files the caller named,
// copied in one direction, over the client's extra sessions when it has them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "frame/wide.h"
#include "transfers/pool_use.h"
#include "transfers/pooled_files.h"
#include "transfers/transfer_state.h"
#include "transfers/verify.h"

namespace qnf {
namespace {

bool IsName(const char* name) {
    return name != nullptr && name[0] != '\0';
}

// Every entry is checked before the first command: a bad one late in the
// list would otherwise fail the call after some files were copied.
bool ListIsSound(UINT nFiles, const LPCSTR* locals, const LPCSTR* remotes) {
    if (nFiles == 0 || locals == nullptr || remotes == nullptr) return false;
    for (UINT i = 0; i < nFiles; ++i) {
        if (!IsName(locals[i]) || !IsName(remotes[i])) return false;
        // The name goes out on a command line, where a line end would end it.
        if (std::strpbrk(remotes[i], "\r\n") != nullptr) return false;
    }
    return true;
}

// The outcome of the files copied one after another, worst first, as the
// pooled copy reports it.
class WorstVerify {
  public:
    explicit WorstVerify(HCLIENT hClient) : hClient_(hClient) {
        const FtpClient* client = GetClientRecord(hClient);
        on_ = client != nullptr && TransferView(client).verifyAlgorithm != FTP_HASH_NONE;
    }
    void Note() {
        if (!on_) return;
        if (const FtpClient* client = GetClientRecord(hClient_))
            worst_ = std::max(worst_, TransferView(client).lastVerify);
    }
    void Record() const {
        if (!on_ || GetClientRecord(hClient_) == nullptr) return;
        KeepLastError error;
        RecordVerifyOutcome(hClient_, worst_);
    }

  private:
    HCLIENT hClient_;
    bool on_ = false;
    DWORD worst_ = FTP_VERIFY_NONE;
};

int OneAfterAnother(HCLIENT hClient, const std::vector<FileCopy>& files, bool upload) {
    WorstVerify verify(hClient);
    for (const FileCopy& file : files) {
        int result = upload ? FtpPutFileA(hClient, file.local.c_str(), file.remote.c_str(), 0)
                            : FtpGetFileA(hClient, file.local.c_str(), file.remote.c_str(), 0);
        verify.Note();
        if (result == FTP_ERROR) {
            verify.Record();
            return FTP_ERROR;
        }
    }
    verify.Record();
    return 0;
}

INT CopyNamedFiles(HCLIENT hClient, UINT nFiles, const LPCSTR* locals, const LPCSTR* remotes,
                   DWORD dwFlags, bool upload) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return FTP_ERROR;
    if (dwFlags != 0 || !ListIsSound(nFiles, locals, remotes))
        return FailFtpError(ERROR_FTP_PARAMETER);
    if (client->dataSocket != -1) return FailFtpError(ERROR_FTP_DATAOPEN);
    std::vector<FileCopy> files;
    files.reserve(nFiles);
    for (UINT i = 0; i < nFiles; ++i) files.push_back({locals[i], remotes[i]});
    if (files.size() > 1 && ExtraSessionsWanted(client) > 0)
        return CopyOverPool(hClient, files, upload);
    return OneAfterAnother(hClient, files, upload);
}

// The W forms' lists, converted entry by entry; a null entry stays null so
// that the A form refuses it.
class NarrowList {
  public:
    NarrowList(UINT count, const LPCWSTR* texts) {
        if (texts == nullptr) return;
        args_.reserve(count);
        for (UINT i = 0; i < count; ++i) {
            args_.push_back(std::make_unique<NarrowArg>(texts[i]));
            pointers_.push_back(args_.back()->get());
        }
        present_ = true;
    }
    const LPCSTR* get() const { return present_ ? pointers_.data() : nullptr; }

  private:
    std::vector<std::unique_ptr<NarrowArg>> args_;
    std::vector<LPCSTR> pointers_;
    bool present_ = false;
};

}  // namespace
}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI INT FtpGetNamedFilesA(HCLIENT hClient, UINT nFiles, const LPCSTR* lpszLocalFiles,
                             const LPCSTR* lpszRemoteFiles, DWORD dwFlags) {
    ClientUse use(hClient);
    return CopyNamedFiles(hClient, nFiles, lpszLocalFiles, lpszRemoteFiles, dwFlags, false);
}

QNFAPI INT FtpPutNamedFilesA(HCLIENT hClient, UINT nFiles, const LPCSTR* lpszLocalFiles,
                             const LPCSTR* lpszRemoteFiles, DWORD dwFlags) {
    ClientUse use(hClient);
    return CopyNamedFiles(hClient, nFiles, lpszLocalFiles, lpszRemoteFiles, dwFlags, true);
}

QNFAPI INT FtpGetNamedFilesW(HCLIENT hClient, UINT nFiles, const LPCWSTR* lpszLocalFiles,
                             const LPCWSTR* lpszRemoteFiles, DWORD dwFlags) {
    ClientUse use(hClient);
    NarrowList locals(nFiles, lpszLocalFiles);
    NarrowList remotes(nFiles, lpszRemoteFiles);
    return FtpGetNamedFilesA(hClient, nFiles, locals.get(), remotes.get(), dwFlags);
}

QNFAPI INT FtpPutNamedFilesW(HCLIENT hClient, UINT nFiles, const LPCWSTR* lpszLocalFiles,
                             const LPCWSTR* lpszRemoteFiles, DWORD dwFlags) {
    ClientUse use(hClient);
    NarrowList locals(nFiles, lpszLocalFiles);
    NarrowList remotes(nFiles, lpszRemoteFiles);
    return FtpPutNamedFilesA(hClient, nFiles, locals.get(), remotes.get(), dwFlags);
}

}  // extern "C"
