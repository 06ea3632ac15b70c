#include "transfers/local_file.h"

#include <cerrno>

#include "platform/files.h"

namespace qnf {
namespace {

namespace files = platform::files;

constexpr mode_t kNewFileMode = 0644;

int OpenRetrying(const char* name, int flags) {
    int fd;
    do {
        // The mode counts only when O_CREAT is among the flags, and the process umask still
        // applies to it.
        fd = files::open(name, flags | O_CLOEXEC, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

bool LocalFile::Create(const char* name) {
    Close();
    fd_ = OpenRetrying(name, O_WRONLY | O_CREAT | O_TRUNC);
    return fd_ >= 0;
}

bool LocalFile::OpenForAppend(const char* name) {
    Close();
    // Without O_TRUNC the existing contents stay, and writing goes on after them.
    fd_ = OpenRetrying(name, O_RDWR | O_CREAT);
    if (fd_ < 0) return false;
    if (files::lseek(fd_, 0, SEEK_END) < 0) {
        Close();
        return false;
    }
    return true;
}

bool LocalFile::OpenAtOffset(const char* name, std::uint64_t offset) {
    Close();
    fd_ = OpenRetrying(name, O_RDWR);
    if (fd_ < 0) return false;
    struct stat st;
    // With 5000 bytes on disk and offset 3000, the file is cut to 3000. Otherwise a transfer
    // broken off at 4000 would leave 1000 old bytes after the new ones.
    if (files::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) > offset &&
        files::ftruncate(fd_, static_cast<off_t>(offset)) != 0) {
        Close();
        return false;
    }
    if (!Seek(offset)) {
        Close();
        return false;
    }
    return true;
}

bool LocalFile::OpenForReading(const char* name) {
    Close();
    fd_ = OpenRetrying(name, O_RDONLY);
    if (fd_ < 0) return false;
    struct stat st;
    if (files::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        Close();
        return false;
    }
    return true;
}

bool LocalFile::Seek(std::uint64_t offset) {
    return files::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::uint64_t LocalFile::Size() const {
    struct stat st;
    if (fd_ < 0 || files::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

long LocalFile::Read(void* data, std::size_t size) {
    ssize_t n;
    do {
        n = files::read(fd_, data, size);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

bool LocalFile::WriteAll(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = files::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (n <= 0) return false;
        // If write takes 1000 of 4096 bytes, the next round starts at byte 1000 with 3096 left.
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool LocalFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = files::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool LocalFile::OpenForUpdate(const char* name) {
    Close();
    fd_ = OpenRetrying(name, O_RDWR | O_CREAT);
    return fd_ >= 0;
}

bool LocalFile::Resize(std::uint64_t size) {
    int r;
    do {
        r = files::ftruncate(fd_, static_cast<off_t>(size));
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool LocalFile::Preallocate(std::uint64_t size) {
    if (fd_ < 0 || size == 0 || files::fstatfs_type(fd_) != files::kExtFileSystem) return false;
    return files::fallocate(fd_, 0, static_cast<off_t>(size)) == 0;
}

bool LocalFile::Close() {
    if (fd_ < 0) return true;
    int result = files::close(fd_);
    // Cleared before the result is looked at, so the destructor cannot close a number that has
    // been reused since.
    fd_ = -1;
    // The descriptor is gone even when close reports EINTR; never retry.
    return result == 0 || errno == EINTR;
}

}  // namespace qnf
