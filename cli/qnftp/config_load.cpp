#include "config_load.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config_file.h"
#include "failure.h"
#include "secret.h"
#include "url.h"

namespace qnftp {
namespace {

constexpr const char* kNone = "/dev/null";

std::string Home() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    return home != nullptr ? home : "";
}

// The file's text, which may hold a proxy's password: wiped when it goes.
struct Text {
    std::string bytes;
    ~Text() { WipeMemory(bytes.data(), bytes.capacity()); }
};

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Reads the file after checking that only its owner, who must be us, can change it: the
// settings choose servers, certificates and proxies. Nothing when the file is missing and
// was not named. `is_private`: no one else can read it either.
bool ReadConfig(const std::string& path, bool named, Text& text, bool* is_private) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT && !named) return false;
        throw UsageError("cannot read the configuration file " + path + ": " +
                         std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw UsageError("the configuration file " + path + " is not a regular file");
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        throw UsageError("the configuration file " + path + " is refused: " +
                         (info.st_uid != ::geteuid()
                              ? "it belongs to another user"
                              : "others can change it (mode " + ModeText(info.st_mode) +
                                    "); chmod go-w " + path) +
                         " (--no-config runs without it)");
    }
    *is_private = (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    text.bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
    char block[4096];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            throw UsageError("cannot read the configuration file " + path + ": " +
                             std::strerror(error));
        }
        if (n == 0) break;
        // Never past the reserved size, so the text is never copied by a reallocation.
        std::size_t room = text.bytes.capacity() - text.bytes.size();
        text.bytes.append(block, std::min(room, static_cast<std::size_t>(n)));
    }
    WipeMemory(block, sizeof block);
    ::close(fd);
    return true;
}

// Each setting's value, checked as the command line checks it, so that a mistake is
// reported with its line.
void CheckValues(const ConfigFile& file, bool is_private) {
    for (const ConfigSection& section : file.sections) {
        for (const ConfigSetting& setting : section.settings) {
            std::string where = file.path + ":" + std::to_string(setting.line) + ": ";
            if (setting.name == "proxy" && HoldsPassword(setting.value) && !is_private) {
                throw UsageError(where +
                                 "the proxy URL holds a password, so only you may read the "
                                 "file: chmod 600 " +
                                 file.path);
            }
            std::vector<std::string> one = AsArguments({setting});
            if (one.empty()) continue;
            std::string program = "qnftp";
            std::string help = "--help";
            char* argv[] = {program.data(), one.front().data(), help.data(), nullptr};
            try {
                Options parsed = ParseCommandLine(3, argv);
                if (parsed.proxy) WipeMemory(parsed.proxy->data(), parsed.proxy->size());
            } catch (const Failure& failure) {
                WipeMemory(one.front().data(), one.front().size());
                throw UsageError(where + failure.what());
            }
            WipeMemory(one.front().data(), one.front().size());
        }
    }
}

}  // namespace

std::string ConfigPath(bool* named) {
    *named = false;
    if (const char* path = std::getenv("QNFTP_CONFIG"); path != nullptr && *path != '\0') {
        *named = true;
        return path;
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/qnftp/config";
    std::string home = Home();
    return home.empty() ? "" : home + "/.config/qnftp/config";
}

ConfigArguments::ConfigArguments(const Options& options, char** argv) {
    if (options.no_config) return;
    bool named = false;
    std::string path = ConfigPath(&named);
    if (path.empty() || path == kNone) return;
    Text text;
    bool is_private = false;
    if (!ReadConfig(path, named, text, &is_private)) return;
    ConfigFile file = ParseConfig(text.bytes, path);
    CheckValues(file, is_private);
    path_ = path;

    // The server of the first URL chooses the sections.
    std::string host;
    unsigned port = 0;
    if (!options.url_arguments.empty()) {
        FtpUrl url = ParseUrl(argv[options.url_arguments.front()]);
        host = url.host;
        port = url.port != 0 ? url.port : url.implicit_tls ? 990 : 21;
    }
    in6_addr v6{};
    in_addr v4{};
    bool is_v6 = ::inet_pton(AF_INET6, host.c_str(), &v6) == 1;
    bool is_v4 = ::inet_pton(AF_INET, host.c_str(), &v4) == 1;
    std::vector<ConfigSetting> settings = SettingsFor(file, host, port, options.command_name);
    std::string home = Home();
    for (ConfigSetting& setting : settings) {
        bool family = setting.name == "ipv4" || setting.name == "ipv6";
        // -4 or -6 on the command line is the choice; the file's would clash with it, as
        // it would with an address of the other family in the URL.
        if (family && options.family != AddressFamily::kAny) setting.on = false;
        if ((setting.name == "ipv4" && is_v6) || (setting.name == "ipv6" && is_v4))
            setting.on = false;
        bool file_name =
            setting.name == "cacert" || setting.name == "cert" || setting.name == "key";
        if (file_name && setting.value.rfind("~/", 0) == 0 && !home.empty())
            setting.value = home + setting.value.substr(1);
    }
    arguments_ = AsArguments(settings);
    for (ConfigSetting& setting : settings) WipeMemory(setting.value.data(), setting.value.size());
    for (ConfigSection& section : file.sections) {
        for (ConfigSetting& setting : section.settings)
            WipeMemory(setting.value.data(), setting.value.size());
    }
}

ConfigArguments::~ConfigArguments() {
    for (std::string& argument : arguments_) WipeMemory(argument.data(), argument.size());
}

std::vector<char*> ConfigArguments::Merge(int argc, char** argv) {
    std::vector<char*> merged;
    merged.push_back(argv[0]);
    for (std::string& argument : arguments_) merged.push_back(argument.data());
    for (int i = 1; i < argc; ++i) merged.push_back(argv[i]);
    merged.push_back(nullptr);
    return merged;
}

}  // namespace qnftp
