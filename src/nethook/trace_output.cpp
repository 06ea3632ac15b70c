#include "trace_output.h"

#include <cstring>
#include <ctime>

#include "platform/trace_file.h"
#include "record_text.h"

namespace nethook {
namespace {

std::string Prefix() {
    platform::WallTime now = platform::LocalWallTime();
    char text[80];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &now.local);
    std::snprintf(text + n, sizeof text - n, ".%06ld [%ld] ", now.micros,
                  platform::SystemThreadId());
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
    // The file may hold file contents and server replies: it is the user's
    // alone.
    std::FILE* file = platform::OpenPrivateAppend(name.c_str());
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
    ++depth_;
    flags_.store(flags);
    if (!OpenLocked(fileName != nullptr && *fileName != '\0' ? fileName : kDefaultTraceFile)) {
        on_.store(false);
        return false;
    }
    on_.store(true);
    return true;
}

bool TraceOutput::Disable() {
    std::string last = Prefix() + "trace off\n";
    std::lock_guard<std::mutex> guard(lock_);
    bool stops = depth_ <= 1 && on_.load();
    if (depth_ > 0) --depth_;
    if (stops) WriteLocked(last);
    if (depth_ == 0) on_.store(false);
    if (file_ != nullptr) std::fflush(file_);
    return stops;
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
    WriteLocked(record);
}

void TraceOutput::WriteLocked(const std::string& record) {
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
