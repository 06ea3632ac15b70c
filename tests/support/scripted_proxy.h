// A network proxy for tests that plays a script on 127.0.0.1 (a kernel-chosen port): it reads
// what the client sends step by step and answers with fixed bytes, then records everything
// it got. One connection only.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "support/test_sockets.h"

namespace qnf::test {

// One step of the proxy: read until `until` has been received (a count of bytes, or up to
// and including a text), then send `reply`; an empty `reply` with `close` ends the
// connection there.
struct ProxyStep {
    std::size_t count = 0;
    std::string until;
    std::string reply;
    bool close = false;
};

class ScriptedProxy {
  public:
    explicit ScriptedProxy(std::vector<ProxyStep> steps);
    ~ScriptedProxy();
    ScriptedProxy(const ScriptedProxy&) = delete;
    ScriptedProxy& operator=(const ScriptedProxy&) = delete;

    unsigned port() const { return static_cast<unsigned>(port_); }
    // Everything the client sent, once the proxy is done.
    std::string received();

  private:
    bool ReadUntil(int fd, const ProxyStep& step, std::size_t from);
    void Run();

    std::vector<ProxyStep> steps_;
    Waker stop_;
    int listener_ = -1;
    int port_ = 0;
    std::string received_;
    std::thread thread_;
};

}  // namespace qnf::test
