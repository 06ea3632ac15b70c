// The command line: qnftp [options] COMMAND URL [ARGUMENTS]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qnftp {

enum class Command {
    kLs,
    kGet,
    kPut,
    kCat,
    kRm,
    kMkdir,
    kRmdir,
    kMv,
    kStat,
    kQuote,
    kHash,
    kMirror
};

// -4 and -6: the addresses a connection may use.
enum class AddressFamily { kAny, kIpv4, kIpv6 };

// ls --sort: the server's order unless asked.
enum class ListSort { kServer, kName, kSize, kTime };

struct Options {
    bool help = false;
    bool version = false;
    bool no_config = false;  // --no-config: the configuration file is not read
    Command command = Command::kLs;
    std::string command_name;
    // The operands after the command name, as given (URLs, local names, NEWNAME, CMD words).
    std::vector<std::string> operands;
    // Indexes into argv of the URL operands, so that passwords in them can be blanked, and
    // into `operands` of the same URLs, in order.
    std::vector<int> url_arguments;
    std::vector<std::size_t> url_operands;

    bool active = false;
    bool ascii = false;
    bool resume = false;
    bool verbose = false;
    bool quiet = false;
    bool ask_password = false;
    bool netrc = false;
    bool explicit_tls = false;
    bool insecure = false;
    bool no_epsv = false;  // --no-epsv: PASV and PORT on IPv4
    AddressFamily family = AddressFamily::kAny;
    bool remote_time = false;  // -R: a download keeps the server's modification time
    bool long_listing = false;
    bool raw_listing = false;
    bool human_sizes = false;  // ls -h, --human
    ListSort sort = ListSort::kServer;
    // get -o FILE: where the download goes, as a LOCAL operand would say ("-": standard
    // output). Empty: not given.
    std::string output;
    bool recursive = false;
    bool create_dirs = false;
    std::string ca_file;
    std::string cert_file;
    std::string key_file;
    unsigned timeout = 60;
    unsigned connect_timeout = 0;  // 0: the same as timeout
    unsigned retries = 0;
    std::uint64_t limit_rate = 0;  // bytes a second, 0: no limit
    unsigned segments = 1;         // connections for one file's download
    unsigned parallel = 1;         // connections for the files of a directory
    // Large blocks keep fast links busy; the library's own default is 4 KiB.
    int buffer = 1048576;
    std::string trace_file;  // --trace: the socket trace goes there
    // Digests and the mirror.
    std::string algorithm = "sha256";  // --algo
    bool algorithm_given = false;
    bool verify = false;         // --verify: get, put and mirror check the server's digest
    bool verify_strict = false;  // --verify=strict: "not verified" fails too
    bool mirror_delete = false;  // --delete
    unsigned max_delete = 0;     // --max-delete N; 0: no limit
    bool dry_run = false;
    bool checksum = false;
    long time_offset = 0;  // --time-offset MINUTES: the server's LIST times east of UTC
    std::vector<std::string> excludes;
    std::vector<std::string> includes;
    // --proxy URL (empty: none, whatever the environment says) and where it is in argv, so
    // that a password in it can be blanked; --noproxy LIST.
    std::optional<std::string> proxy;
    int proxy_argument = -1;
    std::optional<std::string> noproxy;
    bool ccc = false;         // --ccc: the control connection in clear after login
    unsigned active_low = 0;  // --active-ports MIN-MAX
    unsigned active_high = 0;
    std::string active_address;  // --active-address: announced by PORT / EPRT
    unsigned keepalive = 0;      // --keepalive SECONDS: NOOPs during transfers
};

// Throws a usage Failure for anything it cannot accept.
Options ParseCommandLine(int argc, char** argv);

// "250k", "2M", "1000": bytes a second (k and M are 1024 and 1048576); 0 when it is none
// of these.
std::uint64_t ParseRate(const std::string& text);

}  // namespace qnftp
