// Remote directories for the tree copies: listing one, making one, and joining names.
#pragma once

#include <qnfcli32.h>

#include <string>
#include <vector>

#include "session.h"

namespace qnftp {

// "dir" + "name" -> "dir/name"; an empty directory is the login directory.
std::string JoinRemote(const std::string& directory, const std::string& name);

// A name that stays inside the directory it is joined to: not empty, ".", "..", and
// without a slash.
bool IsPlainName(const std::string& name);

// The parsed listing of a directory (empty: the login directory).
std::vector<FTPFILESTATUSEX> ListDirectory(const Session& session, const std::string& directory);

// Whether `path` is a directory the user may enter: CWD to it and back (PWD first). Asked
// after a refusal, to say "is a directory" instead of the server's plain 550.
bool IsRemoteDirectory(const Session& session, const std::string& path);

// MKD, where an existing directory is not a failure.
void MakeRemoteDirectory(const Session& session, const std::string& path);

// MKD for each missing directory above `path` ("a/b/c.txt": a, then a/b).
void MakeRemoteParents(const Session& session, const std::string& path);

}  // namespace qnftp
