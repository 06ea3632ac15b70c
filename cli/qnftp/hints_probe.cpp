// The hints that ask the system: a connect probe, and whether a failed write met a
// full disk.
#include "hints_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "hints.h"
#include "local_files.h"

namespace qnftp {

int TryConnect(const addrinfo& address, int milliseconds) {
    int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                      address.ai_protocol);
    if (fd < 0) return errno;
    int result = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        result = errno;
        if (result == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            result = ::poll(&wait, 1, milliseconds) == 1 ? 0 : -1;
            socklen_t length = sizeof result;
            if (result == 0) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length);
        }
    }
    ::close(fd);
    return result;
}

std::string FullDiskText(const std::string& path) {
    struct statvfs info {};
    std::string on = IsDirectory(path) ? path : Directory(path);
    if (::statvfs(on.c_str(), &info) != 0) return "";
    // What a write may still take: root may use the blocks kept back for it.
    unsigned long long blocks = ::geteuid() == 0 ? info.f_bfree : info.f_bavail;
    // Less than a transfer block (1 MiB) left: the failed write was for want of space.
    if (blocks * info.f_frsize >= 1024 * 1024) return "";
    return SystemErrorText(ENOSPC);
}

}  // namespace qnftp
