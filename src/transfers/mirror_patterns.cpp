#include "transfers/mirror_patterns.h"

#include <algorithm>
#include <cstddef>

namespace qnf {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Where the set that opens at pattern[at] ("[") ends, one past its "]"; kNone
// for a "[" without one, which then stands for itself. A "]" right after the
// "[" (or "[!") is a member.
std::size_t SetEnd(std::string_view pattern, std::size_t at) {
    std::size_t i = at + 1;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) ++i;
    if (i < pattern.size() && pattern[i] == ']') ++i;
    std::size_t close = pattern.find(']', i);
    return close == kNone ? kNone : close + 1;
}

bool InSet(std::string_view pattern, std::size_t at, std::size_t end, char c) {
    std::size_t i = at + 1;
    bool negated = pattern[i] == '!' || pattern[i] == '^';
    if (negated) ++i;
    bool found = false;
    for (std::size_t last = end - 1; i < last; ++i) {
        char low = pattern[i];
        char high = low;
        if (i + 2 < last && pattern[i + 1] == '-') {
            high = pattern[i + 2];
            i += 2;
        }
        if (c >= low && c <= high) found = true;
    }
    return c != '/' && found != negated;
}

}  // namespace

bool GlobMatches(std::string_view pattern, std::string_view text) {
    // reach[j]: the pattern read so far matches text[0, j). One pass over the
    // pattern, so a hostile name costs at most pattern x text steps, never an
    // exponential backtrack.
    const std::size_t n = text.size();
    std::vector<char> reach(n + 1, 0), next(n + 1, 0);
    reach[0] = 1;
    std::size_t p = 0;
    while (p < pattern.size()) {
        std::fill(next.begin(), next.end(), 0);
        char c = pattern[p];
        if (c == '*') {
            bool any = p + 1 < pattern.size() && pattern[p + 1] == '*';
            for (std::size_t j = 0; j <= n; ++j)
                next[j] = reach[j] || (j > 0 && next[j - 1] && (any || text[j - 1] != '/'));
            p += any ? 2 : 1;
        } else if (std::size_t end = c == '[' ? SetEnd(pattern, p) : kNone; end != kNone) {
            for (std::size_t j = 0; j < n; ++j)
                if (reach[j] && InSet(pattern, p, end, text[j])) next[j + 1] = 1;
            p = end;
        } else {
            for (std::size_t j = 0; j < n; ++j)
                if (reach[j] && (c == '?' ? text[j] != '/' : text[j] == c)) next[j + 1] = 1;
            p += 1;
        }
        reach.swap(next);
    }
    return reach[n] != 0;
}

PathPatterns::PathPatterns(const char* lines) {
    if (lines == nullptr) return;
    std::string_view rest(lines);
    while (!rest.empty()) {
        std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == kNone ? rest.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) patterns_.emplace_back(line);
    }
}

bool PathPatterns::Matches(std::string_view path) const {
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == kNone ? path : path.substr(slash + 1);
    for (const std::string& pattern : patterns_) {
        bool whole = pattern.find('/') != std::string::npos;
        if (GlobMatches(pattern, whole ? path : name)) return true;
    }
    return false;
}

}  // namespace qnf
