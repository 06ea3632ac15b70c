// qnftp on Windows: echo on and off for a password prompt, over the console
// mode of standard input.
#pragma once

typedef unsigned tcflag_t;
struct termios {
    tcflag_t c_lflag;
};
#define ECHO 0x8u
#define ECHONL 0x40u
#define TCSAFLUSH 2

#ifdef __cplusplus
extern "C" {
#endif
int tcgetattr(int fd, struct termios* state);
int tcsetattr(int fd, int when, const struct termios* state);
#ifdef __cplusplus
}
#endif
