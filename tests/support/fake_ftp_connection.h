// One control connection of the fake FTP server and its data connection, as seen by script
// steps and command handlers (which run on the connection's own thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_ftp_log.h"
#include "support/fake_ftp_stream.h"

namespace qnf::test {

inline constexpr Millis kForever{-1};
// How long the server waits for a data connection before it answers 425.
inline constexpr Millis kDataConnectTimeout{5000};

class FakeFtpConnection {
  public:
    FakeFtpConnection(int index, std::unique_ptr<Stream> control, FakeFtpLog& log, int wake_fd,
                      Loopback family = Loopback::kIpv4);
    ~FakeFtpConnection();
    FakeFtpConnection(const FakeFtpConnection&) = delete;
    FakeFtpConnection& operator=(const FakeFtpConnection&) = delete;

    int index() const { return index_; }
    // The loopback address of the server, and of every data connection it makes or takes.
    Loopback family() const { return family_; }
    // False once the connection was closed by either side or the test is ending.
    bool open() const { return control_ != nullptr; }
    FakeFtpLog& log() { return log_; }
    void Fail(const std::string& what);

    // --- Control connection ---
    // Raw bytes, as they are. A 227 reply naming an address outside 127.0.0.0/8 is refused
    // (recorded as a failure, 502 sent instead): no test may steer a client off loopback.
    bool Send(std::string_view bytes);
    // One reply: adds CRLF unless the text already ends with LF. Empty text sends nothing.
    bool Reply(std::string_view text);
    // Sleeps, ending early only when the test ends. Returns false if it did.
    bool Pause(Millis duration);
    // The next command line without its line end, recorded in the log; nullopt when the
    // client closed, the time-out passed or the test is ending.
    std::optional<std::string> ReadLine(Millis timeout = kForever);
    // Both end the connection; the session stops after the current step.
    void Close();
    void Reset();
    // The control stream, for a step that wraps it (TLS after AUTH).
    std::unique_ptr<Stream>& control_stream() { return control_; }

    // --- Data connection ---
    // Listens on the loopback address for the next data connection; returns the port, 0 on
    // failure.
    int ListenPassive();
    // The next data connection goes out to the loopback address's `port`.
    void ConnectActive(int port);
    // Accepts or makes the data connection prepared above.
    bool OpenData(Millis timeout = kDataConnectTimeout);
    bool SendData(std::string_view bytes);
    // Everything until the client closes the data connection.
    std::string ReceiveData();
    void CloseData(bool reset = false);
    void set_restart(std::uint64_t offset) { restart_ = offset; }
    // The REST offset, cleared by taking it (a transfer uses it once).
    std::uint64_t TakeRestart();
    std::unique_ptr<Stream>& data_stream() { return data_; }
    // Applied to every data connection opened from now on (TLS after PROT P); a layer that
    // returns null fails the data connection.
    using DataLayer = std::function<std::unique_ptr<Stream>(std::unique_ptr<Stream>)>;
    void set_data_layer(DataLayer layer) { data_layer_ = std::move(layer); }

  private:
    bool AllowedToSend(std::string_view bytes);
    void EndPassive();

    int index_;
    std::unique_ptr<Stream> control_;
    FakeFtpLog& log_;
    int wake_fd_;
    Loopback family_;
    std::string input_;  // received, not yet returned by ReadLine
    int passive_fd_ = -1;
    int active_port_ = 0;
    std::unique_ptr<Stream> data_;
    std::uint64_t restart_ = 0;
    DataLayer data_layer_;
};

// The verb of a command line, upper-cased ("retr x" -> "RETR").
std::string VerbOf(std::string_view line);

}  // namespace qnf::test
