#include "support/scripted_proxy.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qnf::test {

ScriptedProxy::ScriptedProxy(std::vector<ProxyStep> steps) : steps_(std::move(steps)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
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
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listener_);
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
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return false;
        char buffer[1024];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        received_.append(buffer, static_cast<std::size_t>(n));
    }
}

void ScriptedProxy::Run() {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    std::size_t from = 0;
    for (const ProxyStep& step : steps_) {
        if (!ReadUntil(fd, step, from)) break;
        from = received_.size();
        if (!step.reply.empty()) send(fd, step.reply.data(), step.reply.size(), MSG_NOSIGNAL);
        if (step.close) break;
    }
    close(fd);
}

}  // namespace qnf::test
