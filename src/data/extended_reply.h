// The port of an EPSV reply: "229 Entering Extended Passive Mode (|||6446|)".
// Pure: no client, no network.
#pragma once

#include <cstdint>

namespace qnf {

// Reads the port between the brackets: three delimiters, the port in
// decimal, the delimiter again. The delimiter is any printable character but
// a digit. False for anything else, for a port of 0 or above 65535, and for
// a reply that names a network protocol or an address (the data connection
// always goes to the control connection's peer).
bool ParseExtendedPassiveReply(const char* text, std::uint16_t* port);

}  // namespace qnf
