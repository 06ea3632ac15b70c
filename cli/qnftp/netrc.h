// ~/.netrc: machine NAME login USER password SECRET [account ...], or default ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "secret.h"

namespace qnftp {

struct NetrcEntry {
    std::string login;
    std::optional<Secret> password;
};

// The first entry for `host` (or the default entry) whose login is `user`, or any login
// when `user` is empty. Nothing when the file is missing or has no such entry. Throws a
// login Failure when other users could read or change the file, or it is not ours.
std::optional<NetrcEntry> FindNetrcEntry(const std::string& path, const std::string& host,
                                         const std::string& user);

// $HOME/.netrc
std::string DefaultNetrcPath();

// The entry of `text` (a whole netrc file), as FindNetrcEntry finds it.
std::optional<NetrcEntry> ParseNetrc(std::string_view text, const std::string& host,
                                     const std::string& user);

}  // namespace qnftp
