// qnftp on Windows: the runtime's signals, and sigaction over signal(). The
// signals Windows never raises get numbers signal() refuses, so handlers for
// them are simply never installed.
#pragma once
#include_next <signal.h>

#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGQUIT
#define SIGQUIT 3
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
#ifndef SIGTSTP
#define SIGTSTP 18
#endif

typedef int sigset_t;
struct sigaction {
    void (*sa_handler)(int);
    sigset_t sa_mask;
    int sa_flags;
};

static inline int sigemptyset(sigset_t* set) {
    *set = 0;
    return 0;
}

static inline int sigaction(int sig, const struct sigaction* action, struct sigaction* previous) {
    void (*was)(int) = signal(sig, action != 0 ? action->sa_handler : SIG_GET);
    if (was == SIG_ERR) return -1;
    if (action == 0) signal(sig, was);
    if (previous != 0) {
        previous->sa_handler = was;
        previous->sa_mask = 0;
        previous->sa_flags = 0;
    }
    return 0;
}
