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
// Ends a download before the server has sent all of the file: the data
// connection is closed and the final reply read, where 426, 450 and 451 are
// the expected answer to the close, not a failure. The reply code, or
// FTP_ERROR when no whole reply came (the control connection is then out of
// step and is not rebuilt here).
int EndFileStreamEarly(HCLIENT hClient);

}  // namespace qnf
