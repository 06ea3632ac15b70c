// Readable forms of socket-call arguments and results for the trace file.
#pragma once

#include <cstddef>
#include <string>

#include "qnfnethook.h"

namespace nethook {

// "WSAECONNREFUSED" for 10061; the number for an unknown code.
std::string ErrorName(int error);
// The errno name a socket error stands for (WSAECONNREFUSED: ECONNREFUSED); empty for the
// socket layer's own.
std::string PosixErrorName(int error);
// "MSG_PEEK|MSG_OOB", "0".
std::string MessageFlags(int flags);
// "127.0.0.1:21", "[::1]:21"; "null" or "family 7" where it cannot be shown.
std::string Address(const struct sockaddr* address, int length);
std::string Family(int af);
std::string SocketType(int type);
std::string IoctlCommand(long cmd);
std::string OptionName(int level, int optname);
std::string ShutdownHow(int how);
// "FD_READ|FD_CLOSE".
std::string AsyncEvents(long events);
// "{5,7}" or "null".
std::string SocketSet(const QNF_FD_SET* set);
// "1.500000s" or "none".
std::string Timeout(const struct timeval* timeout);
// A quoted text argument, or "null".
std::string Quoted(const char* text);

// A text line with the argument of a PASS or ACCT command masked.
std::string MaskedText(const char* text);

// Lines of "offset: hex bytes  text", 16 bytes each, every line indented.
// Lines of the data that begin with PASS or ACCT keep only that word.
std::string HexDump(const unsigned char* data, std::size_t length);

}  // namespace nethook
