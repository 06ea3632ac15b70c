// A long link on loopback, for benches: listens on a second loopback address on the
// server's control port and its passive ports, forwards every connection to the same port
// on the server's address, and holds each chunk for a set one-way delay in both
// directions. Each direction of a connection keeps at most WINDOW bytes in flight, as a TCP
// window would, and may be capped to RATE bytes a second.
//
//   delay_relay --listen 127.0.0.2 --server 127.0.0.1 --ports 2100,2101-2299
//               --delay-ms 10 [--window BYTES] [--rate BYTES] [--seconds N]
//
// PASV replies naming the server's address are rewritten to name the relay's, so that data
// connections come through it too. Stops after --seconds (default 600) or on SIGINT/SIGTERM.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;

struct Settings {
    std::string listen = "127.0.0.2";
    std::string server = "127.0.0.1";
    std::vector<int> ports;
    std::chrono::microseconds delay{10000};
    std::size_t window = 1 << 20;
    double rate = 0;  // bytes a second per direction; 0: no cap
    int seconds = 600;
    int controlPort = 0;  // the first port: its server-to-client bytes carry PASV replies
};

struct Chunk {
    Clock::time_point due;
    std::string bytes;
};

// One direction of a relayed connection.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    std::size_t queued = 0;
    Clock::time_point lineFree = Clock::now();  // when the capped line is free again
    bool fromClosed = false;
    bool rewritePasv = false;
    std::string pending;  // a control line not yet complete (for the rewrite)
};

struct Pair {
    Direction up;    // client to server
    Direction down;  // server to client
    bool dead = false;
};

int Listen(const std::string& address, int port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 64) != 0) {
        std::fprintf(stderr, "delay_relay: cannot listen on %s:%d: %s\n", address.c_str(), port,
                     std::strerror(errno));
        std::exit(1);
    }
    return s;
}

int ConnectTo(const std::string& address, int port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    ::fcntl(s, F_SETFL, O_NONBLOCK);
    return s;
}

void NoDelay(int s) {
    int on = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// "h1,h2,h3,h4" of an IPv4 address, as a PASV reply writes it.
std::string PasvForm(const std::string& address) {
    std::string form = address;
    std::replace(form.begin(), form.end(), '.', ',');
    return "(" + form + ",";
}

// Whole lines of the server's control bytes, with the server's address in a 227 reply
// replaced by the relay's; an incomplete line waits for the rest.
std::string Rewrite(Direction& d, const std::string& bytes, const Settings& settings) {
    d.pending += bytes;
    std::string out;
    std::size_t end;
    while ((end = d.pending.find('\n')) != std::string::npos) {
        std::string line = d.pending.substr(0, end + 1);
        d.pending.erase(0, end + 1);
        if (line.rfind("227", 0) == 0) {
            std::string from = PasvForm(settings.server), to = PasvForm(settings.listen);
            if (std::size_t at = line.find(from); at != std::string::npos)
                line.replace(at, from.size(), to);
        }
        out += line;
    }
    return out;
}

void Read(Direction& d, const Settings& settings) {
    if (d.fromClosed || d.queued >= settings.window) return;
    char buffer[65536];
    std::size_t room = std::min(sizeof buffer, settings.window - d.queued);
    ssize_t n = ::recv(d.from, buffer, room, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        d.fromClosed = true;
        d.queue.push_back({Clock::now() + settings.delay, std::string()});  // the close, delayed
        return;
    }
    if (n < 0) return;
    std::string bytes(buffer, static_cast<std::size_t>(n));
    if (d.rewritePasv) bytes = Rewrite(d, bytes, settings);
    Clock::time_point now = Clock::now();
    Clock::time_point sent = now;
    if (settings.rate > 0) {
        auto takes = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(n) / settings.rate));
        d.lineFree = std::max(d.lineFree, now) + takes;
        sent = d.lineFree;
    }
    d.queued += bytes.size();
    d.queue.push_back({sent + settings.delay, std::move(bytes)});
}

// Sends what is due; false once the direction has ended (its close passed on).
bool Write(Direction& d) {
    Clock::time_point now = Clock::now();
    while (!d.queue.empty() && d.queue.front().due <= now) {
        Chunk& c = d.queue.front();
        if (c.bytes.empty()) {
            ::shutdown(d.to, SHUT_WR);
            d.queue.pop_front();
            return false;
        }
        ssize_t n = ::send(d.to, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        d.queued -= static_cast<std::size_t>(n);
        c.bytes.erase(0, static_cast<std::size_t>(n));
        if (!c.bytes.empty()) return true;
        d.queue.pop_front();
    }
    return true;
}

Settings Parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i], value = argv[i + 1];
        if (name == "--listen") {
            s.listen = value;
        } else if (name == "--server") {
            s.server = value;
        } else if (name == "--delay-ms") {
            s.delay = std::chrono::microseconds(static_cast<long>(std::atof(value.c_str()) * 1000));
        } else if (name == "--window") {
            s.window = static_cast<std::size_t>(std::atoll(value.c_str()));
        } else if (name == "--rate") {
            s.rate = std::atof(value.c_str());
        } else if (name == "--seconds") {
            s.seconds = std::atoi(value.c_str());
        } else if (name == "--ports") {
            std::size_t at = 0;
            while (at < value.size()) {
                std::size_t comma = value.find(',', at);
                std::string part =
                    value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                std::size_t dash = part.find('-');
                int low = std::atoi(part.c_str());
                int high = dash == std::string::npos ? low : std::atoi(part.c_str() + dash + 1);
                for (int p = low; p <= high; ++p) s.ports.push_back(p);
                if (comma == std::string::npos) break;
                at = comma + 1;
            }
        } else {
            std::fprintf(stderr, "delay_relay: unknown option %s\n", name.c_str());
            std::exit(2);
        }
    }
    if (s.ports.empty()) {
        std::fprintf(stderr,
                     "usage: delay_relay --listen 127.0.0.2 --server 127.0.0.1 --ports "
                     "CONTROL,LOW-HIGH --delay-ms MS [--window BYTES] [--rate BYTES] "
                     "[--seconds N]\n");
        std::exit(2);
    }
    s.controlPort = s.ports.front();
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings = Parse(argc, argv);
    signal(SIGINT, [](int) { g_stop = 1; });
    signal(SIGTERM, [](int) { g_stop = 1; });
    std::vector<std::pair<int, int>> listeners;  // socket, port
    for (int port : settings.ports) listeners.push_back({Listen(settings.listen, port), port});
    std::vector<std::unique_ptr<Pair>> pairs;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(settings.seconds);
    std::printf("relaying %s -> %s, %zu ports, %.1f ms each way\n", settings.listen.c_str(),
                settings.server.c_str(), settings.ports.size(),
                static_cast<double>(settings.delay.count()) / 1000);
    std::fflush(stdout);

    while (!g_stop && Clock::now() < end) {
        std::vector<pollfd> fds;
        for (auto [s, port] : listeners) fds.push_back({s, POLLIN, 0});
        Clock::time_point next = Clock::now() + std::chrono::milliseconds(100);
        for (auto& p : pairs) {
            for (Direction* d : {&p->up, &p->down}) {
                short want = 0;
                if (!d->fromClosed && d->queued < settings.window) want |= POLLIN;
                fds.push_back({d->from, want, 0});
                if (!d->queue.empty()) next = std::min(next, d->queue.front().due);
            }
        }
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(0, wait)));

        std::size_t i = 0;
        for (auto [s, port] : listeners) {
            if (fds[i++].revents & POLLIN) {
                int client = ::accept4(s, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (client < 0) continue;
                int server = ConnectTo(settings.server, port);
                if (server < 0) {
                    ::close(client);
                    continue;
                }
                NoDelay(client);
                NoDelay(server);
                auto pair = std::make_unique<Pair>();
                pair->up.from = pair->down.to = client;
                pair->up.to = pair->down.from = server;
                pair->down.rewritePasv = port == settings.controlPort;
                pairs.push_back(std::move(pair));
            }
        }
        for (std::size_t k = 0; k < pairs.size() && i < fds.size(); ++k) {
            Pair& p = *pairs[k];
            if (fds[i++].revents & (POLLIN | POLLHUP | POLLERR)) Read(p.up, settings);
            if (fds[i++].revents & (POLLIN | POLLHUP | POLLERR)) Read(p.down, settings);
        }
        for (auto& p : pairs) {
            bool upOpen = Write(p->up);
            bool downOpen = Write(p->down);
            bool upDone = !upOpen || (p->up.fromClosed && p->up.queue.empty());
            bool downDone = !downOpen || (p->down.fromClosed && p->down.queue.empty());
            if (upDone && downDone) p->dead = true;
        }
        for (auto& p : pairs) {
            if (!p->dead) continue;
            ::close(p->up.from);
            ::close(p->up.to);
        }
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](auto& p) { return p->dead; }),
                    pairs.end());
    }
    for (auto& p : pairs) {
        ::close(p->up.from);
        ::close(p->up.to);
    }
    for (auto [s, port] : listeners) ::close(s);
    return 0;
}
