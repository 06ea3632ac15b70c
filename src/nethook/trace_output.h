// The trace file and the component's switches: one record a line, written
// under one lock so that records of several threads never mix.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "qnfnethook.h"

namespace nethook {

// Where the trace goes when the caller names no file.
inline constexpr const char* kDefaultTraceFile = "qnfnethook.log";

class TraceOutput {
  public:
    // Opens (or keeps) the file and starts recording; false when the file
    // cannot be opened safely (recording is then off). Enables nest: each,
    // refused or not, is matched by one Disable.
    bool Enable(const char* fileName, std::uint32_t flags);
    // Flushes, and undoes one Enable; recording stops with the last, which
    // writes "trace off". The file stays open for the next Enable. Whether
    // this one stopped it.
    bool Disable();
    bool SetFile(const char* fileName);
    int CopyFileName(char* buffer, int length);
    void SetFlags(std::uint32_t flags) { flags_.store(flags); }
    std::uint32_t Flags() const { return flags_.load(); }

    bool On() const { return on_.load(std::memory_order_relaxed); }
    bool DumpsData() const { return (flags_.load(std::memory_order_relaxed) & kHexDump) != 0; }

    // Writes one record (a prefix with time and thread is added) and, when
    // `data` is given, its hex dump with passwords masked.
    void Write(const std::string& text, const void* data = nullptr, int length = 0);

    // The socket layer's error functions.
    void Setup(const QNF_TRACE_SETUP* setup);
    int SocketError() const;
    void RestoreSocketError(int error) const;

    static constexpr std::uint32_t kHexDump = 4;

    ~TraceOutput();

  private:
    bool OpenLocked(const std::string& name);
    void WriteLocked(const std::string& record);
    void CloseLocked();

    std::mutex lock_;
    std::atomic<bool> on_{false};
    int depth_ = 0;  // Enables not yet matched by a Disable
    std::atomic<std::uint32_t> flags_{0};
    std::string name_;
    std::FILE* file_ = nullptr;
    int (*getError_)() = nullptr;
    void (*setError_)(int) = nullptr;
};

TraceOutput& Output();

}  // namespace nethook
