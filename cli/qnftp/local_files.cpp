#include "local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "failure.h"

namespace qnftp {
namespace {

[[noreturn]] void FailLocal(const std::string& path, int error) {
    throw Failure(kExitLocal, path + ": " + std::strerror(error));
}

}  // namespace

std::string Directory(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void MakeDirectories(const std::string& path) {
    if (path.empty() || IsDirectory(path)) return;
    std::string parent = Directory(path);
    if (parent != path && parent != "." && parent != "/") MakeDirectories(parent);
    if (::mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && IsDirectory(path))) {
        FailLocal(path, errno);
    }
}

std::string DownloadTarget(const std::string& local, const std::string& remote_name) {
    std::string target = local.empty() ? remote_name : local;
    if (!local.empty() && IsDirectory(local)) {
        target = local + (local.back() == '/' ? "" : "/") + remote_name;
    }
    std::string directory = Directory(target);
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) FailLocal(directory, errno);
    if (!S_ISDIR(info.st_mode)) FailLocal(directory, ENOTDIR);
    if (::access(directory.c_str(), W_OK | X_OK) != 0) FailLocal(directory, errno);
    if (IsDirectory(target)) FailLocal(target, EISDIR);
    return target;
}

std::optional<std::uint64_t> LocalFileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t CheckReadableFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FailLocal(path, errno);
    struct stat info {};
    int result = ::fstat(fd, &info);
    int error = errno;
    ::close(fd);
    if (result != 0) FailLocal(path, error);
    if (S_ISDIR(info.st_mode)) FailLocal(path, EISDIR);
    if (!S_ISREG(info.st_mode)) throw Failure(kExitLocal, path + ": not a regular file");
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace qnftp
