// ftp:// and ftps:// URLs: ftp://[user[:password]@]host[:port]/path, percent-decoded; an
// IPv6 address as host in brackets (ftp://[::1]:2121/path).
#pragma once

#include <string>
#include <string_view>

#include "secret.h"

namespace qnftp {

struct FtpUrl {
    bool implicit_tls = false;  // ftps://
    bool has_user = false;
    std::string user;
    bool has_password = false;
    Secret password;
    std::string host;   // an IPv6 address without its brackets
    unsigned port = 0;  // 0: the scheme's default
    // The path after the host's slash, decoded: relative to the login directory, or
    // absolute when the URL has a second slash (ftp://host//etc). Empty: the login
    // directory itself.
    std::string path;
};

// Throws a usage Failure that says what is wrong with the URL. The decoded password never
// passes through a std::string that is left unwiped.
FtpUrl ParseUrl(std::string_view text);

// Decodes %XX escapes; false for a broken escape or a decoded NUL, CR or LF (which cannot
// travel in an FTP command).
bool PercentDecode(std::string_view text, std::string& out);

// Where the password of a URL sits in its text, to blank it out of the process's
// arguments: [begin, end) or begin == end when there is none.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};
Span PasswordSpan(std::string_view text);

// The last part of a path ("a/b/c.txt" -> "c.txt"); empty when it ends with a slash.
std::string BaseName(std::string_view path);

}  // namespace qnftp
