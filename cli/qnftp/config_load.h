// The configuration file of a run: found, checked and turned into options placed before
// the command line's own, so that the command line wins.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace qnftp {

// $QNFTP_CONFIG, else $XDG_CONFIG_HOME/qnftp/config, else ~/.config/qnftp/config.
// `named`: set when QNFTP_CONFIG gave it (a missing file is then an error).
std::string ConfigPath(bool* named);

// The options the file adds for this command line (already parsed once without them), in
// their command-line form. Nothing with --no-config, QNFTP_CONFIG=/dev/null or no file.
// Throws a usage Failure for a file others could change, one not ours, or a line in error.
// The strings are wiped when it goes.
class ConfigArguments {
  public:
    ConfigArguments(const Options& options, char** argv);
    ~ConfigArguments();
    ConfigArguments(const ConfigArguments&) = delete;
    ConfigArguments& operator=(const ConfigArguments&) = delete;

    bool empty() const { return arguments_.empty(); }
    const std::string& path() const { return path_; }
    // argv[0], the file's options, then the rest of argv: the same strings, so that what
    // is blanked through it is blanked in argv.
    std::vector<char*> Merge(int argc, char** argv);

  private:
    std::string path_;
    std::vector<std::string> arguments_;
};

}  // namespace qnftp
