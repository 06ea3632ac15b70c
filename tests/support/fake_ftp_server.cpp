#include "support/fake_ftp_server.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/test_sockets.h"

namespace qnf::test {
namespace {

// "RETR" matches "RETR a" but not "RETRX". Case matters here, unlike in the handler lookup.
bool Matches(const std::string& line, const std::string& command) {
    return line == command || line.rfind(command + " ", 0) == 0;
}

bool Stopping(int wake_fd) {
    return WaitForReadable(wake_fd, -1, Millis(0)) != WaitResult::kTimeout;
}

}  // namespace

FakeFtpServer::FakeFtpServer(Loopback family) : family_(family), handlers_(DefaultHandlers()) {
    wake_fd_ = waker_.fd();
    listen_fd_ = ListenOnLoopback(16, &port_, family);
    if (wake_fd_ < 0 || listen_fd_ < 0) throw std::runtime_error("fake FTP server: no socket");
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

FakeFtpServer::~FakeFtpServer() {
    waker_.Wake();  // every wait of every thread ends now
    acceptor_.join();
    for (std::thread& session : sessions_) session.join();
    CloseSocket(listen_fd_);
    for (const std::string& failure : log_.TakeFailures()) ADD_FAILURE() << failure;
}

void FakeFtpServer::AcceptLoop() {
    for (;;) {
        std::unique_ptr<SocketStream> control = AcceptWithin(listen_fd_, wake_fd_, kForever);
        if (!control) {
            if (Stopping(wake_fd_)) return;
            continue;
        }
        int index = log_.connections();
        std::vector<Step> script;
        {
            std::lock_guard lock(mutex_);
            if (static_cast<std::size_t>(index) < scripts_.size()) script = scripts_[index];
        }
        if (script.empty())
            script.push_back([](FakeFtpConnection& c) { c.Reply(kDefaultGreeting); });
        log_.ConnectionStarted();
        sessions_.emplace_back([this, index, script = std::move(script),
                                control = std::move(control)]() mutable {
            {
                FakeFtpConnection connection(index, std::move(control), log_, wake_fd_, family_);
                RunConnection(connection, script);
            }
            log_.ConnectionEnded(index);
        });
    }
}

void FakeFtpServer::RunConnection(FakeFtpConnection& connection, const std::vector<Step>& script) {
    for (const Step& step : script) {
        // Tested before each step, so a step that closes the connection drops the rest of the
        // script.
        if (!connection.open() || Stopping(wake_fd_)) return;
        step(connection);
    }
    while (connection.open() && !Stopping(wake_fd_)) {
        std::optional<std::string> line = connection.ReadLine();
        if (!line) return;
        // An empty handler (On(verb, {})) leaves the command unanswered.
        if (Handler handler = HandlerFor(VerbOf(*line))) handler(connection, *line);
    }
}

// One-time handlers go first, in the order they were added: after two Once calls for RETR, the
// third RETR uses the table. The handler is returned by value, so it runs without the lock and On
// may replace the entry meanwhile.
Handler FakeFtpServer::HandlerFor(const std::string& verb) {
    std::lock_guard lock(mutex_);
    if (auto once = once_.find(verb); once != once_.end() && !once->second.empty()) {
        Handler handler = std::move(once->second.front());
        once->second.erase(once->second.begin());
        return handler;
    }
    if (auto found = handlers_.find(verb); found != handlers_.end()) return found->second;
    return UnknownCommand;
}

// Extends the last script, the one begun by the latest NextConnection.
FakeFtpServer& FakeFtpServer::AddStep(Step step) {
    std::lock_guard lock(mutex_);
    scripts_.back().push_back(std::move(step));
    return *this;
}

FakeFtpServer& FakeFtpServer::Greet(std::string text) {
    return AddStep([text = std::move(text)](FakeFtpConnection& c) { c.Reply(text); });
}

FakeFtpServer& FakeFtpServer::Send(std::string bytes) {
    return AddStep([bytes = std::move(bytes)](FakeFtpConnection& c) { c.Send(bytes); });
}

FakeFtpServer& FakeFtpServer::SendSplit(std::vector<std::string> parts, Millis pause) {
    return AddStep([parts = std::move(parts), pause](FakeFtpConnection& c) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Pauses only between parts, so three parts make two pauses.
            if (i > 0 && !c.Pause(pause)) return;
            if (!c.Send(parts[i])) return;
        }
    });
}

FakeFtpServer& FakeFtpServer::Expect(std::string command, Response response) {
    return AddStep(
        [command = std::move(command), handler = response.handler()](FakeFtpConnection& c) {
            std::optional<std::string> line = c.ReadLine();
            if (!line) {
                c.Fail("expected '" + command + "' but " +
                       (c.open() ? "the test ended first" : "the client closed the connection"));
                return;
            }
            // A mismatch is recorded, but the response still goes out and the script continues.
            if (!Matches(*line, command)) c.Fail("expected '" + command + "', got '" + *line + "'");
            if (handler) handler(c, *line);
        });
}

// Reads nothing, so commands that arrive meanwhile wait for the next step.
FakeFtpServer& FakeFtpServer::Silence(Millis duration) {
    return AddStep([duration](FakeFtpConnection& c) { c.Pause(duration); });
}

// Reads and logs commands without answering them, which also lets it notice when the client
// closes.
FakeFtpServer& FakeFtpServer::SilenceForever() {
    return AddStep([](FakeFtpConnection& c) {
        while (c.ReadLine()) {
        }
    });
}

FakeFtpServer& FakeFtpServer::Close() {
    return AddStep([](FakeFtpConnection& c) { c.Close(); });
}

FakeFtpServer& FakeFtpServer::Reset() {
    return AddStep([](FakeFtpConnection& c) { c.Reset(); });
}

FakeFtpServer& FakeFtpServer::Do(Step step) {
    return AddStep(std::move(step));
}

FakeFtpServer& FakeFtpServer::NextConnection() {
    std::lock_guard lock(mutex_);
    scripts_.emplace_back();
    return *this;
}

void FakeFtpServer::On(const std::string& verb, Response response) {
    std::lock_guard lock(mutex_);
    // Takes effect from the next command, in running sessions too. VerbOf makes the key upper
    // case, so On("retr", ...) works as well.
    handlers_[VerbOf(verb)] = response.handler();
}

void FakeFtpServer::Once(const std::string& verb, Response response) {
    std::lock_guard lock(mutex_);
    once_[VerbOf(verb)].push_back(response.handler());
}

bool FakeFtpServer::WaitForCommands(std::size_t count, Millis timeout) const {
    return log_.WaitForCommands(count, timeout);
}

bool FakeFtpServer::WaitForConnections(int count, Millis timeout) const {
    return log_.WaitForConnections(count, timeout);
}

// Becomes true only after the session thread has finished its script and destroyed its connection.
bool FakeFtpServer::WaitForDisconnect(int connection, Millis timeout) const {
    return log_.WaitForEnd(connection, timeout);
}

bool FakeFtpServer::WaitForUploads(std::size_t count, Millis timeout) const {
    return log_.WaitForUploads(count, timeout);
}

}  // namespace qnf::test
