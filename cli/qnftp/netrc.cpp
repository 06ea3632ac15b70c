#include "netrc.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "failure.h"

namespace qnftp {
namespace {

// Splits the file into words; a word may be quoted ("a b") with \ escapes inside.
class Tokens {
  public:
    explicit Tokens(std::string_view text) : text_(text) {}

    // False at the end. The word is written into `word`, which the caller wipes.
    bool Next(std::string& word) {
        word.clear();
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return false;
        if (text_[pos_] == '"') {
            for (++pos_; pos_ < text_.size() && text_[pos_] != '"'; ++pos_) {
                if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
                word.push_back(text_[pos_]);
            }
            ++pos_;
            return true;
        }
        while (pos_ < text_.size() && !IsSpace(text_[pos_])) word.push_back(text_[pos_++]);
        return true;
    }

    // A macro definition runs to the first empty line.
    void SkipMacro() {
        std::size_t end = text_.find("\n\n", pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end + 2;
    }

  private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    std::string_view text_;
    std::size_t pos_ = 0;
};

class Wiped {
  public:
    ~Wiped() { WipeMemory(text.data(), text.capacity()); }
    std::string text;
};

}  // namespace

std::optional<NetrcEntry> ParseNetrc(std::string_view text, const std::string& host,
                                     const std::string& user) {
    Tokens tokens(text);
    Wiped word;
    bool in_match = false;  // inside the entry for our host (or default)
    std::optional<NetrcEntry> current;
    auto finish = [&]() -> bool {
        bool found = in_match && current && (user.empty() || current->login == user);
        in_match = false;
        return found;
    };
    while (tokens.Next(word.text)) {
        if (word.text == "machine" || word.text == "default") {
            if (finish()) return current;
            current.reset();
            bool is_default = word.text == "default";
            if (!is_default && !tokens.Next(word.text)) break;
            in_match = is_default || word.text == host;
            if (in_match) current.emplace();
        } else if (word.text == "login" || word.text == "password" || word.text == "account") {
            std::string key = word.text;
            if (!tokens.Next(word.text)) break;
            if (!in_match) continue;
            if (key == "login") {
                current->login = word.text;
            } else if (key == "password") {
                current->password.emplace();
                if (!current->password->Assign(word.text)) {
                    throw Failure(kExitLogin, "a password in the netrc file is longer than " +
                                                  std::to_string(Secret::kMaxLength) + " bytes");
                }
            }
        } else if (word.text == "macdef") {
            tokens.Next(word.text);
            tokens.SkipMacro();
        }
    }
    if (finish()) return current;
    return std::nullopt;
}

std::string DefaultNetrcPath() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    return home != nullptr ? std::string(home) + "/.netrc" : std::string();
}

std::optional<NetrcEntry> FindNetrcEntry(const std::string& path, const std::string& host,
                                         const std::string& user) {
    if (path.empty()) return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw Failure(kExitLogin, path + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw Failure(kExitLogin, path + ": not a regular file");
    }
    // Passwords that other users can read, or an entry they could have written: refused,
    // as other netrc readers do.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 || info.st_uid != ::geteuid()) {
        ::close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        throw Failure(kExitLogin, path + " is not private (mode " + std::string(mode) +
                                      (info.st_uid != ::geteuid() ? ", another owner" : "") +
                                      "): refused; make it yours with chmod 600");
    }
    Wiped contents;
    contents.text.reserve(static_cast<std::size_t>(info.st_size) + 1);
    char block[4096];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Never past the reserved size, so the text is never copied by a reallocation.
        std::size_t room = contents.text.capacity() - contents.text.size();
        contents.text.append(block, std::min(room, static_cast<std::size_t>(n)));
    }
    WipeMemory(block, sizeof block);
    ::close(fd);
    return ParseNetrc(contents.text, host, user);
}

}  // namespace qnftp
