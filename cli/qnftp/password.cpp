#include "password.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "failure.h"

namespace qnftp {
namespace {

// The terminal state to give back if a signal ends us while echo is off.
struct termios saved_terminal;
volatile sig_atomic_t echo_is_off = 0;

void RestoreEchoAndDie(int signal_number) {
    if (echo_is_off) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

class EchoOff {
  public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
        struct sigaction action {};
        action.sa_handler = RestoreEchoAndDie;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &action, &previous_[i]);
        }
        struct termios quiet = saved_terminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        echo_is_off = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        active_ = true;
    }
    ~EchoOff() {
        if (!active_) return;
        if (echo_is_off) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
        echo_is_off = 0;
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &previous_[i], nullptr);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    bool active_ = false;
    struct sigaction previous_[std::size(kSignals)]{};
};

// Byte by byte, so that no stdio buffer keeps a copy of the line.
std::optional<Secret> ReadLine() {
    Secret secret;
    bool got_any = false;
    bool too_long = false;
    for (;;) {
        char c = 0;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got_any = true;
        if (c == '\n') break;
        if (!too_long && !secret.Append(c)) too_long = true;
    }
    if (!got_any || too_long) return std::nullopt;
    if (!secret.empty() && secret.c_str()[secret.size() - 1] == '\r') {
        // A line from a file written with CR LF ends; the CR is not part of the password.
        Secret trimmed;
        trimmed.Assign(std::string_view(secret.c_str(), secret.size() - 1));
        return trimmed;
    }
    return secret;
}

}  // namespace

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

std::optional<Secret> TakePasswordFromEnvironment() {
    char* value = getenv("QNFTP_PASSWORD");
    if (value == nullptr) return std::nullopt;
    Secret secret;
    bool fits = secret.Assign(value);
    WipeMemory(value, strlen(value));
    unsetenv("QNFTP_PASSWORD");
    if (!fits) {
        throw UsageError("QNFTP_PASSWORD is longer than " + std::to_string(Secret::kMaxLength) +
                         " bytes");
    }
    return secret;
}

std::optional<Secret> ReadPassword(const char* prompt) {
    if (!StandardInputIsTerminal()) return ReadLine();
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    EchoOff echo_off;
    return ReadLine();
}

}  // namespace qnftp
