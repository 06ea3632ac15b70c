// A scripted FTP server for tests, on 127.0.0.1 (or ::1) with a kernel-chosen port.
//
//   FakeFtpServer s;
//   s.Greet("220 ready");
//   s.Expect("USER bob", "331 pw");
//   s.On("RETR", Download{.chunks = {"abc", "def"}, .pause = Millis(50)});
//   ... let the client connect to s.port() ...
//   EXPECT_TRUE(s.WaitForDisconnect());
//   EXPECT_EQ(s.Commands(), (std::vector<std::string>{"USER bob", "PASS x", "QUIT"}));
//
// Each control connection runs its script (Greet, Send, Expect, ...), then answers every
// further command from the handler table until the client closes it: one-shot handlers set
// with Once() first, then On(), then the defaults of fake_ftp_actions.h, then 502. A
// connection without a script of its own is greeted with kDefaultGreeting. Write scripts
// before the client connects; On() and Once() may be called at any time.
//
// A script step that does not go as written (an Expect that sees another line, a PORT to
// anywhere but 127.0.0.1, ...) is recorded, not thrown: Failures() lists them, and those
// still recorded when the server is destroyed are reported to GoogleTest there. A test that
// provokes one on purpose takes it with TakeFailures().
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_ftp_actions.h"
#include "support/fake_ftp_connection.h"
#include "support/fake_ftp_log.h"
#include "support/test_sockets.h"

namespace qnf::test {

inline constexpr const char* kDefaultGreeting = "220 Fake FTP server ready.";
inline constexpr Millis kWaitTimeout{5000};

// What the server does on a command: a reply text (possibly several lines), a transfer, or
// any callable run on the connection's thread.
class Response {
  public:
    Response() = default;  // do nothing
    Response(std::string reply) : handler_(ReplyWith(std::move(reply))) {}
    Response(const char* reply) : Response(std::string(reply)) {}
    Response(Download download) : handler_(ToHandler(std::move(download))) {}
    Response(Upload upload) : handler_(ToHandler(std::move(upload))) {}
    Response(Passive passive) : handler_(ToHandler(std::move(passive))) {}
    template <typename F>
    requires std::invocable<F&, FakeFtpConnection&, const std::string&> Response(F handler)
        : handler_(std::move(handler)) {}

    const Handler& handler() const { return handler_; }

  private:
    Handler handler_;
};

using Step = std::function<void(FakeFtpConnection&)>;

class FakeFtpServer {
  public:
    explicit FakeFtpServer(Loopback family = Loopback::kIpv4);
    ~FakeFtpServer();
    FakeFtpServer(const FakeFtpServer&) = delete;
    FakeFtpServer& operator=(const FakeFtpServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1" or "::1": where to connect.
    const char* host() const { return LoopbackHost(family_); }

    // --- The script of the connection being written: the first, until NextConnection().
    FakeFtpServer& Greet(std::string text);  // one reply line (or lines)
    FakeFtpServer& Send(std::string bytes);  // exactly these bytes
    // Each part in its own write, with a pause between them.
    FakeFtpServer& SendSplit(std::vector<std::string> parts, Millis pause);
    // The next line must be `command`, or start with `command` and a blank ("PASS" matches
    // "PASS x"); then `response` runs either way.
    FakeFtpServer& Expect(std::string command, Response response = {});
    FakeFtpServer& Silence(Millis duration);  // neither reads nor sends meanwhile
    // Never answers again: records what arrives until the client closes or the test ends.
    FakeFtpServer& SilenceForever();
    FakeFtpServer& Close();  // orderly close of the control connection
    FakeFtpServer& Reset();  // abortive close: the client sees a reset
    FakeFtpServer& Do(Step step);
    FakeFtpServer& NextConnection();

    // --- Handlers for commands outside the scripts, on every connection (verb: "RETR").
    void On(const std::string& verb, Response response);
    // Used once, before On()'s handler; several queue up in order.
    void Once(const std::string& verb, Response response);

    // --- What happened.
    std::vector<std::string> Commands() const { return log_.Commands(); }
    std::vector<std::string> Commands(int connection) const { return log_.Commands(connection); }
    std::vector<std::string> Uploads() const { return log_.Uploads(); }
    std::vector<std::string> Failures() const { return log_.Failures(); }
    std::vector<std::string> TakeFailures() { return log_.TakeFailures(); }
    int Connections() const { return log_.connections(); }

    // Each returns whether the condition came true within the time-out.
    bool WaitForCommands(std::size_t count, Millis timeout = kWaitTimeout) const;
    bool WaitForConnections(int count, Millis timeout = kWaitTimeout) const;
    // Connection `connection` ended, closed by either side.
    bool WaitForDisconnect(int connection = 0, Millis timeout = kWaitTimeout) const;
    bool WaitForUploads(std::size_t count, Millis timeout = kWaitTimeout) const;

  private:
    void AcceptLoop();
    void RunConnection(FakeFtpConnection& connection, const std::vector<Step>& script);
    Handler HandlerFor(const std::string& verb);
    FakeFtpServer& AddStep(Step step);

    FakeFtpLog log_;
    Loopback family_;
    Waker waker_;
    int listen_fd_ = -1;
    int wake_fd_ = -1;
    int port_ = 0;

    std::mutex mutex_;  // guards the scripts and the handler tables
    std::vector<std::vector<Step>> scripts_{1};
    std::map<std::string, Handler> handlers_;
    std::map<std::string, std::vector<Handler>> once_;

    std::thread acceptor_;
    std::vector<std::thread> sessions_;  // touched by the acceptor only, until it is joined
};

}  // namespace qnf::test
