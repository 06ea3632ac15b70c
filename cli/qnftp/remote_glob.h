// Remote wildcards for get, rm and ls ('pub/*.txt'): matched here on the directory's
// listing, never sent to the server as a name.
#pragma once

#include <qnfcli32.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session.h"

namespace qnftp {

// A path whose last part holds a wildcard: the directory to list and the pattern.
struct RemotePattern {
    std::string directory;  // empty: the login directory
    std::string pattern;
};

// The pattern in `path`, or nothing when its last part has no unquoted *, ? or [. Throws a
// usage Failure for a wildcard in a directory part, which would need a listing of each
// directory above.
std::optional<RemotePattern> FindPattern(const std::string& path);

// `path` with the backslashes that quote *, ?, [ and ] taken out: the name the server knows.
// Other backslashes stay (some servers' names hold them).
std::string Unquote(std::string_view path);

// As the shell matches a file name: * any run of characters, ? one, [abc] [a-z] [!a] one of
// a set (or not), \ quotes the next wildcard. A leading dot is matched only by a dot.
bool GlobMatch(std::string_view pattern, std::string_view name);

// The entries of the pattern's directory whose names match, in the listing's order; never
// "." or "..", nor a name that is not a plain name (a server's "../x" or "a/b"). Throws a
// remote Failure when nothing matches.
std::vector<FTPFILESTATUSEX> ExpandPattern(const Session& session, const RemotePattern& pattern);

}  // namespace qnftp
