#include "remote_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "exit_codes.h"
#include "printable.h"
#include "status_line.h"

namespace qnftp {

void KeepRemoteTime(const Session& session, const std::string& remote, const std::string& local) {
    SYSTEMTIME time{};
    if (FtpGetFileTimeA(session.client(), remote.c_str(), &time) == FTP_ERROR) {
        // Anything but a reply (the connection gone, say) is a failure like any other.
        if (!IsReplyError(FtpGetLastError())) session.Fail("cannot get the time of " + remote);
        session.trace().Note("no modification time from the server for " + Printable(remote) +
                             "; " + Printable(local) + " keeps its local time");
        return;
    }
    struct tm utc {};
    utc.tm_year = time.wYear - 1900;
    utc.tm_mon = time.wMonth - 1;
    utc.tm_mday = time.wDay;
    utc.tm_hour = time.wHour;
    utc.tm_min = time.wMinute;
    utc.tm_sec = time.wSecond;
    timespec times[2];
    times[0].tv_sec = ::timegm(&utc);
    times[0].tv_nsec = static_cast<long>(time.wMilliseconds) * 1000000;
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, local.c_str(), times, 0) != 0 && !session.options().quiet) {
        PrintLine("qnftp: warning: cannot set the modification time of " + Printable(local) + ": " +
                  std::strerror(errno));
    }
}

}  // namespace qnftp
