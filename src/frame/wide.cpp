/*
 * Converts between the UTF-16 of the wide interface and the UTF-8 used inside. Malformed input
 * never fails a conversion but becomes U+FFFD, and output that does not fit is cut between
 * characters. The copying functions share one contract: a capacity of zero writes nothing,
 * otherwise the result is terminated and its length returned without the terminator. The Narrow
 * classes own the buffers that carry arguments in and results out.
 */
#include "frame/wide.h"

#include <cstring>

#include "platform/kernel.h"

namespace qnf {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Needs room for four bytes and writes no terminator. U+00E9 becomes 0xC3 0xA9: the top bits go
// into the lead byte, then six bits into each byte after it. Surrogates are not checked here;
// Utf16ToUtf8 replaces lone ones first.
std::size_t EncodeUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

// Decodes one UTF-8 character at in; stores its length in *used.
char32_t DecodeUtf8(const unsigned char* in, std::size_t* used) {
    unsigned char b = in[0];
    int extra;
    char32_t c;
    if (b < 0x80) {
        *used = 1;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07;
    } else {
        *used = 1;
        return kReplacement;
    }
    for (int i = 1; i <= extra; ++i) {
        // The offending byte is not consumed, so decoding resumes on it: 0xE2 followed by 'A'
        // yields U+FFFD and then 'A'. Stopping at the terminator also keeps the caller's loop from
        // running past the end.
        if ((in[i] & 0xC0) != 0x80) {  // also stops at the terminator
            *used = static_cast<std::size_t>(i);
            return kReplacement;
        }
        c = (c << 6) | (in[i] & 0x3F);
    }
    *used = static_cast<std::size_t>(extra + 1);
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Rejects characters written longer than necessary, values beyond Unicode and encoded
    // surrogates. 0xC0 0x80 decodes to 0, below the two-byte minimum of 0x80, and is replaced as a
    // whole.
    if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    return c;
}

}  // namespace

std::size_t WideLength(const WCHAR* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

std::size_t Utf16ToUtf8(const WCHAR* in, char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    std::size_t written = 0;
    for (std::size_t i = 0; in[i] != 0; ++i) {
        char32_t c = in[i];
        // Reading one unit ahead stays in bounds, since at worst it is the terminator, which fails
        // the test. The pair 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        char encoded[4];
        std::size_t n = EncodeUtf8(c, encoded);
        // Using >= keeps a byte free for the terminator, and testing the whole character first
        // means none is written in part.
        if (written + n >= capacity) break;
        std::memcpy(out + written, encoded, n);
        written += n;
    }
    out[written] = '\0';
    return written;
}

std::size_t Utf8ToUtf16(const char* in, WCHAR* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    auto* bytes = reinterpret_cast<const unsigned char*>(in);
    std::size_t written = 0;
    while (*bytes != 0) {
        std::size_t used;
        char32_t c = DecodeUtf8(bytes, &used);
        std::size_t units = c >= 0x10000 ? 2 : 1;
        // A surrogate pair goes in whole or not at all: with a capacity of 2 it would leave no
        // room for the terminator, so the result is empty.
        if (written + units >= capacity) break;
        if (units == 2) {
            c -= 0x10000;
            out[written++] = static_cast<WCHAR>(0xD800 + (c >> 10));
            out[written++] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
        } else {
            out[written++] = static_cast<WCHAR>(c);
        }
        bytes += used;
    }
    out[written] = 0;
    return written;
}

NarrowArg::NarrowArg(const WCHAR* text) {
    // A null argument allocates nothing and leaves text_ null, distinct from an empty string,
    // which gets a buffer.
    if (text == nullptr) return;
    // Sized from the unit count instead of a measuring pass. One unit needs at most three bytes,
    // and a surrogate pair four for its two units.
    capacity_ = WideLength(text) * kUtf8PerUtf16 + 1;
    text_ = std::make_unique<char[]>(capacity_);
    Utf16ToUtf8(text, text_.get(), capacity_);
}

NarrowSecret::~NarrowSecret() {
    // The destructor body runs before the buffer is freed, so the whole allocation is cleared
    // while it is still owned.
    if (text_) platform::SecureZeroMemory(text_.get(), capacity_);
}

// The buffer is four bytes larger than the size recorded in size_. It starts as an empty string,
// so CopyTo is valid even if nothing was written.
NarrowOut::NarrowOut(std::size_t units)
    : buffer_(std::make_unique<char[]>(units + 4)), size_(units) {
    buffer_[0] = '\0';
}

// When the text is too long, in[n] is the first byte left out; if it continues a character, that
// character is dropped entirely. A two-byte character with a capacity of 2 starts at n = 1, backs
// up to 0 and gives an empty string.
std::size_t CopyText(char* out, std::size_t capacity, const char* in) {
    if (capacity == 0) return 0;
    std::size_t n = std::strlen(in);
    if (n >= capacity) {
        n = capacity - 1;
        // Back up to the start of a character rather than split one.
        while (n > 0 && (static_cast<unsigned char>(in[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, in, n);
    out[n] = '\0';
    return n;
}

std::size_t NarrowOut::CopyTo(WCHAR* out, std::size_t units) const {
    return Utf8ToUtf16(buffer_.get(), out, units);
}

}  // namespace qnf
