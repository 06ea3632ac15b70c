// The hints that ask the system, on Windows: the connect probe over Winsock (its
// errors told as the errno values the hints name) and the free space of a volume.
#include "hints_probe.h"

#include <windows.h>

#include <cerrno>

#include "hints.h"
#include "local_files.h"

namespace qnftp {

int TryConnect(const addrinfo& address, int milliseconds) {
    SOCKET s = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (s == INVALID_SOCKET) return EIO;
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    int result = 0;
    if (::connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        int error = ::WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
            if (::select(0, nullptr, &writable, &failed, &limit) != 1) {
                error = -1;
            } else {
                int length = sizeof error;
                error = 0;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
            }
        }
        switch (error) {
            case 0:
                result = 0;
                break;
            case -1:
                result = -1;
                break;
            case WSAECONNREFUSED:
                result = ECONNREFUSED;
                break;
            case WSAEHOSTUNREACH:
                result = EHOSTUNREACH;
                break;
            case WSAENETUNREACH:
                result = ENETUNREACH;
                break;
            default:
                result = EIO;
                break;
        }
    }
    ::closesocket(s);
    return result;
}

std::string FullDiskText(const std::string& path) {
    std::string on = IsDirectory(path) ? path : Directory(path);
    ULARGE_INTEGER available;
    if (!::GetDiskFreeSpaceExA(on.c_str(), &available, nullptr, nullptr)) return "";
    // Less than a transfer block (1 MiB) left: the failed write was for want of space.
    if (available.QuadPart >= 1024 * 1024) return "";
    return SystemErrorText(ENOSPC);
}

}  // namespace qnftp
