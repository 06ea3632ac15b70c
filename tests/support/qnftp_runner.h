// Runs the built qnftp binary as a child process and collects what it printed.
//
// The binary is found through the environment variable QNFTP_BINARY, or else next to the
// test program's build directory: <build>/tests/unit_tests -> <build>/cli/qnftp. Tests
// skip themselves when it is not there (a build with QNF_BUILD_CLI off).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace qnf::test {

inline std::string QnftpBinary() {
    if (const char* path = getenv("QNFTP_BINARY"); path != nullptr && *path != '\0') return path;
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "";
    return (self.parent_path().parent_path() / "cli" / "qnftp").string();
}

#define QNF_REQUIRE_QNFTP()                                                             \
    do {                                                                                \
        if (access(::qnf::test::QnftpBinary().c_str(), X_OK) != 0) {                    \
            GTEST_SKIP() << "qnftp is not built (" << ::qnf::test::QnftpBinary()        \
                         << "); configure with -DQNF_BUILD_CLI=ON or set QNFTP_BINARY"; \
        }                                                                               \
    } while (0)

struct QnftpRun {
    int exit_code = -1;  // 128 + signal when it was killed
    std::string out;
    std::string err;  // standard error, or everything the terminal showed with a pty
};

struct QnftpSetup {
    // Added to a copy of ours (less QNFTP_PASSWORD; QNFTP_CONFIG is /dev/null unless set here).
    std::map<std::string, std::string> env;
    std::string input;           // fed to standard input, then closed
    bool stderr_on_pty = false;  // standard error on a pseudo-terminal
    unsigned short pty_columns = 80;
    std::chrono::seconds limit{60};
    std::string program;  // another program than qnftp, run the same way

    QnftpSetup& Env(const std::string& name, const std::string& value) {
        env[name] = value;
        return *this;
    }
    QnftpSetup& Input(const std::string& text) {
        input = text;
        return *this;
    }
    QnftpSetup& Terminal(unsigned short columns) {
        stderr_on_pty = true;
        pty_columns = columns;
        return *this;
    }
};

inline QnftpRun RunQnftp(const std::vector<std::string>& args, const QnftpSetup& setup = {}) {
    QnftpRun run;
    int in[2], out[2], err[2] = {-1, -1};
    int master = -1;
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return run;
    if (setup.stderr_on_pty) {
        struct winsize size {};
        size.ws_col = setup.pty_columns;
        size.ws_row = 24;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        err[0] = master;
        err[1] = slave;
    } else if (pipe2(err, O_CLOEXEC) != 0) {
        return run;
    }

    std::vector<std::string> argv_text = {setup.program.empty() ? QnftpBinary() : setup.program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        if (name != "QNFTP_PASSWORD" && name != "QNFTP_CONFIG" && setup.env.count(name) == 0)
            env_text.push_back(text);
    }
    // The user's own configuration file must not change what a test sees.
    if (setup.env.count("QNFTP_CONFIG") == 0) env_text.push_back("QNFTP_CONFIG=/dev/null");
    for (const auto& [name, value] : setup.env) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : env_text) envp.push_back(text.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // No controlling terminal: nothing the child does can reach the developer's terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return run;
    }
    if (!setup.input.empty()) {
        ssize_t ignored = write(in[1], setup.input.data(), setup.input.size());
        (void)ignored;
    }
    close(in[1]);

    auto deadline = std::chrono::steady_clock::now() + setup.limit;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_count = 2;
    bool killed = false;
    while (open_count > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        int ready = poll(fds, 2, killed ? 1000 : static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 && killed) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // A pty master reads EIO once the child's side is closed.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.exit_code = 128 + WTERMSIG(status);
    return run;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << contents;
}

// Pseudo-random bytes, the same for the same seed.
inline std::string TestBytes(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

}  // namespace qnf::test
