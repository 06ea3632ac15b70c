#include "support/fake_ftp_connection.h"

#include <cctype>
#include <regex>
#include <utility>

#include "support/test_sockets.h"

namespace qnf::test {
namespace {

// The h1 of the first "h1,h2,h3,h4,p1,p2" in a 227 line, or -1 if there is none.
int AnnouncedFirstOctet(const std::string& line) {
    static const std::regex kSix(R"((\d+)\s*,\s*\d+\s*,\s*\d+\s*,\s*\d+\s*,\s*\d+\s*,\s*\d+)");
    std::smatch match;
    if (!std::regex_search(line, match, kSix)) return -1;
    // Nine digits at most keep stoi within the range of int, however long the number in the reply
    // is.
    return std::stoi(match[1].str().substr(0, 9));
}

}  // namespace

// Without a space, find returns npos and the whole line is the verb. The cast to unsigned char is
// needed because toupper is undefined for negative values.
std::string VerbOf(std::string_view line) {
    std::string verb(line.substr(0, line.find(' ')));
    for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return verb;
}

FakeFtpConnection::FakeFtpConnection(int index, std::unique_ptr<Stream> control, FakeFtpLog& log,
                                     int wake_fd, Loopback family)
    : index_(index), control_(std::move(control)), log_(log), wake_fd_(wake_fd), family_(family) {}

// The listening socket is a bare descriptor, so it has to be closed by hand.
FakeFtpConnection::~FakeFtpConnection() {
    CloseData();
    EndPassive();
}

void FakeFtpConnection::Fail(const std::string& what) {
    log_.AddFailure("connection " + std::to_string(index_) + ": " + what);
}

// Looks at every line, since one buffer may hold several replies, and one bad line refuses the
// whole buffer. "227 x (10,0,0,5,4,1)" gives 10 and is refused; a 227 without six numbers gives -1
// and passes.
bool FakeFtpConnection::AllowedToSend(std::string_view bytes) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string line(bytes.substr(start, end - start));
        if (line.rfind("227", 0) == 0) {
            int first = AnnouncedFirstOctet(line);
            if (first >= 0 && first != 127) {
                Fail("refused to announce a data address outside 127.0.0.0/8: " + line);
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

bool FakeFtpConnection::Send(std::string_view bytes) {
    if (!control_) return false;
    if (!AllowedToSend(bytes)) bytes = "502 Fake server refuses that address.\r\n";
    if (control_->Write(bytes)) return true;
    // A failed write ends the session: open() is false from here on.
    control_.reset();
    return false;
}

bool FakeFtpConnection::Reply(std::string_view text) {
    if (text.empty()) return open();
    if (text.back() == '\n') return Send(text);
    // Text and line end are joined first, so they go out in a single write.
    std::string line(text);
    line += "\r\n";
    return Send(line);
}

bool FakeFtpConnection::Pause(Millis duration) {
    // Running into the time-out is the wanted outcome; any other result means the pause was cut
    // short.
    return WaitForReadable(wake_fd_, -1, duration) == WaitResult::kTimeout;
}

// One read may bring several commands or part of one: after "USER a\r\nPA" this returns "USER a"
// and keeps "PA". Buffered lines are returned even once the stream is gone. The time-out applies
// to each wait, not to the line as a whole.
std::optional<std::string> FakeFtpConnection::ReadLine(Millis timeout) {
    for (;;) {
        std::size_t end = input_.find('\n');
        if (end != std::string::npos) {
            std::string line = input_.substr(0, end);
            input_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            log_.AddCommand(index_, line);
            return line;
        }
        if (!control_) return std::nullopt;
        // The stream is kept here, so after a nullopt open() tells an expired or interrupted wait
        // from a closed connection.
        if (control_->WaitReadable(timeout) != WaitResult::kReady) return std::nullopt;
        char buffer[4096];
        long n = control_->Read(buffer, sizeof buffer);
        if (n <= 0) {
            control_.reset();  // the client closed (or reset) the connection
            return std::nullopt;
        }
        input_.append(buffer, static_cast<std::size_t>(n));
    }
}

void FakeFtpConnection::Close() {
    if (control_) control_->Close();
    control_.reset();
}

void FakeFtpConnection::Reset() {
    if (control_) control_->Reset();
    control_.reset();
}

int FakeFtpConnection::ListenPassive() {
    EndPassive();
    active_port_ = 0;
    int port = 0;
    passive_fd_ = ListenOnLoopback(1, &port, family_);
    return passive_fd_ >= 0 ? port : 0;
}

void FakeFtpConnection::ConnectActive(int port) {
    // OpenData looks at the listener first, so one left over from PASV would win over this port.
    EndPassive();
    active_port_ = port;
}

void FakeFtpConnection::EndPassive() {
    CloseSocket(passive_fd_);
    passive_fd_ = -1;
}

bool FakeFtpConnection::OpenData(Millis timeout) {
    CloseData();
    if (passive_fd_ >= 0) {
        data_ = AcceptWithin(passive_fd_, wake_fd_, timeout);
        EndPassive();  // one data connection per PASV, as real servers do
    } else if (active_port_ != 0) {
        data_ = ConnectToLoopback(active_port_, wake_fd_, timeout, family_);
        active_port_ = 0;
    }
    if (data_ && data_layer_) data_ = data_layer_(std::move(data_));
    return data_ != nullptr;
}

bool FakeFtpConnection::SendData(std::string_view bytes) {
    return data_ && data_->Write(bytes);
}

std::string FakeFtpConnection::ReceiveData() {
    std::string received;
    char buffer[65536];
    // Ends on the client's close, a read error or an interrupted wait, and returns what has
    // arrived so far in each case.
    while (data_ && data_->WaitReadable(kForever) == WaitResult::kReady) {
        long n = data_->Read(buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

// Does nothing without a data stream, so OpenData and the destructor can call it unconditionally.
void FakeFtpConnection::CloseData(bool reset) {
    if (!data_) return;
    if (reset) {
        data_->Reset();
    } else {
        data_->Close();
    }
    data_.reset();
}

std::uint64_t FakeFtpConnection::TakeRestart() {
    return std::exchange(restart_, 0);
}

}  // namespace qnf::test
