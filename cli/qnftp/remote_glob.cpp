#include "remote_glob.h"

#include "failure.h"
#include "printable.h"
#include "remote_paths.h"

namespace qnftp {
namespace {

bool IsWildcard(char c) {
    return c == '*' || c == '?' || c == '[';
}

bool IsQuotable(char c) {
    return IsWildcard(c) || c == ']';
}

bool HasWildcard(std::string_view part) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '\\' && i + 1 < part.size() && IsQuotable(part[i + 1])) {
            ++i;
        } else if (IsWildcard(part[i])) {
            return true;
        }
    }
    return false;
}

// The set of a [...] starting at `at` (its '['): whether `c` is in it, and where the
// pattern goes on. Nothing when no ']' closes it: then the '[' is an ordinary character.
std::optional<bool> MatchSet(std::string_view pattern, std::size_t& at, char c) {
    std::size_t i = at + 1;
    bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated) ++i;
    bool found = false;
    bool first = true;
    while (i < pattern.size() && (first || pattern[i] != ']')) {
        first = false;
        char low = pattern[i];
        if (low == '\\' && i + 1 < pattern.size()) low = pattern[++i];
        char high = low;
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            high = pattern[i + 2];
            i += 2;
            if (high == '\\' && i + 1 < pattern.size()) high = pattern[++i];
        }
        auto u = static_cast<unsigned char>(c);
        if (u >= static_cast<unsigned char>(low) && u <= static_cast<unsigned char>(high))
            found = true;
        ++i;
    }
    if (i >= pattern.size()) return std::nullopt;
    at = i + 1;
    return found != negated;
}

}  // namespace

std::optional<RemotePattern> FindPattern(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string_view directory =
        slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
    std::string_view last = slash == std::string::npos ? std::string_view(path)
                                                       : std::string_view(path).substr(slash + 1);
    if (HasWildcard(directory)) {
        throw UsageError("'" + Printable(path) +
                         "': wildcards go in the last part of the path only (quote a *, ? or "
                         "[ of a name with \\)");
    }
    if (!HasWildcard(last)) return std::nullopt;
    RemotePattern pattern;
    // "/x*" lists the root, "x*" the login directory.
    pattern.directory = slash == 0 ? "/" : Unquote(directory);
    pattern.pattern = std::string(last);
    return pattern;
}

std::string Unquote(std::string_view path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && i + 1 < path.size() && IsQuotable(path[i + 1])) ++i;
        out += path[i];
    }
    return out;
}

bool GlobMatch(std::string_view pattern, std::string_view name) {
    if (!name.empty() && name[0] == '.') {
        bool literal_dot = (!pattern.empty() && pattern[0] == '.') || pattern.substr(0, 2) == "\\.";
        if (!literal_dot) return false;
    }
    // Backtracking to the last * only: enough, as a later * can take whatever an earlier
    // one would have.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size()) {
            char c = pattern[p];
            if (c == '*') {
                star = p++;
                resume = n;
                continue;
            }
            if (c == '?') {
                ++p;
                ++n;
                continue;
            }
            if (c == '[') {
                std::size_t after = p;
                if (std::optional<bool> in = MatchSet(pattern, after, name[n])) {
                    if (*in) {
                        p = after;
                        ++n;
                        continue;
                    }
                } else if (name[n] == '[') {
                    ++p;
                    ++n;
                    continue;
                }
            } else {
                std::size_t width = 1;
                if (c == '\\' && p + 1 < pattern.size()) {
                    c = pattern[p + 1];
                    width = 2;
                }
                if (c == name[n]) {
                    p += width;
                    ++n;
                    continue;
                }
            }
        }
        if (star == std::string_view::npos) return false;
        p = star + 1;
        n = ++resume;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<FTPFILESTATUSEX> ExpandPattern(const Session& session, const RemotePattern& pattern) {
    std::vector<FTPFILESTATUSEX> matches;
    bool literal_exists = false;
    std::string literal = Unquote(pattern.pattern);
    for (const FTPFILESTATUSEX& entry : ListDirectory(session, pattern.directory)) {
        std::string name = entry.szFileName;
        if (!IsPlainName(name)) continue;
        if (name == literal) literal_exists = true;
        if (GlobMatch(pattern.pattern, name)) matches.push_back(entry);
    }
    if (!matches.empty()) return matches;
    std::string where = pattern.directory.empty() ? "the login directory" : pattern.directory;
    std::string message =
        "no name in " + Printable(where) + " matches '" + Printable(pattern.pattern) + "'";
    if (literal_exists) {
        std::string quoted;
        for (char c : literal) {
            if (IsQuotable(c)) quoted += '\\';
            quoted += c;
        }
        message += "; to name the file '" + Printable(literal) +
                   "' itself, quote its wildcard characters: '" + Printable(quoted) + "'";
    }
    throw Failure(kExitRemote, message);
}

}  // namespace qnftp
