// Conversions between the 8-bit (UTF-8) and 16-bit (UTF-16) text forms used by
// the A and W entry points.
#pragma once

#include <cstddef>
#include <memory>

#include "qnfcli32.h"

namespace qnf {

// Up to 3 bytes of UTF-8 per UTF-16 unit, so any text converts whole.
constexpr std::size_t kUtf8PerUtf16 = 3;

// Converts zero-terminated UTF-16 to UTF-8 into out (capacity bytes, always
// terminated when capacity > 0). Unpaired surrogates become U+FFFD. Returns
// the bytes written, without the terminator.
std::size_t Utf16ToUtf8(const WCHAR* in, char* out, std::size_t capacity);

// Converts zero-terminated UTF-8 to UTF-16 into out (capacity units, always
// terminated when capacity > 0). Malformed bytes become U+FFFD; a character is
// never split across the end of the buffer. Returns the units written.
std::size_t Utf8ToUtf16(const char* in, WCHAR* out, std::size_t capacity);

std::size_t WideLength(const WCHAR* text);

// A converted argument of a W entry point: null stays null.
class NarrowArg {
  public:
    explicit NarrowArg(const WCHAR* text);
    const char* get() const { return text_ ? text_.get() : nullptr; }
    operator const char*() const { return get(); }

  protected:
    std::unique_ptr<char[]> text_;
    std::size_t capacity_ = 0;
};

// A converted password or account, wiped before its memory is freed.
class NarrowSecret : public NarrowArg {
  public:
    using NarrowArg::NarrowArg;
    ~NarrowSecret();
    NarrowSecret(const NarrowSecret&) = delete;
    NarrowSecret& operator=(const NarrowSecret&) = delete;
};

// Copies zero-terminated text into out (capacity bytes, terminator included),
// cut at a character boundary; returns the bytes copied.
std::size_t CopyText(char* out, std::size_t capacity, const char* in);

// The temporary 8-bit buffer behind a 16-bit output buffer of `units` units;
// the A form is given the same size.
class NarrowOut {
  public:
    explicit NarrowOut(std::size_t units);
    char* data() { return buffer_.get(); }
    // Capacity to pass to the A form, in bytes.
    std::size_t size() const { return size_; }
    // Copies the converted text into out (units wide); returns units written.
    std::size_t CopyTo(WCHAR* out, std::size_t units) const;

  private:
    std::unique_ptr<char[]> buffer_;
    std::size_t size_;
};

}  // namespace qnf
