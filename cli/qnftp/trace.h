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

    // Starts printing the client's replies as they are read.
    void Attach(HCLIENT client);
    // "> text", with the argument of PASS and ACCT masked.
    void Command(std::string_view text) const;
    // "* text": what qnftp itself is doing.
    void Note(std::string_view text) const;
    // "< code text" for the client's last reply.
    void Reply(HCLIENT client) const;

  private:
    static void OnCommandEvent(HCLIENT client, UINT event, DWORD error, DWORD_PTR param);
    bool enabled_;
};

// A command line with the argument of PASS or ACCT replaced by ****.
std::string MaskSecrets(std::string_view command);

// The client's last reply as "code text" lines (multi-line replies: "code-" before the last).
std::string FormatReply(HCLIENT client);

}  // namespace qnftp
