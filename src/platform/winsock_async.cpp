// WSAAsyncSelect: one watcher thread polls the registered sockets and posts
// Winsock's notifications to their windows. Each event is posted once and
// armed again only by the call that Winsock names (recv for FD_READ, a send
// that would block for FD_WRITE, accept for FD_ACCEPT).
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/message_queue.h"
#include "platform/winsock_internal.h"

namespace ws {
namespace internal {
namespace {

constexpr long kAllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

std::atomic<std::uint64_t> g_generation{0};

struct Notification {
    QNFHWND hwnd;
    unsigned msg;
    SOCKET s;
    long lParam;
};

// What the watcher polls a registered socket for; 0 leaves it out, which
// matters because poll reports hang-ups and errors even unasked.
short Interest(const SocketState& st) {
    if (st.events == 0 || st.parked) return 0;
    switch (st.stage) {
        case Stage::kListening:
            return (st.armed & FD_ACCEPT) ? POLLIN : 0;
        case Stage::kConnecting:
            return POLLOUT;
        case Stage::kConnected: {
            short ev = 0;
            if (st.armed & (FD_READ | FD_CLOSE)) ev |= POLLIN;
            if (st.armed & FD_OOB) ev |= POLLPRI;
            if (st.armed & FD_WRITE) ev |= POLLOUT;
            return ev;
        }
        default:
            return 0;
    }
}

int SocketErrorOf(SOCKET s) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s, sys::kSolSocket, sys::kSoError, &err, &len) != 0) return errno;
    return err;
}

// Turns one poll result into notifications; runs under the table lock.
// `rearmedSincePoll`: a call re-armed the socket after the poll set was
// made, so what the poll saw may already be taken (a recv between the poll
// and this look): the socket is polled again instead of parked.
void Handle(SOCKET s, SocketState& st, short revents, bool rearmedSincePoll,
            std::vector<Notification>& out) {
    bool changed = false;
    auto post = [&](long event, int error) {
        out.push_back({st.hwnd, st.msg, s, WSAMAKESELECTREPLY(event, error)});
        changed = true;
    };
    switch (st.stage) {
        case Stage::kListening:
            if ((revents & POLLIN) && (st.armed & FD_ACCEPT)) {
                st.armed &= ~FD_ACCEPT;
                post(FD_ACCEPT, 0);
            }
            break;
        case Stage::kConnecting: {
            int err = st.pendingError;
            if (err == 0) err = FromErrno(SocketErrorOf(s));
            if (err == 0 && !(revents & POLLOUT)) break;
            // Reading SO_ERROR took the error from the kernel; keep it for the caller.
            st.pendingError = err;
            st.stage = err != 0 ? Stage::kClosed : Stage::kConnected;
            changed = true;
            if (st.armed & FD_CONNECT) {
                st.armed &= ~FD_CONNECT;
                post(FD_CONNECT, err);
            }
            break;
        }
        case Stage::kConnected:
            if ((revents & POLLPRI) && (st.armed & FD_OOB)) {
                st.armed &= ~FD_OOB;
                post(FD_OOB, 0);
            }
            if ((revents & (POLLIN | POLLHUP | POLLERR)) && (st.armed & (FD_READ | FD_CLOSE))) {
                char c;
                ssize_t n = ::recv(s, &c, 1, MSG_PEEK | MSG_DONTWAIT);
                int err = n < 0 ? errno : 0;
                if (n > 0) {
                    if (st.armed & FD_READ) {
                        st.armed &= ~FD_READ;
                        post(FD_READ, 0);
                    }
                } else if (err != EAGAIN && err != EWOULDBLOCK && err != EINTR) {
                    // End of data (or a reset): FD_CLOSE once everything is read.
                    if (st.events & FD_CLOSE) {
                        if (st.armed & FD_CLOSE) {
                            st.armed &= ~(FD_CLOSE | FD_READ);
                            st.stage = Stage::kClosed;
                            post(FD_CLOSE, FromErrno(err));
                        }
                    } else if (st.armed & FD_READ) {
                        st.armed &= ~FD_READ;
                        post(FD_READ, 0);
                    }
                }
            }
            if ((revents & POLLOUT) && (st.armed & FD_WRITE) && st.stage == Stage::kConnected) {
                st.armed &= ~FD_WRITE;
                post(FD_WRITE, 0);
            }
            break;
        default:
            break;
    }
    // Nothing to say now: leave the socket out until the caller re-arms it.
    if (!changed && !rearmedSincePoll) st.parked = true;
}

class Watcher {
  public:
    Watcher() {
        if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
        thread_ = std::thread([this] { Run(); });
        instance_.store(this, std::memory_order_release);
    }
    ~Watcher() {
        instance_.store(nullptr, std::memory_order_release);
        stop_.store(true, std::memory_order_release);
        Wake();
        thread_.join();
        if (wake_[0] >= 0) ::close(wake_[0]);
        if (wake_[1] >= 0) ::close(wake_[1]);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    void Wake() {
        char c = 1;
        if (wake_[1] >= 0) (void)!::write(wake_[1], &c, 1);
    }

    static Watcher* Instance() { return instance_.load(std::memory_order_acquire); }

  private:
    void Run() {
        std::vector<pollfd> fds;
        std::vector<std::uint64_t> generations;
        std::vector<std::uint64_t> rearms;
        std::vector<Notification> posts;
        SocketTable& table = Sockets();
        while (!stop_.load(std::memory_order_acquire)) {
            fds.assign(1, pollfd{wake_[0], POLLIN, 0});
            generations.assign(1, 0);
            rearms.assign(1, 0);
            {
                std::lock_guard<std::mutex> guard(table.lock);
                for (auto& [s, st] : table.sockets) {
                    short ev = Interest(st);
                    if (ev == 0) continue;
                    fds.push_back({s, ev, 0});
                    generations.push_back(st.generation);
                    rearms.push_back(st.rearms);
                }
            }
            int r = ::poll(fds.data(), fds.size(), -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[0].revents != 0) {
                char buf[64];
                while (::read(wake_[0], buf, sizeof buf) > 0) {
                }
            }
            posts.clear();
            {
                std::lock_guard<std::mutex> guard(table.lock);
                for (std::size_t i = 1; i < fds.size(); ++i) {
                    if (fds[i].revents == 0) continue;
                    auto it = table.sockets.find(fds[i].fd);
                    // Closed, or closed and its number reused, since the poll began.
                    if (it == table.sockets.end() || it->second.generation != generations[i] ||
                        it->second.events == 0)
                        continue;
                    Handle(fds[i].fd, it->second, fds[i].revents, it->second.rearms != rearms[i],
                           posts);
                }
            }
            // Posted outside the lock: the window layer has locks of its own.
            // Winsock may repeat a notification (a read that leaves bytes
            // behind arms FD_READ again); one still queued already says it.
            for (const Notification& n : posts)
                platform::PostUnlessQueued(n.hwnd, n.msg, static_cast<QNFWPARAM>(n.s),
                                           static_cast<QNFLPARAM>(n.lParam));
        }
    }

    static inline std::atomic<Watcher*> instance_{nullptr};
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void StartWatcher() {
    // Destroyed at exit, which stops and joins the thread.
    static Watcher watcher;
}

// Where a socket made elsewhere, or connected since, stands.
Stage Probe(SOCKET s, Stage known) {
    if (known == Stage::kListening || known == Stage::kConnected || known == Stage::kClosed)
        return known;
    int listening = 0;
    socklen_t len = sizeof listening;
    if (::getsockopt(s, sys::kSolSocket, sys::kSoAcceptConn, &listening, &len) == 0 && listening)
        return Stage::kListening;
    sockaddr_in peer{};
    len = sizeof peer;
    if (known != Stage::kConnecting &&
        ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &len) == 0)
        return Stage::kConnected;
    return known == Stage::kUnknown ? Stage::kFresh : known;
}

}  // namespace

void AsyncWake() {
    if (Watcher* w = Watcher::Instance()) w->Wake();
}

void AsyncRearm(SOCKET s, long events) {
    {
        SocketTable& table = Sockets();
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.sockets.find(s);
        if (it == table.sockets.end() || it->second.events == 0) return;
        it->second.armed |= events & it->second.events;
        it->second.parked = false;
        ++it->second.rearms;
    }
    AsyncWake();
}

void AsyncInherit(SOCKET listener, SOCKET accepted) {
    {
        SocketTable& table = Sockets();
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.sockets.find(listener);
        if (it == table.sockets.end() || it->second.events == 0) return;
        const SocketState from = it->second;
        SocketState& to = table.At(accepted);
        to.nonBlocking = true;
        to.hwnd = from.hwnd;
        to.msg = from.msg;
        to.events = from.events;
        to.armed = from.events & ~(FD_ACCEPT | FD_CONNECT);
        to.parked = false;
        to.generation = ++g_generation;
    }
    AsyncWake();
}

}  // namespace internal

using internal::Fail;

int WSAAsyncSelect(SOCKET s, QNFHWND hWnd, unsigned wMsg, long lEvent) {
    if (!internal::Started()) return SOCKET_ERROR;
    if (lEvent & ~internal::kAllEvents) return Fail(WSAEINVAL);
    bool nonBlocking;
    if (!internal::Prepare(s, &nonBlocking)) return SOCKET_ERROR;
    if (lEvent != 0 && QnfWinIsWindow(hWnd) == 0) return Fail(WSAEINVAL);
    if (lEvent != 0) internal::StartWatcher();
    internal::SocketTable& table = internal::Sockets();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        internal::SocketState& st = table.At(s);
        st.stage = internal::Probe(s, st.stage);
        st.nonBlocking = true;
        st.hwnd = lEvent != 0 ? hWnd : nullptr;
        st.msg = wMsg;
        st.events = lEvent;
        st.armed = lEvent;
        // FD_CONNECT belongs to a connect under way, or to the next one.
        if (st.stage != internal::Stage::kConnecting && st.stage != internal::Stage::kFresh)
            st.armed &= ~FD_CONNECT;
        st.parked = false;
        st.generation = ++internal::g_generation;
    }
    internal::AsyncWake();
    return 0;
}

}  // namespace ws
