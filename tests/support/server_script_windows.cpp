#include <cstdlib>
#include <cstring>
#include <sstream>

#include "support/real_servers.h"
#include "support/server_script.h"
#include "support/socket_headers.h"
#include "support/test_sockets.h"

namespace qnf::test::server_script {

// "127.0.0.1:PORT" of the launcher, as the Windows runner exports it.
int LauncherPort() {
    const char* value = std::getenv("QNF_SERVER_LAUNCHER");
    if (value == nullptr) return 0;
    const char* colon = std::strrchr(value, ':');
    return std::atoi(colon != nullptr ? colon + 1 : value);
}

// One request, one reply: the launcher closes the connection after its answer.
bool Ask(const std::string& request, std::string* reply) {
    int fd = NewTcpSocket(AF_INET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(LauncherPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd == kNoSocket ||
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        CloseSocket(fd);
        return false;
    }
    std::string line = request + "\n";
    bool sent = SendSome(fd, line.data(), line.size()) == static_cast<long>(line.size());
    char buffer[4096];
    for (long n; sent && (n = ReceiveSome(fd, buffer, sizeof buffer)) > 0;) {
        reply->append(buffer, static_cast<std::size_t>(n));
    }
    CloseSocket(fd);
    return sent;
}

// A path as the launcher takes it: quoted for its shell-like split.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A Unix path as this program reaches it under Wine: through drive Z:, Wine's view of "/".
std::string Reachable(const std::string& value) {
    return !value.empty() && value[0] == '/' ? "Z:" + value : value;
}

std::optional<std::string> Unavailable(const std::string& name, const std::string&) {
    if (LauncherPort() == 0) {
        return name +
               " runs on the Linux side: no launcher (QNF_SERVER_LAUNCHER; "
               "scripts/wine-tests starts one)";
    }
    return std::nullopt;
}

bool Start(const std::string& name, const std::string& args,
           std::map<std::string, std::string>* values, std::string* error) {
    std::string reply;
    if (!Ask("start " + args, &reply)) {
        *error = "no answer from the server launcher at QNF_SERVER_LAUNCHER";
        return false;
    }
    std::string errors;
    std::istringstream lines(reply);
    for (std::string line; std::getline(lines, line);) {
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (key == "ERROR") {
            errors += value + "\n";
        } else {
            // DIR is the launcher's own name for the server, given back to stop it.
            (*values)[key] = key == "DIR" ? value : Reachable(value);
        }
    }
    if ((*values)["STATUS"] != "0" || (*values)["PORT"].empty()) {
        *error = name + " did not start: " + errors;
        return false;
    }
    return true;
}

void Stop(const std::string& dir) {
    std::string reply;
    Ask("stop " + Quoted(dir), &reply);
}

}  // namespace qnf::test::server_script

namespace qnf::test {

// Owners are the Linux side's business: the launcher changes them.
bool OwnLike(const std::filesystem::path& path, const std::filesystem::path& like) {
    std::string reply;
    return server_script::Ask("own " + server_script::Quoted(path.string()) + " " +
                                  server_script::Quoted(like.string()),
                              &reply) &&
           reply.find("STATUS=0") != std::string::npos;
}

// The served tree is the Linux side's, and so are its links: the launcher makes them.
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::string reply;
    return server_script::Ask("link " + server_script::Quoted(target.generic_string()) + " " +
                                  server_script::Quoted(link.string()),
                              &reply) &&
           reply.find("STATUS=0") != std::string::npos;
}

}  // namespace qnf::test
