// Remote files as streams, for the library's own callers: what FtpOpenFile,
// FtpRead, FtpWrite, FtpEndOfFile and FtpCloseFile do, with their results.
#pragma once

#include "qnfcli32.h"

namespace qnf {

int OpenFileStream(HCLIENT hClient, const char* name, UINT mode);
int ReadFileStream(HCLIENT hClient, void* data, int size);
int WriteFileStream(HCLIENT hClient, const void* data, int size);
// 1 once everything received has been read and the server closed, else 0;
// FTP_ERROR for an invalid handle.
int FileStreamAtEnd(HCLIENT hClient);
int CloseFileStream(HCLIENT hClient);

}  // namespace qnf
