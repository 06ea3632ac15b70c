#include "support/fake_ftp_actions.h"

#include <charconv>
#include <cstdint>

namespace qnf::test {
namespace {

// Cuts at the first space only, so "CWD a b" gives "a b" and a second space stays in the result. A
// line without a space gives an empty string.
std::string Argument(const std::string& line) {
    std::size_t space = line.find(' ');
    return space == std::string::npos ? std::string() : line.substr(space + 1);
}

// `from` must not be empty: an empty string is found at every position, and the loop would not
// end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        // Continues behind the inserted text, so a `to` that contains `from` is not replaced
        // again.
        at += to.size();
    }
}

// "h1,h2,h3,h4,p1,p2" -> the six numbers, or false if it is not exactly that.
bool ParseHostPort(const std::string& text, int (&numbers)[6]) {
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 6; ++i) {
        // from_chars skips no spaces and takes no plus sign, so "127, 0" fails. It does accept a
        // minus for an int, hence the check for negative numbers.
        auto [next, error] = std::from_chars(at, end, numbers[i]);
        if (error != std::errc() || numbers[i] < 0 || numbers[i] > 255) return false;
        at = next;
        if (i < 5) {
            if (at == end || *at != ',') return false;
            ++at;
        }
    }
    // Rejects anything after the sixth number, such as a seventh field.
    return at == end;
}

// Listens before replying, so the client can connect as soon as it has read the port. Port 5001
// becomes {p1} = 19 and {p2} = 137, as 19 * 256 + 137 = 5001. A format without placeholders goes
// out unchanged, whatever port is open.
void OnPassive(FakeFtpConnection& connection, const std::string& format) {
    int port = connection.ListenPassive();
    if (port == 0) {
        connection.Reply("425 Cannot listen.");
        return;
    }
    std::string reply = format;
    ReplaceAll(reply, "{p1}", std::to_string(port / 256));
    ReplaceAll(reply, "{p2}", std::to_string(port % 256));
    ReplaceAll(reply, "{port}", std::to_string(port));
    connection.Reply(reply);
}

void OnPort(FakeFtpConnection& connection, const std::string& line) {
    int n[6];
    if (!ParseHostPort(Argument(line), n)) {
        connection.Reply("501 Illegal PORT command.");
        return;
    }
    // The fake server connects to 127.0.0.1 and nowhere else.
    if (n[0] != 127 || n[1] != 0 || n[2] != 0 || n[3] != 1) {
        // Besides the error reply to the client, this records a failure that the server reports to
        // the test. The control connection stays open, and a data connection prepared earlier is
        // left as it was.
        connection.Fail("refused to connect to a PORT address other than 127.0.0.1: " + line);
        connection.Reply("500 Illegal PORT command.");
        return;
    }
    // Stores the port only; the connection is made when a transfer calls OpenData. "4,1" at the
    // end of the argument gives 4 * 256 + 1 = 1025.
    connection.ConnectActive(n[4] * 256 + n[5]);
    connection.Reply("200 PORT command successful.");
}

// "|1|127.0.0.1|port|", or "|2|::1|port|" on a server on ::1: the server's own loopback
// address only, as for PORT.
void OnExtendedPort(FakeFtpConnection& connection, const std::string& line) {
    std::string argument = Argument(line);
    std::vector<std::string> fields;
    if (!argument.empty()) {
        char delimiter = argument[0];
        std::size_t start = 1;
        for (std::size_t at; (at = argument.find(delimiter, start)) != std::string::npos;
             start = at + 1)
            fields.push_back(argument.substr(start, at - start));
    }
    int port = 0;
    if (fields.size() != 3 ||
        std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), port).ec !=
            std::errc() ||
        port <= 0 || port > 65535) {
        connection.Reply("501 Illegal EPRT command.");
        return;
    }
    bool ipv6 = connection.family() == Loopback::kIpv6;
    if (fields[0] != (ipv6 ? "2" : "1") || fields[1] != LoopbackHost(connection.family())) {
        connection.Fail(std::string("refused to connect to an EPRT address other than ") +
                        LoopbackHost(connection.family()) + ": " + line);
        connection.Reply("522 Network protocol not supported, use (1)");
        return;
    }
    connection.ConnectActive(port);
    connection.Reply("200 EPRT command successful.");
}

void OnRest(FakeFtpConnection& connection, const std::string& line) {
    std::string argument = Argument(line);
    std::uint64_t offset = 0;
    auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), offset);
    // The whole argument must be one number: "12x" stops before the end, and "-1" fails because
    // the type is unsigned.
    if (argument.empty() || error != std::errc() || end != argument.data() + argument.size()) {
        connection.Reply("501 REST needs a number.");
        return;
    }
    connection.set_restart(offset);
    connection.Reply("350 Restarting at " + argument + ".");
}

// Sends the chunks from the REST offset on. The offset is taken before anything can fail, so it
// cannot carry over to a later transfer.
void RunDownload(FakeFtpConnection& connection, const Download& download) {
    std::uint64_t skip = connection.TakeRestart();
    connection.Reply(download.mark);
    if (!connection.OpenData()) {
        connection.Reply("425 Failed to establish connection.");
        return;
    }
    bool broken = false;
    bool first = true;
    for (const std::string& chunk : download.chunks) {
        // Drops whole chunks while the offset covers them. With chunks "abc" and "defg" and offset
        // 5, the first leaves 2 and the second is sent as "fg". An empty chunk is passed over
        // without a pause, and an offset past the end sends nothing yet still ends normally.
        if (skip >= chunk.size()) {
            skip -= chunk.size();
            continue;
        }
        // A false result means the wait was cut short because the test is ending, so no final
        // reply is sent. The connection's destructor closes the data stream.
        if (!first && !connection.Pause(download.pause)) return;
        first = false;
        if (!connection.SendData(std::string_view(chunk).substr(skip))) {
            broken = true;
            break;
        }
        skip = 0;
    }
    connection.CloseData(download.end == DataEnd::kReset);
    connection.Reply(broken ? download.broken : download.done);
}

void RunUpload(FakeFtpConnection& connection, const Upload& upload) {
    // Discards the offset, so that a REST before an upload does not shorten the next download.
    connection.TakeRestart();
    connection.Reply(upload.mark);
    if (!connection.OpenData()) {
        connection.Reply("425 Failed to establish connection.");
        return;
    }
    // Logged before the final reply, so a test whose client has seen that reply will find the
    // upload in the log.
    connection.log().AddUpload(connection.ReceiveData());
    connection.CloseData();
    connection.Reply(upload.done);
}

}  // namespace

Handler ReplyWith(std::string text) {
    return [text = std::move(text)](FakeFtpConnection& connection, const std::string&) {
        connection.Reply(text);
    };
}

Handler ToHandler(Download download) {
    return [download = std::move(download)](FakeFtpConnection& connection, const std::string&) {
        RunDownload(connection, download);
    };
}

Handler ToHandler(Upload upload) {
    return [upload = std::move(upload)](FakeFtpConnection& connection, const std::string&) {
        RunUpload(connection, upload);
    };
}

Handler ToHandler(Passive passive) {
    return [format = std::move(passive.reply)](FakeFtpConnection& connection, const std::string&) {
        OnPassive(connection, format);
    };
}

void UnknownCommand(FakeFtpConnection& connection, const std::string&) {
    connection.Reply("502 Command not implemented.");
}

// Keys must be upper case, because lookups use the result of VerbOf. The table is returned by
// value, so a server can replace entries without affecting another.
std::map<std::string, Handler> DefaultHandlers() {
    std::map<std::string, Handler> table = {
        {"USER", ReplyWith("331 Please specify the password.")},
        {"PASS", ReplyWith("230 Login successful.")},
        {"SYST", ReplyWith("215 UNIX Type: L8")},
        {"PWD", ReplyWith("257 \"/\" is the current directory")},
        {"CWD", ReplyWith("250 Directory successfully changed.")},
        {"CDUP", ReplyWith("250 Directory successfully changed.")},
        {"NOOP", ReplyWith("200 NOOP ok.")},
        {"TYPE", ReplyWith("200 Type set.")},
        {"MODE", ReplyWith("200 Mode set.")},
        {"STRU", ReplyWith("200 Structure set.")},
        {"ABOR", ReplyWith("225 No transfer to ABOR.")},
        {"PASV", ToHandler(Passive{})},
        {"EPSV", ToHandler(Passive{"229 Entering Extended Passive Mode (|||{port}|)"})},
        {"PORT", OnPort},
        {"EPRT", OnExtendedPort},
        {"REST", OnRest},
        {"RETR", ToHandler(Download{})},
        {"LIST", ToHandler(Download{.mark = "150 Here comes the directory listing."})},
        {"NLST", ToHandler(Download{.mark = "150 Here comes the directory listing."})},
        {"STOR", ToHandler(Upload{})},
        {"APPE", ToHandler(Upload{})},
        {"STOU", ToHandler(Upload{.mark = "150 FILE: fake.1"})},
        {"QUIT",
         [](FakeFtpConnection& connection, const std::string&) {
             // The reply has to come first: after Close there is no control stream left to write
             // to.
             connection.Reply("221 Goodbye.");
             connection.Close();
         }},
    };
    return table;
}

}  // namespace qnf::test
