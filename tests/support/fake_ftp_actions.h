// Command handlers of the fake FTP server: what it does when a command arrives. The defaults
// answer a login and the usual queries; data commands open real loopback data connections.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fake_ftp_connection.h"

namespace qnf::test {

// Runs on the connection's thread with the received line.
using Handler = std::function<void(FakeFtpConnection&, const std::string& line)>;

enum class DataEnd { kClose, kReset };

// RETR, LIST, NLST: the preliminary reply, the chunks on the data connection (a pause before
// each chunk after the first), the data connection's end, the final reply. A REST offset
// skips that many bytes of the chunks. An empty reply text is not sent.
struct Download {
    std::vector<std::string> chunks{};
    Millis pause{0};
    DataEnd end = DataEnd::kClose;
    std::string mark = "150 Opening BINARY mode data connection.";
    std::string done = "226 Transfer complete.";
    // Sent in place of `done` when the client closed the data connection first.
    std::string broken = "426 Connection closed; transfer aborted.";
};

// STOR, APPE, STOU: everything received until the client closes the data connection is
// added to the server's Uploads(), then the final reply.
struct Upload {
    std::string mark = "150 Ok to send data.";
    std::string done = "226 Transfer complete.";
};

// PASV with a reply of the test's choosing; {p1} {p2} and {port} stand for the port the
// server listens on. Addresses outside 127.0.0.0/8 are refused when sent.
struct Passive {
    std::string reply = "227 Entering Passive Mode (127,0,0,1,{p1},{p2}).";
};

Handler ReplyWith(std::string text);
Handler ToHandler(Download download);
Handler ToHandler(Upload upload);
Handler ToHandler(Passive passive);

// The default table, keyed by verb. A verb missing from it gets 502.
std::map<std::string, Handler> DefaultHandlers();
void UnknownCommand(FakeFtpConnection& connection, const std::string& line);

}  // namespace qnf::test
