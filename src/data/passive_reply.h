// Reading the address out of a PASV reply, and choosing where to connect.
#pragma once

#include <cstdint>

#include "qnfcli32.h"

namespace qnf {

struct PassiveReply {
    char addressText[32];  // "h1.h2.h3.h4"
    std::uint16_t port;    // host byte order
};

// Parses the text of a 227 reply ("Entering Passive Mode (h1,h2,h3,h4,p1,p2)",
// with or without brackets; each number 0-255). 1, or 0 with ERROR_FTP_ADDRESS.
int ParsePassiveReply(const char* text, PassiveReply* reply);

// The address a data connection goes to, in network byte order. The
// announced address is checked (text that is no address, 0 or all ones:
// ERROR_FTP_PARAMETER) but never used: a server could otherwise aim the
// client at any host. The connection goes to the control connection's peer.
int ChoosePassiveAddress(const char* announced, std::uint32_t controlPeer, std::uint32_t* address);

}  // namespace qnf
