// The configuration file: defaults for qnftp's long options, for every server and for
// servers by name.
//
//   # comment
//   tls
//   retry = 3
//   cacert = ~/certs/company-ca.pem
//
//   [files.example]           every port of that host
//   parallel = 4
//   [files.example:2121]      that port only
//   tls = no
//   [[2001:db8::7]:2121]      an IPv6 address in brackets
//
// A setting is a long option's name without "--": a flag alone (or = yes / = no), an option
// with a value as NAME = VALUE. Only options that make sense as defaults are settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qnftp {

struct ConfigSetting {
    std::string name;
    std::string value;  // flags: empty
    bool on = true;     // flags: "= no" turns one off again
    int line = 0;
};

struct ConfigSection {
    std::string host;   // empty: the settings before any section, for every server
    unsigned port = 0;  // 0: any port
    std::vector<ConfigSetting> settings;
};

struct ConfigFile {
    std::string path;                     // for messages
    std::vector<ConfigSection> sections;  // the first one is the file's start (host empty)
};

// Throws a usage Failure "PATH:LINE: what is wrong" at the first line it cannot take.
ConfigFile ParseConfig(std::string_view text, const std::string& path);

// The settings in force for a command on a server: those of the file's start, then those of
// sections naming the host (any port, then its port), a later one replacing an earlier one
// of the same name; settings the command has no use for are left out. `host` as in the URL
// (an IPv6 address without brackets), matched without regard to case; `port` the one the
// connection goes to (21 or 990 when the URL names none).
std::vector<ConfigSetting> SettingsFor(const ConfigFile& file, const std::string& host,
                                       unsigned port, const std::string& command);

// The command-line form of a setting ("--retry=3", "--tls"); nothing for a flag turned off.
std::vector<std::string> AsArguments(const std::vector<ConfigSetting>& settings);

// Whether a URL's authority holds a password (scheme://user:password@host).
bool HoldsPassword(std::string_view url);

}  // namespace qnftp
