// qnftp on Windows: the width of the console behind a descriptor.
#pragma once

struct winsize {
    unsigned short ws_row;
    unsigned short ws_col;
    unsigned short ws_xpixel;
    unsigned short ws_ypixel;
};
#define TIOCGWINSZ 0x5413

#ifdef __cplusplus
extern "C" {
#endif
int ioctl(int fd, unsigned long request, struct winsize* size);
#ifdef __cplusplus
}
#endif
