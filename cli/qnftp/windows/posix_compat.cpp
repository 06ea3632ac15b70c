// qnftp on Windows: the functions of the compatibility headers, and binary
// mode for every descriptor, so that files and standard streams carry
// bytes unchanged.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/utime.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "posix_compat.h"
#include "pwd.h"
#include "string.h"
#include "sys/ioctl.h"
#include "sys/stat.h"
#include "termios.h"

namespace {

struct BinaryMode {
    BinaryMode() {
        _fmode = _O_BINARY;
        ::_setmode(0, _O_BINARY);
        ::_setmode(1, _O_BINARY);
        ::_setmode(2, _O_BINARY);
    }
};
const BinaryMode binaryMode;

HANDLE Console(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

extern "C" {

int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return ::_putenv_s(name, value) == 0 ? 0 : -1;
}

int unsetenv(const char* name) {
    return ::_putenv_s(name, "") == 0 ? 0 : -1;
}

int tcgetattr(int fd, struct termios* state) {
    DWORD mode = 0;
    if (!::GetConsoleMode(Console(fd), &mode)) return -1;
    state->c_lflag = (mode & ENABLE_ECHO_INPUT) ? ECHO : 0;
    return 0;
}

int tcsetattr(int fd, int, const struct termios* state) {
    DWORD mode = 0;
    HANDLE console = Console(fd);
    if (!::GetConsoleMode(console, &mode)) return -1;
    mode = (state->c_lflag & ECHO) ? (mode | ENABLE_ECHO_INPUT) : (mode & ~ENABLE_ECHO_INPUT);
    return ::SetConsoleMode(console, mode) ? 0 : -1;
}

int ioctl(int fd, unsigned long request, struct winsize* size) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (request != TIOCGWINSZ || !::GetConsoleScreenBufferInfo(Console(fd), &info)) return -1;
    size->ws_col = static_cast<unsigned short>(info.srWindow.Right - info.srWindow.Left + 1);
    size->ws_row = static_cast<unsigned short>(info.srWindow.Bottom - info.srWindow.Top + 1);
    size->ws_xpixel = size->ws_ypixel = 0;
    return 0;
}

struct passwd* getpwuid(unsigned) {
    static std::string home;
    static passwd entry;
    const char* profile = std::getenv("USERPROFILE");
    if (profile == nullptr) return nullptr;
    home = profile;
    entry.pw_dir = home.data();
    return &entry;
}

void explicit_bzero(void* data, size_t size) {
    ::RtlSecureZeroMemory(data, size);
}

int utimensat(int, const char* path, const struct timespec times[2], int) {
    __utimbuf64 stamp;
    stamp.actime = times[0].tv_sec;
    stamp.modtime = times[1].tv_sec;
    return ::_utime64(path, &stamp);
}

}  // extern "C"
