// Reading a listing line: cutting it into tokens in place, and the small text
// and number helpers every layout shares.
#pragma once

#include <cstdint>
#include <string_view>

#include "qnfcli32.h"

namespace qnf {

// Blanks, tabs, carriage returns and line feeds separate tokens.
constexpr bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
constexpr bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr char ToUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b);

// Walks a writable line, terminating each field where it ends.
class LineCursor {
  public:
    explicit LineCursor(char* text) : next_(text) {}

    // The next token, cut in place; null when the line has no more.
    char* NextToken();

    // What follows the last token up to the first carriage return or line
    // feed, leading blanks and tabs dropped, trailing blanks kept. Empty when
    // the last token already ended the line.
    char* Rest();

  private:
    char* next_;
    bool lineEnded_ = false;
};

// Leading digits after an optional sign, as atol reads them; 0 when there
// are none. Saturates instead of overflowing.
std::int64_t ReadNumber(const char* text);

// Out-of-range values saturate rather than wrap: a 5 GiB file reports the
// largest size, not 1 GiB.
DWORD ToDword(std::int64_t value);
WORD ToWord(std::int64_t value);
// A byte count: negative values read as 0.
std::uint64_t ToSize(std::int64_t value);

}  // namespace qnf
