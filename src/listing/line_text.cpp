/*
 * Cuts a writable line into fields by overwriting separators with terminators, and turns field
 * texts into numbers. A layout reader takes its tokens in order and then the rest of the line as
 * the name. Numbers are read as signed 64-bit values first and clamped to the field's type
 * afterwards.
 */
#include "listing/line_text.h"

#include <cstring>

namespace qnf {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
    }
    return true;
}

char* LineCursor::NextToken() {
    char* p = next_;
    while (IsSeparator(*p)) ++p;
    if (*p == '\0') {
        // Staying on the terminator makes further calls return null again.
        next_ = p;
        return nullptr;
    }
    char* token = p;
    while (*p != '\0' && !IsSeparator(*p)) ++p;
    // Must be noted before the separator is overwritten, or Rest would run on into the text after
    // the line end.
    lineEnded_ = (*p == '\r' || *p == '\n');
    if (*p != '\0') *p++ = '\0';
    next_ = p;
    return token;
}

char* LineCursor::Rest() {
    if (lineEnded_) return next_ - 1;  // the terminator written over the line end
    char* p = next_;
    while (*p == ' ' || *p == '\t') ++p;
    char* rest = p;
    while (*p != '\0' && *p != '\r' && *p != '\n') ++p;
    if (*p != '\0') *p++ = '\0';
    next_ = p;
    lineEnded_ = true;
    return rest;
}

std::int64_t ReadNumber(const char* text) {
    constexpr std::int64_t kLimit = 100'000'000'000'000;  // far beyond any field
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    std::int64_t value = 0;
    for (; IsAsciiDigit(*text); ++text) {
        // Once the limit is reached further digits are skipped but not added, so the value stays
        // below 10^15.
        if (value < kLimit) value = value * 10 + (*text - '0');
    }
    return negative ? -value : value;
}

DWORD ToDword(std::int64_t value) {
    if (value < 0) return 0;
    if (value > 0xFFFFFFFF) return 0xFFFFFFFF;
    return static_cast<DWORD>(value);
}

std::uint64_t ToSize(std::int64_t value) {
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

WORD ToWord(std::int64_t value) {
    if (value < 0) return 0;
    if (value > 0xFFFF) return 0xFFFF;
    return static_cast<WORD>(value);
}

}  // namespace qnf
