/*
 * Keeps one trace file for the whole process and decides whether a record reaches it. Enable opens
 * the file and switches recording on, Write formats a record and appends it, and Disable leaves
 * the file open, so a later Enable with the same name carries on in it. The file and its name are
 * guarded by lock_, which callers of the functions ending in Locked must hold; the switches are
 * atomics and can be read without it.
 */
#include "trace_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "record_text.h"

namespace nethook {
namespace {

// The file may hold file contents and server replies: it is the user's
// alone. A link, a file of someone else's or anything but a plain file is
// refused rather than written through.
std::FILE* OpenPrivate(const std::string& name) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // Checked on the open descriptor, so the file cannot be swapped between test and use. The mode
    // 0600 above applies just to new files; an existing one with wider access is narrowed here or
    // refused.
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

std::string Prefix() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char text[80];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%06ld [%ld] ", now.tv_nsec / 1000,
                  static_cast<long>(::syscall(SYS_gettid)));
    return text;
}

}  // namespace

TraceOutput& Output() {
    static TraceOutput output;
    return output;
}

TraceOutput::~TraceOutput() {
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked();
}

bool TraceOutput::OpenLocked(const std::string& name) {
    if (file_ != nullptr && name == name_) return true;
    // The new file is opened before the old one is closed, so a failure leaves the old file and
    // name in place.
    std::FILE* file = OpenPrivate(name);
    if (file == nullptr) return false;
    CloseLocked();
    file_ = file;
    name_ = name;
    return true;
}

void TraceOutput::CloseLocked() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

bool TraceOutput::Enable(const char* fileName, std::uint32_t flags) {
    std::lock_guard<std::mutex> guard(lock_);
    flags_.store(flags);
    if (!OpenLocked(fileName != nullptr && *fileName != '\0' ? fileName : kDefaultTraceFile)) {
        on_.store(false);
        return false;
    }
    on_.store(true);
    return true;
}

bool TraceOutput::Disable() {
    std::lock_guard<std::mutex> guard(lock_);
    bool was = on_.exchange(false);
    // Buffered records would otherwise wait in memory while the file stays open.
    if (file_ != nullptr) std::fflush(file_);
    return was;
}

bool TraceOutput::SetFile(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') return false;
    std::lock_guard<std::mutex> guard(lock_);
    return OpenLocked(fileName);
}

int TraceOutput::CopyFileName(char* buffer, int length) {
    std::lock_guard<std::mutex> guard(lock_);
    if (buffer == nullptr || length <= 0) return static_cast<int>(name_.size());
    // One byte is reserved for the terminating zero: a 14-character name with length 8 is cut to
    // 7.
    std::size_t n = name_.size() < static_cast<std::size_t>(length - 1)
                        ? name_.size()
                        : static_cast<std::size_t>(length - 1);
    std::memcpy(buffer, name_.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

void TraceOutput::Write(const std::string& text, const void* data, int length) {
    std::string record = Prefix() + text + '\n';
    if (data != nullptr && length > 0)
        record +=
            HexDump(static_cast<const unsigned char*>(data), static_cast<std::size_t>(length));
    std::lock_guard<std::mutex> guard(lock_);
    // Checked again under the lock, since another thread may have stopped recording after the
    // caller looked.
    if (file_ == nullptr || !on_.load()) return;
    std::fwrite(record.data(), 1, record.size(), file_);
}

void TraceOutput::Setup(const QNF_TRACE_SETUP* setup) {
    if (setup == nullptr) return;
    // Not guarded by lock_, so set-up has to come before threads start tracing.
    getError_ = setup->lpfnGetLastError;
    setError_ = setup->lpfnSetLastError;
}

int TraceOutput::SocketError() const {
    return getError_ != nullptr ? getError_() : 0;
}

void TraceOutput::RestoreSocketError(int error) const {
    if (setError_ != nullptr) setError_(error);
}

}  // namespace nethook
