// The include and exclude patterns of a mirror: globs matched against the
// path relative to the mirror's root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qnf {

// "*" matches any run of characters but "/", "**" any run at all, "?" one
// character but "/", "[abc]", "[a-z]" and "[!a]" (or "[^a]") one of a set.
// Everything else matches itself.
bool GlobMatches(std::string_view pattern, std::string_view text);

class PathPatterns {
  public:
    // One pattern a line (LF, an optional CR before it); empty lines are
    // ignored. Null holds none.
    explicit PathPatterns(const char* lines);

    bool empty() const { return patterns_.empty(); }
    // A pattern without "/" is matched against the last part of the path (a
    // name at any depth), one with "/" against the whole path.
    bool Matches(std::string_view path) const;

  private:
    std::vector<std::string> patterns_;
};

}  // namespace qnf
