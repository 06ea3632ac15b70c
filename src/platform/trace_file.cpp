#include "platform/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

std::FILE* OpenPrivateAppend(const char* name) {
    int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) ::close(fd);
    return file;
}

WallTime LocalWallTime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    WallTime time{};
    ::localtime_r(&now.tv_sec, &time.local);
    time.micros = now.tv_nsec / 1000;
    return time;
}

long SystemThreadId() {
    return static_cast<long>(::syscall(SYS_gettid));
}

}  // namespace platform
