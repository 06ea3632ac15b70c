// The protocol log (FtpSetProtocolLog): every control line handed to the
// caller's callback as it goes out or comes in.
#pragma once

#include <cstddef>

#include "qnfcli32.h"

namespace qnf {

// The calling thread's default log, for the clients it connects from now on.
void SetThreadProtocolLog(FTPPROTOCOLPROC proc, DWORD_PTR param);

// A new client takes the calling thread's default log.
void AdoptThreadProtocolLog(HCLIENT hClient);

// A command line as sent, its line end included or not; the argument of a
// secret one (PASS, ACCT) is masked.
void LogCommandLine(HCLIENT hClient, const char* line, std::size_t length, bool secret);

// Reply bytes as received, fed in any pieces: each complete line is logged.
class ReplyLineLog {
  public:
    explicit ReplyLineLog(HCLIENT hClient);
    void Feed(const char* bytes, int count);

  private:
    static constexpr std::size_t kMostLine = 4095;
    HCLIENT client_;
    bool enabled_;
    std::size_t length_ = 0;
    char line_[kMostLine + 1];
};

}  // namespace qnf
