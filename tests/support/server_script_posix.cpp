#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "support/real_servers.h"
#include "support/server_script.h"

namespace qnf::test::server_script {
namespace fs = std::filesystem;
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::string Script() {
    // This file sits in tests/support/; the script in scripts/ of the same tree.
    return EnvOr(
        "QNF_FTP_SERVERS",
        (fs::path(__FILE__).parent_path() / "../../scripts/ftp-servers").lexically_normal());
}

std::string StateDir() {
    return EnvOr("QNF_FTP_STATE", "/tmp/qnf-ftp-servers");
}

// Runs a shell command line; returns its standard output, and its exit status in *status.
std::string Run(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Servers whose test program died (a crash, a kill) are stopped before new ones start.
void SweepStaleServersOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        int status = 0;
        Run(Quoted(Script()) + " cleanup 2>/dev/null", &status);
    });
}

}  // namespace

std::optional<std::string> Unavailable(const std::string& name, const std::string& binary) {
    if (access(binary.c_str(), X_OK) != 0) {
        return name + " is not installed (" + binary + "): run scripts/install-deps";
    }
    if (access(Script().c_str(), X_OK) != 0) return "no server script at " + Script();
    if (geteuid() != 0) return name + " tests need root (a system user, privileged servers)";
    return std::nullopt;
}

bool Start(const std::string& name, const std::string& args,
           std::map<std::string, std::string>* values, std::string* error) {
    SweepStaleServersOnce();
    std::error_code ignored;
    fs::create_directories(StateDir(), ignored);
    std::string pattern = StateDir() + "/" + name + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        *error = "cannot create a directory like " + pattern;
        return false;
    }
    std::string dir = pattern;
    (*values)["DIR"] = dir;
    std::string command = Quoted(Script()) + " start " + args;
    command += " --owner " + std::to_string(getpid()) + " " + Quoted(dir);
    command += " 2>" + Quoted(dir + "/start.err");
    int status = 0;
    std::istringstream lines(Run(command, &status));
    for (std::string line; std::getline(lines, line);) {
        std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            (*values)[line.substr(0, equals)] = line.substr(equals + 1);
    }
    if (status != 0 || (*values)["PORT"].empty()) {
        *error = name + " did not start: " + ReadFile(dir + "/start.err");
        return false;
    }
    return true;
}

void Stop(const std::string& dir) {
    int status = 0;
    Run(Quoted(Script()) + " stop " + Quoted(dir) + " 2>/dev/null", &status);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace qnf::test::server_script

namespace qnf::test {

bool OwnLike(const std::filesystem::path& path, const std::filesystem::path& like) {
    struct stat owner {};
    return ::stat(like.c_str(), &owner) == 0 &&
           ::lchown(path.c_str(), owner.st_uid, owner.st_gid) == 0;
}

bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error;
}

}  // namespace qnf::test
