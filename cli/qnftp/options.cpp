#include "options.h"

#include <charconv>
#include <string_view>
#include <utility>

#include <qnfcli32.h>

#include "failure.h"

namespace qnftp {
namespace {

struct CommandInfo {
    const char* name;
    Command command;
    int min_operands;
    int max_operands;  // -1: no limit
    int url_index;     // which operand is the URL (get: each that is one; put: the last)
    const char* synopsis;
};

constexpr CommandInfo kCommands[] = {
    {"ls", Command::kLs, 1, 1, 0, "ls [-l|--raw] [-h] [--sort=name|size|time] URL"},
    {"get", Command::kGet, 1, -1, 0, "get [-r] URL... [LOCAL | -o FILE]"},
    {"put", Command::kPut, 2, -1, 1, "put [-r] LOCAL... URL"},
    {"cat", Command::kCat, 1, 1, 0, "cat URL"},
    {"rm", Command::kRm, 1, 1, 0, "rm [-r] URL"},
    {"mkdir", Command::kMkdir, 1, 1, 0, "mkdir URL"},
    {"rmdir", Command::kRmdir, 1, 1, 0, "rmdir URL"},
    {"mv", Command::kMv, 2, 2, 0, "mv URL NEWNAME"},
    {"stat", Command::kStat, 1, 1, 0, "stat URL"},
    {"quote", Command::kQuote, 2, -1, 0, "quote URL COMMAND [ARGUMENT...]"},
    {"hash", Command::kHash, 1, 1, 0, "hash [--algo sha256|sha512|sha1|md5|crc32] URL"},
    {"mirror", Command::kMirror, 2, 2, -1, "mirror [-R] [options] SOURCE DEST"},
};

bool LooksLikeUrl(std::string_view text) {
    auto starts = [&](std::string_view scheme) {
        if (text.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != scheme[i]) return false;
        }
        return true;
    };
    return starts("ftp://") || starts("ftps://");
}

const CommandInfo* FindCommand(std::string_view name) {
    for (const CommandInfo& info : kCommands) {
        if (name == info.name) return &info;
    }
    return nullptr;
}

long ParseNumber(std::string_view option, std::string_view text, long low, long high) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        throw UsageError(std::string(option) + " needs a number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not '" + std::string(text) + "'");
    }
    return value;
}

class Parser {
  public:
    Parser(int argc, char** argv) : argc_(argc), argv_(argv) {}

    Options Run() {
        bool options_ended = false;
        for (index_ = 1; index_ < argc_; ++index_) {
            std::string_view arg = argv_[index_];
            // Words of a raw command may look like options: nothing after quote's URL is one.
            if (info_ != nullptr && info_->command == Command::kQuote &&
                !options_.operands.empty()) {
                options_ended = true;
            }
            if (!options_ended && arg == "--") {
                options_ended = true;
            } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
                Option(arg);
                if (options_.help || options_.version) return std::move(options_);
            } else {
                Operand(arg);
            }
        }
        Check();
        // Moved, not copied: a copy would leave the URL, password and all, in freed memory.
        return std::move(options_);
    }

  private:
    void Operand(std::string_view arg) {
        if (info_ == nullptr) {
            info_ = FindCommand(arg);
            if (info_ == nullptr) throw UsageError("unknown command '" + std::string(arg) + "'");
            options_.command = info_->command;
            options_.command_name = info_->name;
            return;
        }
        std::size_t position = options_.operands.size();
        bool is_url = info_->command == Command::kGet || info_->command == Command::kMirror
                          ? LooksLikeUrl(arg)
                      : info_->command == Command::kPut
                          ? true  // the last one is; Check() keeps only that
                          : static_cast<int>(position) == info_->url_index;
        if (is_url) {
            if (info_->command == Command::kPut) {
                options_.url_arguments.assign(1, index_);
                options_.url_operands.assign(1, position);
            } else {
                options_.url_arguments.push_back(index_);
                options_.url_operands.push_back(position);
            }
        }
        options_.operands.emplace_back(arg);
    }

    std::string_view Value(std::string_view name, std::string_view inline_value, bool has_inline) {
        if (has_inline) return inline_value;
        if (index_ + 1 >= argc_) throw UsageError(std::string(name) + " needs a value");
        return argv_[++index_];
    }

    void Option(std::string_view arg) {
        if (arg[1] != '-') {
            // A cluster of one-letter flags: -vq. -o takes the rest of the cluster, or the
            // next argument, as its value (-o FILE, -oFILE, -qo FILE).
            for (std::size_t i = 1; i < arg.size(); ++i) {
                if (arg[i] == 'o') {
                    Output(Value("-o", arg.substr(i + 1), i + 1 < arg.size()));
                    return;
                }
                Flag(arg[i]);
            }
            return;
        }
        std::string_view name = arg;
        std::string_view inline_value;
        bool has_inline = false;
        if (std::size_t equals = arg.find('='); equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            inline_value = arg.substr(equals + 1);
            has_inline = true;
        }
        if (name == "--timeout") {
            options_.timeout = static_cast<unsigned>(
                ParseNumber(name, Value(name, inline_value, has_inline), 1, 600));
            return;
        }
        if (name == "--buffer") {
            options_.buffer = static_cast<int>(
                ParseNumber(name, Value(name, inline_value, has_inline), 256, 1048576));
            return;
        }
        if (name == "--trace") {
            options_.trace_file = Value(name, inline_value, has_inline);
            if (options_.trace_file.empty()) throw UsageError("--trace needs a file name");
            return;
        }
        if (name == "--connect-timeout") {
            options_.connect_timeout = static_cast<unsigned>(
                ParseNumber(name, Value(name, inline_value, has_inline), 1, 600));
            return;
        }
        if (name == "--retry") {
            options_.retries = static_cast<unsigned>(
                ParseNumber(name, Value(name, inline_value, has_inline), 0, 100));
            return;
        }
        if (name == "--segments" || name == "--parallel") {
            auto count = static_cast<unsigned>(ParseNumber(
                name, Value(name, inline_value, has_inline), 1, FTP_MAX_TRANSFER_CONNECTIONS));
            (name == "--segments" ? options_.segments : options_.parallel) = count;
            return;
        }
        if (name == "--limit-rate") {
            std::string text(Value(name, inline_value, has_inline));
            options_.limit_rate = ParseRate(text);
            if (options_.limit_rate == 0) {
                throw UsageError(
                    "--limit-rate needs a rate in bytes a second such as 500k or "
                    "2M, not '" +
                    text + "'");
            }
            return;
        }
        if (name == "--proxy") {
            options_.proxy = std::string(Value(name, inline_value, has_inline));
            options_.proxy_argument = index_;
            return;
        }
        if (name == "--noproxy") {
            options_.noproxy = std::string(Value(name, inline_value, has_inline));
            return;
        }
        if (name == "--keepalive") {
            options_.keepalive = static_cast<unsigned>(
                ParseNumber(name, Value(name, inline_value, has_inline), 1, 3600));
            return;
        }
        if (name == "--active-address") {
            options_.active_address = std::string(Value(name, inline_value, has_inline));
            if (options_.active_address.empty())
                throw UsageError("--active-address needs an address");
            return;
        }
        if (name == "--active-ports") {
            std::string text(Value(name, inline_value, has_inline));
            std::size_t dash = text.find('-');
            if (dash == std::string::npos)
                throw UsageError("--active-ports needs MIN-MAX, such as 50000-50100");
            options_.active_low = static_cast<unsigned>(
                ParseNumber(name, std::string_view(text).substr(0, dash), 1, 65535));
            options_.active_high = static_cast<unsigned>(
                ParseNumber(name, std::string_view(text).substr(dash + 1), 1, 65535));
            if (options_.active_low > options_.active_high)
                throw UsageError("--active-ports: MIN is above MAX");
            return;
        }
        if (name == "--output") {
            Output(Value(name, inline_value, has_inline));
            return;
        }
        if (name == "--sort") {
            std::string_view key = Value(name, inline_value, has_inline);
            options_.sort = key == "name"   ? ListSort::kName
                            : key == "size" ? ListSort::kSize
                            : key == "time"
                                ? ListSort::kTime
                                : throw UsageError("--sort takes name, size or time, not '" +
                                                   std::string(key) + "'");
            return;
        }
        if (name == "--cacert" || name == "--cert" || name == "--key") {
            std::string value(Value(name, inline_value, has_inline));
            if (value.empty()) throw UsageError(std::string(name) + " needs a file name");
            (name == "--cacert" ? options_.ca_file
             : name == "--cert" ? options_.cert_file
                                : options_.key_file) = value;
            return;
        }
        if (name == "--verify") {
            options_.verify = true;
            if (has_inline && inline_value != "strict")
                throw UsageError("--verify takes no value but =strict");
            options_.verify_strict = has_inline;
            return;
        }
        if (name == "--algo") {
            options_.algorithm = Value(name, inline_value, has_inline);
            options_.algorithm_given = true;
            return;
        }
        if (name == "--max-delete") {
            options_.max_delete = static_cast<unsigned>(
                ParseNumber(name, Value(name, inline_value, has_inline), 1, 100000000));
            return;
        }
        if (name == "--time-offset") {
            options_.time_offset =
                ParseNumber(name, Value(name, inline_value, has_inline), -1440, 1440);
            return;
        }
        if (name == "--exclude" || name == "--include") {
            std::string pattern(Value(name, inline_value, has_inline));
            if (pattern.empty()) throw UsageError(std::string(name) + " needs a pattern");
            (name == "--exclude" ? options_.excludes : options_.includes).push_back(pattern);
            return;
        }
        if (has_inline) throw UsageError(std::string(name) + " takes no value");
        if (name == "--help") {
            options_.help = true;
        } else if (name == "--version") {
            options_.version = true;
        } else if (name == "--no-config") {
            options_.no_config = true;
        } else if (name == "--active") {
            options_.active = true;
        } else if (name == "--ascii") {
            options_.ascii = true;
        } else if (name == "--resume") {
            options_.resume = true;
        } else if (name == "--verbose") {
            options_.verbose = true;
        } else if (name == "--quiet") {
            options_.quiet = true;
        } else if (name == "--ask-password") {
            options_.ask_password = true;
        } else if (name == "--tls") {
            options_.explicit_tls = true;
        } else if (name == "--insecure") {
            options_.insecure = true;
        } else if (name == "--ccc") {
            options_.ccc = true;
        } else if (name == "--no-epsv") {
            options_.no_epsv = true;
        } else if (name == "--ipv4") {
            Family(AddressFamily::kIpv4);
        } else if (name == "--ipv6") {
            Family(AddressFamily::kIpv6);
        } else if (name == "--remote-time") {
            options_.remote_time = true;
        } else if (name == "--netrc") {
            options_.netrc = true;
        } else if (name == "--recursive") {
            options_.recursive = true;
        } else if (name == "--create-dirs") {
            options_.create_dirs = true;
        } else if (name == "--long") {
            options_.long_listing = true;
        } else if (name == "--raw") {
            options_.raw_listing = true;
        } else if (name == "--human") {
            options_.human_sizes = true;
        } else if (name == "--delete") {
            options_.mirror_delete = true;
        } else if (name == "--dry-run") {
            options_.dry_run = true;
        } else if (name == "--checksum") {
            options_.checksum = true;
        } else {
            throw UsageError("unknown option '" + std::string(name) + "'");
        }
    }

    void Flag(char letter) {
        switch (letter) {
            case 'h':
                // Human sizes, as for ls; --help is the help (and so is -h alone).
                options_.human_sizes = true;
                break;
            case 'v':
                options_.verbose = true;
                break;
            case 'q':
                options_.quiet = true;
                break;
            case 'p':
                options_.ask_password = true;
                break;
            case 'l':
                options_.long_listing = true;
                break;
            case 'n':
                options_.netrc = true;
                break;
            case 'r':
                options_.recursive = true;
                break;
            case 'R':
                options_.remote_time = true;
                break;
            case '4':
                Family(AddressFamily::kIpv4);
                break;
            case '6':
                Family(AddressFamily::kIpv6);
                break;
            default:
                throw UsageError(std::string("unknown option '-") + letter + "'");
        }
    }

    void Output(std::string_view file) {
        if (file.empty()) throw UsageError("-o needs a file name");
        if (!options_.output.empty()) throw UsageError("-o is given twice");
        options_.output = file;
    }

    void Family(AddressFamily family) {
        if (options_.family != AddressFamily::kAny && options_.family != family) {
            throw UsageError("-4 and -6 exclude each other");
        }
        options_.family = family;
    }

    void Check() {
        // qnftp -h, without a command: what a user typing it wants is the help.
        if (info_ == nullptr && options_.human_sizes && options_.operands.empty()) {
            options_.help = true;
            return;
        }
        if (info_ == nullptr) throw UsageError("no command given");
        int count = static_cast<int>(options_.operands.size());
        if (count < info_->min_operands ||
            (info_->max_operands >= 0 && count > info_->max_operands)) {
            throw UsageError(std::string("usage: qnftp [options] ") + info_->synopsis);
        }
        if ((options_.long_listing || options_.raw_listing) && info_->command != Command::kLs) {
            throw UsageError("-l and --raw go with ls only");
        }
        if (options_.long_listing && options_.raw_listing) {
            throw UsageError("-l and --raw exclude each other");
        }
        if ((options_.human_sizes || options_.sort != ListSort::kServer) &&
            info_->command != Command::kLs) {
            throw UsageError("-h (--human) and --sort go with ls only; --help prints the help");
        }
        if ((options_.human_sizes || options_.sort != ListSort::kServer) && options_.raw_listing) {
            throw UsageError("--raw prints the server's lines as they are: not with -h or --sort");
        }
        bool transfer = info_->command == Command::kGet || info_->command == Command::kPut;
        if (options_.resume && !transfer) throw UsageError("--resume goes with get and put only");
        if (options_.segments > 1 && !transfer) {
            throw UsageError("--segments goes with get and put only");
        }
        const bool mirror = info_->command == Command::kMirror;
        if (options_.parallel > 1 && !transfer && !mirror) {
            throw UsageError("--parallel goes with get, put and mirror only");
        }
        if (options_.remote_time && info_->command != Command::kGet && !mirror) {
            throw UsageError("-R goes with get and mirror only");
        }
        if (options_.verify && !transfer && !mirror) {
            throw UsageError("--verify goes with get, put and mirror only");
        }
        if (options_.algorithm_given && info_->command != Command::kHash && !mirror) {
            throw UsageError("--algo goes with hash and mirror only");
        }
        if (options_.algorithm_given && options_.algorithm != "sha256" &&
            options_.algorithm != "sha512" && options_.algorithm != "sha1" &&
            options_.algorithm != "md5" && options_.algorithm != "crc32") {
            throw UsageError("--algo takes sha256, sha512, sha1, md5 or crc32, not '" +
                             options_.algorithm + "'");
        }
        bool mirror_option = options_.mirror_delete || options_.max_delete > 0 ||
                             options_.dry_run || options_.checksum || options_.time_offset != 0 ||
                             !options_.excludes.empty() || !options_.includes.empty();
        if (mirror_option && !mirror) {
            throw UsageError(
                "--delete, --max-delete, --dry-run, --checksum, --time-offset, --exclude and "
                "--include go with mirror only");
        }
        if (options_.max_delete > 0 && !options_.mirror_delete) {
            throw UsageError("--max-delete goes with --delete");
        }
        if (mirror) {
            // mirror URL LOCAL, or with -R (the local tree is the source) mirror LOCAL URL.
            std::size_t url_at = options_.remote_time ? 1 : 0;
            if (options_.url_operands.size() != 1 || options_.url_operands.front() != url_at) {
                throw UsageError(options_.remote_time ? "usage: qnftp [options] mirror -R LOCAL URL"
                                                      : "usage: qnftp [options] mirror URL LOCAL");
            }
        }
        if (options_.recursive && !transfer && info_->command != Command::kRm) {
            throw UsageError("-r goes with get, put and rm only");
        }
        if (options_.create_dirs && !transfer) {
            throw UsageError("--create-dirs goes with get and put only");
        }
        if (!options_.output.empty() && info_->command != Command::kGet) {
            throw UsageError(
                "-o goes with get only (put, mirror and the others name their "
                "destination as an operand)");
        }
        if (info_->command == Command::kGet) {
            std::size_t urls = options_.url_operands.size();
            if (urls == 0) {
                throw UsageError("'" + options_.operands.front() +
                                 "' is not an ftp:// or ftps:// URL");
            }
            // URL... [LOCAL]: a local name may only come last.
            if (urls + 1 < options_.operands.size() || options_.url_operands.front() != 0 ||
                options_.url_operands.back() != urls - 1) {
                throw UsageError(std::string("usage: qnftp [options] ") + info_->synopsis);
            }
            if (!options_.output.empty()) CheckOutput(urls);
        }
        if (!options_.key_file.empty() && options_.cert_file.empty()) {
            throw UsageError("--key goes with --cert");
        }
    }

    // -o FILE stands for the LOCAL operand; -o - for standard output, one file as cat
    // writes it.
    void CheckOutput(std::size_t urls) {
        if (urls < options_.operands.size())
            throw UsageError("-o and a LOCAL operand exclude each other");
        if (options_.output != "-") {
            options_.operands.push_back(options_.output);
            return;
        }
        if (urls > 1 || options_.recursive || options_.resume || options_.segments > 1 ||
            options_.parallel > 1 || options_.remote_time || options_.verify ||
            options_.create_dirs) {
            throw UsageError(
                "get -o -: one file to standard output (not with several URLs, -r, --resume, "
                "--segments, --parallel, -R, --verify or --create-dirs)");
        }
    }

    int argc_;
    char** argv_;
    int index_ = 1;
    const CommandInfo* info_ = nullptr;
    Options options_;
};

}  // namespace

Options ParseCommandLine(int argc, char** argv) {
    return Parser(argc, argv).Run();
}

std::uint64_t ParseRate(const std::string& text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return 0;
    std::string_view unit(end, text.data() + text.size() - end);
    std::uint64_t scale = 1;
    if (unit == "k" || unit == "K") {
        scale = 1024;
    } else if (unit == "m" || unit == "M") {
        scale = 1024 * 1024;
    } else if (!unit.empty()) {
        return 0;
    }
    if (value > (std::uint64_t{1} << 40) / scale) return 0;
    return value * scale;
}

}  // namespace qnftp
