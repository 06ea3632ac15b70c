#include "trace.h"

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "printable.h"
#include "status_line.h"

namespace qnftp {
namespace {

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::string FormatReply(HCLIENT client) {
    int code = FtpGetResultCode(client);
    char text[2048];
    int length = FtpGetResultStringA(client, text, sizeof text);
    std::vector<std::string_view> lines = Lines(std::string_view(text, length > 0 ? length : 0));
    if (lines.empty()) lines.emplace_back();
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += std::to_string(code);
        out += i + 1 < lines.size() ? '-' : ' ';
        out += lines[i];
    }
    return out;
}

namespace {

// The extra sessions of --segments and --parallel log from threads of their own: each
// line of theirs says which connection it is from, [2] for the first to log, [3] ...; the
// lines of the client's own connection are as they would be without them.
std::thread::id log_owner;
std::mutex numbers_lock;
std::map<HCLIENT, int> numbers;

std::string ConnectionPrefix(HCLIENT client) {
    if (std::this_thread::get_id() == log_owner) return "";
    std::lock_guard<std::mutex> guard(numbers_lock);
    auto [at, added] = numbers.try_emplace(client, static_cast<int>(numbers.size()) + 2);
    return "[" + std::to_string(at->second) + "] ";
}

void PrintProtocolLine(HCLIENT client, UINT kind, LPCSTR line, DWORD_PTR) {
    PrintLine(ConnectionPrefix(client) + (kind == FTP_PROTOCOL_COMMAND ? "> " : "< ") +
              Printable(line));
}

}  // namespace

void StartProtocolLog() {
    log_owner = std::this_thread::get_id();
    FtpSetProtocolLog(INVALID_CLIENT, PrintProtocolLine, 0);
}

void Trace::Note(std::string_view text) const {
    if (enabled_) PrintLine("* " + Printable(text));
}

}  // namespace qnftp
