// The control part of a client record: the last reply, the last command
// line, and what the server said it offers.
#pragma once

#include <cstddef>

#include "frame/client.h"
#include "qnfcli32.h"

namespace qnf {

constexpr std::size_t kReplyWidth = 2048;  // bytes, terminator included

struct ControlState {
    int lastReplyCode;
    char replyText[kReplyWidth];    // the last reply's text, lines joined
    char commandLine[kReplyWidth];  // the last line sent; wiped after a secret
    BOOL featuresKnown;             // FEAT was answered on this control connection
    char features[kReplyWidth];     // FEAT's list, one feature a line
    BOOL automaticQueriesDone;      // server type and directory asked after the login
    BOOL dataProtectionDue;         // PBSZ/PROT still to go out on this protected connection
    DWORD hashAlgorithm;            // what OPTS HASH last chose (FTP_HASH_*); 0: FEAT's mark
    BOOL hashIgnoresRange;          // HASH answered a range with another one: X commands for ranges
    int fileTimeForm;               // the command that last set a file's time; 0: none yet
    FTPPROTOCOLPROC protocolLog;    // FtpSetProtocolLog; kept when the connection is rebuilt
    DWORD_PTR protocolLogParam;
};

// The client's control part, made empty the first time it is needed; from
// then on it goes with the record, and a rebuilt connection starts it afresh
// (the automatic queries stay done). Null with ERROR_FTP_MEMORY when it cannot
// be made.
ControlState* ControlOf(FtpClient* client);

// The part as it stands, without making it: empty while there is none.
const ControlState& ControlView(const FtpClient* client);

}  // namespace qnf
