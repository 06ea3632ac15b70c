// The local side of a whole-file transfer: one POSIX file descriptor, closed
// on every way out.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace qnf {

class LocalFile {
  public:
    LocalFile() = default;
    ~LocalFile() { Close(); }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // Creates the file (0644) or truncates an existing one.
    bool Create(const char* name);
    // Opens for reading and writing, creating it when missing; positioned at
    // its end.
    bool OpenForAppend(const char* name);
    // Opens an existing file for reading and writing, positioned at offset.
    // Whatever lay beyond the offset is cut off, so that the file always
    // holds one consistent prefix of the remote file.
    bool OpenAtOffset(const char* name, std::uint64_t offset);
    // Opens an existing regular file (not a directory) for reading.
    bool OpenForReading(const char* name);

    bool Seek(std::uint64_t offset);
    // The file's size, or 0 when it cannot be had.
    std::uint64_t Size() const;

    // Up to `size` bytes; 0 at the end, -1 on failure.
    long Read(void* data, std::size_t size);
    // All `size` bytes, or false.
    bool WriteAll(const void* data, std::size_t size);
    // All `size` bytes at `offset`, leaving the file position alone; safe
    // from several threads at once.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    // Opens for reading and writing, created when missing, keeping what it
    // holds.
    bool OpenForUpdate(const char* name);
    // Cuts or extends (with a hole) the file to `size` bytes.
    bool Resize(std::uint64_t size);
    // Gives the first `size` bytes real blocks up front where that makes
    // writes at offsets from several threads cheaper (ext4: it spares each
    // write its block reservation under the file's lock); holes and new
    // blocks alike read as zeros. A refusal, or a file system where it does
    // not pay (tmpfs, which would zero the memory first), leaves the file
    // as it was: false then, and writes work as before.
    bool Preallocate(std::uint64_t size);

    // False when closing reported a failure (a delayed write error).
    bool Close();

  private:
    int fd_ = -1;
};

}  // namespace qnf
