// The command line: qnftp [options] COMMAND URL [ARGUMENTS]
#pragma once

#include <string>
#include <vector>

namespace qnftp {

enum class Command { kLs, kGet, kPut, kCat, kRm, kMkdir, kRmdir, kMv, kStat, kQuote };

struct Options {
    bool help = false;
    bool version = false;
    Command command = Command::kLs;
    std::string command_name;
    // The operands after the command name, as given (URL, local names, NEWNAME, CMD words).
    std::vector<std::string> operands;
    // Index into argv of the URL operand, so that a password in it can be blanked.
    int url_argument = 0;

    bool active = false;
    bool ascii = false;
    bool resume = false;
    bool verbose = false;
    bool quiet = false;
    bool ask_password = false;
    bool explicit_tls = false;
    bool long_listing = false;
    bool raw_listing = false;
    unsigned timeout = 60;
    int buffer = 0;          // 0: the library's default
    std::string trace_file;  // --trace: the socket trace goes there
};

// Throws a usage Failure for anything it cannot accept.
Options ParseCommandLine(int argc, char** argv);

// The URL operand of the command.
const std::string& UrlOperand(const Options& options);
std::string& UrlOperand(Options& options);

}  // namespace qnftp
