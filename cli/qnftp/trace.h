// The -v trace: each command before it is sent and each reply as it arrives.
//
// The library reports replies (FTP_EVENT_COMMAND) but not the commands it sent, so the
// command lines are printed here, by the caller, before each call. A call that sends
// several commands shows them on one line, separated by commas. The password is always
// shown as ****.
#pragma once

#include <qnfcli32.h>

#include <string>
#include <string_view>

namespace qnftp {

class Trace {
  public:
    explicit Trace(bool enabled) : enabled_(enabled) {}
    bool enabled() const { return enabled_; }

    // "* text": what qnftp itself is doing.
    void Note(std::string_view text) const;

  private:
    bool enabled_;
};

// -v: every line of every control connection qnftp opens from now on, as the library sent
// ("> ", the arguments of PASS and ACCT masked by it) or received it ("< ").
void StartProtocolLog();

// The client's last reply as "code text" lines (multi-line replies: "code-" before the last).
std::string FormatReply(HCLIENT client);

}  // namespace qnftp
