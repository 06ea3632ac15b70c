#include "trace.h"

#include <vector>

#include "printable.h"
#include "status_line.h"

namespace qnftp {
namespace {

std::string UpperWord(std::string_view text) {
    std::string word;
    for (char c : text.substr(0, text.find(' '))) {
        word.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return word;
}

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

std::string MaskSecrets(std::string_view command) {
    std::string verb = UpperWord(command);
    if ((verb == "PASS" || verb == "ACCT") && command.size() > verb.size()) return verb + " ****";
    return std::string(command);
}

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

void Trace::Attach(HCLIENT client) {
    if (enabled_) {
        FtpRegisterEvent(client, FTP_EVENT_COMMAND, OnCommandEvent,
                         reinterpret_cast<DWORD_PTR>(this));
    }
}

void Trace::OnCommandEvent(HCLIENT client, UINT, DWORD, DWORD_PTR param) {
    reinterpret_cast<const Trace*>(param)->Reply(client);
}

void Trace::Command(std::string_view text) const {
    if (enabled_) PrintLine("> " + Printable(MaskSecrets(text)));
}

void Trace::Note(std::string_view text) const {
    if (enabled_) PrintLine("* " + Printable(text));
}

void Trace::Reply(HCLIENT client) const {
    if (!enabled_) return;
    std::string reply = FormatReply(client);
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = reply.find('\n', begin);
        PrintLine("< " + Printable(reply.substr(begin, end - begin)));
        if (end == std::string::npos) break;
        begin = end + 1;
    }
}

}  // namespace qnftp
