#include "config_file.h"

#include <algorithm>
#include <charconv>

#include "failure.h"

namespace qnftp {
namespace {

enum class Kind { kFlag, kValue, kVerify };

struct SettingInfo {
    const char* name;
    Kind kind;
    // The commands it goes with, space-separated; null: every command. The others ignore
    // it, as the command line would refuse it.
    const char* commands;
};

// Options that set a default for a run. Those that say what to do (-r, --resume, --delete,
// the patterns, -l ...) belong on the command line.
constexpr SettingInfo kSettings[] = {
    {"tls", Kind::kFlag, nullptr},
    {"insecure", Kind::kFlag, nullptr},
    {"ccc", Kind::kFlag, nullptr},
    {"cacert", Kind::kValue, nullptr},
    {"cert", Kind::kValue, nullptr},
    {"key", Kind::kValue, nullptr},
    {"active", Kind::kFlag, nullptr},
    {"active-ports", Kind::kValue, nullptr},
    {"active-address", Kind::kValue, nullptr},
    {"no-epsv", Kind::kFlag, nullptr},
    {"ipv4", Kind::kFlag, nullptr},
    {"ipv6", Kind::kFlag, nullptr},
    {"proxy", Kind::kValue, nullptr},
    {"noproxy", Kind::kValue, nullptr},
    {"netrc", Kind::kFlag, nullptr},
    {"ask-password", Kind::kFlag, nullptr},
    {"timeout", Kind::kValue, nullptr},
    {"connect-timeout", Kind::kValue, nullptr},
    {"retry", Kind::kValue, nullptr},
    {"keepalive", Kind::kValue, nullptr},
    {"buffer", Kind::kValue, nullptr},
    {"limit-rate", Kind::kValue, nullptr},
    {"quiet", Kind::kFlag, nullptr},
    {"verbose", Kind::kFlag, nullptr},
    {"parallel", Kind::kValue, "get put mirror"},
    {"segments", Kind::kValue, "get put"},
    {"verify", Kind::kVerify, "get put mirror"},
    {"remote-time", Kind::kFlag, "get mirror"},
    {"create-dirs", Kind::kFlag, "get put"},
    {"algo", Kind::kValue, "hash mirror"},
    {"time-offset", Kind::kValue, "mirror"},
};

const SettingInfo* FindSetting(std::string_view name) {
    for (const SettingInfo& info : kSettings) {
        if (name == info.name) return &info;
    }
    return nullptr;
}

bool GoesWith(const SettingInfo& info, const std::string& command) {
    if (info.commands == nullptr) return true;
    std::string_view list = info.commands;
    while (!list.empty()) {
        std::size_t space = list.find(' ');
        if (list.substr(0, space) == command) return true;
        if (space == std::string_view::npos) break;
        list.remove_prefix(space + 1);
    }
    return false;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

class Parser {
  public:
    Parser(std::string_view text, const std::string& path) : text_(text) {
        file_.path = path;
        file_.sections.emplace_back();
    }

    ConfigFile Run() {
        while (!text_.empty()) {
            ++line_;
            std::size_t end = text_.find('\n');
            std::string_view line = Trim(text_.substr(0, end));
            text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
            if (line.empty() || line.front() == '#') continue;
            if (line.front() == '[') {
                Section(line);
            } else {
                Setting(line);
            }
        }
        return std::move(file_);
    }

  private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw UsageError(file_.path + ":" + std::to_string(line_) + ": " + what);
    }

    void Section(std::string_view line) {
        const char* form = "a section is [HOST], [HOST:PORT] or [[IPV6]:PORT]";
        if (line.back() != ']') Fail(form);
        std::string_view inside = Trim(line.substr(1, line.size() - 2));
        ConfigSection section;
        std::string_view port;
        if (!inside.empty() && inside.front() == '[') {
            std::size_t close = inside.find(']');
            if (close == std::string_view::npos) Fail(form);
            section.host = inside.substr(1, close - 1);
            std::string_view rest = inside.substr(close + 1);
            if (!rest.empty() && rest.front() != ':') Fail(form);
            if (!rest.empty()) port = rest.substr(1);
            if (!rest.empty() && port.empty()) Fail(form);
        } else {
            std::size_t colon = inside.find(':');
            if (colon != std::string_view::npos && inside.find(':', colon + 1) != inside.npos)
                Fail("an IPv6 address goes in brackets: [[" + std::string(inside) + "]]");
            section.host = inside.substr(0, colon);
            if (colon != std::string_view::npos) {
                port = inside.substr(colon + 1);
                if (port.empty()) Fail(form);
            }
        }
        if (section.host.empty() || section.host.find_first_of(" \t[]/@") != std::string::npos) {
            Fail(form);
        }
        section.host = Lower(section.host);
        if (!port.empty()) {
            unsigned value = 0;
            auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
            if (error != std::errc() || end != port.data() + port.size() || value == 0 ||
                value > 65535) {
                Fail("the port must be a number from 1 to 65535, not '" + std::string(port) + "'");
            }
            section.port = value;
        }
        file_.sections.push_back(std::move(section));
    }

    void Setting(std::string_view line) {
        std::size_t equals = line.find('=');
        std::string_view name = Trim(line.substr(0, equals));
        bool has_value = equals != std::string_view::npos;
        std::string_view value = has_value ? Trim(line.substr(equals + 1)) : std::string_view();
        if (name.empty()) Fail("expected NAME or NAME = VALUE");
        if (name.size() > 2 && name.substr(0, 2) == "--")
            Fail("settings are named without '--': '" + std::string(name.substr(2)) + "'");
        if (name.find_first_of(" \t") != std::string_view::npos)
            Fail("expected NAME or NAME = VALUE, not '" + std::string(line) + "'");
        std::string lower = Lower(name);
        if (lower == "password" || lower == "pass" || lower == "passwd")
            Fail("passwords do not go in this file: use ~/.netrc (-n) or QNFTP_PASSWORD");
        const SettingInfo* info = FindSetting(name);
        if (info == nullptr) Fail("unknown setting '" + std::string(name) + "'");
        ConfigSetting setting;
        setting.name = info->name;
        setting.line = line_;
        if (info->kind == Kind::kValue) {
            if (value.empty())
                Fail("'" + setting.name + "' needs a value: " + setting.name + " = VALUE");
            setting.value = value;
        } else if (has_value) {
            std::string word = Lower(value);
            if (word == "yes" || word == "true" || word == "on" || word == "1") {
                setting.on = true;
            } else if (word == "no" || word == "false" || word == "off" || word == "0") {
                setting.on = false;
            } else if (info->kind == Kind::kVerify && word == "strict") {
                setting.value = "strict";
            } else {
                Fail("'" + setting.name + "' takes yes or no" +
                     (info->kind == Kind::kVerify ? " or strict" : "") + ", not '" +
                     std::string(value) + "'");
            }
        }
        file_.sections.back().settings.push_back(std::move(setting));
    }

    std::string_view text_;
    ConfigFile file_;
    int line_ = 0;
};

// -4 and -6 are one choice: the later replaces the earlier.
std::string_view Slot(const std::string& name) {
    return name == "ipv4" || name == "ipv6" ? std::string_view("family") : name;
}

void Apply(std::vector<ConfigSetting>& in_force, const ConfigSection& section,
           const std::string& command) {
    for (const ConfigSetting& setting : section.settings) {
        const SettingInfo* info = FindSetting(setting.name);
        if (info == nullptr || !GoesWith(*info, command)) continue;
        auto same = std::find_if(in_force.begin(), in_force.end(), [&](const ConfigSetting& s) {
            return Slot(s.name) == Slot(setting.name);
        });
        if (same != in_force.end()) in_force.erase(same);
        in_force.push_back(setting);
    }
}

}  // namespace

ConfigFile ParseConfig(std::string_view text, const std::string& path) {
    return Parser(text, path).Run();
}

std::vector<ConfigSetting> SettingsFor(const ConfigFile& file, const std::string& host,
                                       unsigned port, const std::string& command) {
    std::vector<ConfigSetting> in_force;
    std::string name = Lower(host);
    for (const ConfigSection& section : file.sections) {
        if (section.host.empty()) Apply(in_force, section, command);
    }
    for (const ConfigSection& section : file.sections) {
        if (!section.host.empty() && section.host == name && section.port == 0)
            Apply(in_force, section, command);
    }
    for (const ConfigSection& section : file.sections) {
        if (!section.host.empty() && section.host == name && section.port != 0 &&
            section.port == port)
            Apply(in_force, section, command);
    }
    return in_force;
}

std::vector<std::string> AsArguments(const std::vector<ConfigSetting>& settings) {
    std::vector<std::string> arguments;
    for (const ConfigSetting& setting : settings) {
        if (!setting.on) continue;
        std::string argument = "--" + setting.name;
        if (!setting.value.empty()) argument += "=" + setting.value;
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

bool HoldsPassword(std::string_view url) {
    std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return false;
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find('/'));
    std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return false;
    return authority.substr(0, at).find(':') != std::string_view::npos;
}

}  // namespace qnftp
