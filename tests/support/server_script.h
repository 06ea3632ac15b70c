// How RealServer reaches scripts/ftp-servers. On Linux it runs the script itself; a Windows
// test program under Wine cannot, and asks the launcher that the Windows runner starts on the
// Linux side beside it (scripts/server-launcher, found through QNF_SERVER_LAUNCHER).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace qnf::test::server_script {

// Why no server can be started from here (no script, not root, no launcher), or nothing.
// `binary` is the server's program, for the message.
std::optional<std::string> Unavailable(const std::string& name, const std::string& binary);
// Runs "start ARGS" (ARGS quoted for a POSIX shell) in a fresh directory named after `name`.
// The script's KEY=VALUE lines go to *values, with DIR, the directory to stop; paths among the
// values are the test program's own. On failure returns false with the reason in *error.
bool Start(const std::string& name, const std::string& args,
           std::map<std::string, std::string>* values, std::string* error);
void Stop(const std::string& dir);

}  // namespace qnf::test::server_script
