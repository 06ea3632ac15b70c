#include "support/scripted_proxy.h"

#include "support/socket_headers.h"
#include "support/test_sockets.h"

namespace qnf::test {

ScriptedProxy::ScriptedProxy(std::vector<ProxyStep> steps) : steps_(std::move(steps)) {
    listener_ = NewTcpSocket(AF_INET);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 4);
    socklen_t length = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
}

ScriptedProxy::~ScriptedProxy() {
    stop_.Wake();
    if (thread_.joinable()) thread_.join();
    CloseSocket(listener_);
}

std::string ScriptedProxy::received() {
    if (thread_.joinable()) thread_.join();
    return received_;
}

bool ScriptedProxy::ReadUntil(int fd, const ProxyStep& step, std::size_t from) {
    for (;;) {
        std::size_t have = received_.size() - from;
        if (step.until.empty() ? have >= step.count
                               : received_.find(step.until, from) != std::string::npos)
            return true;
        SocketPoll p{fd, kPollIn};
        if (PollSockets(&p, 1, 5000) != 1) return false;
        char buffer[1024];
        long n = ReceiveSome(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        received_.append(buffer, static_cast<std::size_t>(n));
    }
}

void ScriptedProxy::Run() {
    // Waits for the client or for the end of the test, whichever comes first.
    SocketPoll waits[2] = {{listener_, kPollIn}, {stop_.fd(), kPollIn}};
    if (PollSockets(waits, 2, -1) <= 0 || waits[1].revents != 0) return;
    int fd = AcceptSocket(listener_);
    if (fd < 0) return;
    std::size_t from = 0;
    for (const ProxyStep& step : steps_) {
        if (!ReadUntil(fd, step, from)) break;
        from = received_.size();
        if (!step.reply.empty()) SendSome(fd, step.reply.data(), step.reply.size());
        if (step.close) break;
    }
    CloseSocket(fd);
}

}  // namespace qnf::test
