/*
 * Makes one chosen socket or file call fail on demand. Install swaps entries in the platform's
 * socket and file tables for the wrappers here; each wrapper asks Strike whether its call is the
 * one to fail, and otherwise passes it to the real function. Arm sets the fault, the count and the
 * thread in one shared, locked State, which Fired and FiredAt read afterwards. The wrappers also
 * track which sockets are non-blocking, ready or reset, so that a fault strikes only where a real
 * system could report it. Install must run before the code under test looks up its calls.
 */
#include "support/fault_injection.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/module.h"
#include "platform/winsock.h"

namespace qnf::test {
namespace {

namespace files = platform::files;

// The calls a fault can strike. ioctlsocket and closesocket are replaced too, but only to keep the
// socket sets current, so they have no entry.
enum class Call {
    kSend,
    kRecv,
    kSelect,
    kConnect,
    kAccept,
    kOpen,
    kRead,
    kWrite,
    kSeek,
    kTruncate,
    kStat,
    kClose,
};

// Decides which calls are counted at all: with kShort armed for the 2nd call, the sequence recv,
// connect, send strikes send, because connect cannot be short.
bool AppliesTo(Fault fault, Call call) {
    auto any = [call](std::initializer_list<Call> calls) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    };
    switch (fault) {
        case Fault::kInterrupted:
            return call != Call::kClose;
        case Fault::kWouldBlock:
            return any({Call::kSend, Call::kRecv, Call::kAccept});
        case Fault::kShort:
            return any({Call::kSend, Call::kRecv, Call::kRead, Call::kWrite});
        case Fault::kReset:
            return any({Call::kSend, Call::kRecv});
        case Fault::kNoSpace:
            // close is included because a full disk may be reported only there.
            return any({Call::kOpen, Call::kWrite, Call::kClose});
    }
    // Reached only by a value outside the enumeration.
    return false;
}

// One instance serves all threads, and each access takes the lock. The socket sets live on across
// Arm calls; the fields from armed onwards describe the current or last fault.
struct State {
    std::mutex lock;
    // Sockets switched with FIONBIO and not yet closed; one missing here is taken as blocking.
    std::set<ws::SOCKET> nonBlocking;
    std::set<ws::SOCKET> ready;  // select saw it ready, and it has not been used since
    std::set<ws::SOCKET> reset;  // a reset connection stays reset
    bool armed = false;
    bool fired = false;
    Fault fault = Fault::kInterrupted;
    // Counted from 1: 1 strikes the first call that qualifies.
    long nth = 0;
    long seen = 0;
    // The thread that armed the fault; calls from others are neither counted nor struck, apart
    // from those on a reset socket.
    std::thread::id thread;
    std::string firedAt;
};

State& Shared() {
    static State state;
    return state;
}

// Whether this call is the one to fail; counts it when the armed fault applies to it. A
// socket that would block is one in non-blocking mode: a blocking socket never reports it.
bool Strike(Call call, const char* name, Fault* fault, ws::SOCKET socket = ws::INVALID_SOCKET) {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    // Readiness is used up by this call whether or not it is struck, armed or not.
    bool wasReady = s.ready.erase(socket) > 0;
    // Checked before the armed state and the thread: after a reset, every further call on the
    // socket that comes through here fails until it is closed, without using up a newly armed
    // fault.
    if (s.reset.count(socket) != 0) {
        *fault = Fault::kReset;
        return true;
    }
    if (!s.armed || std::this_thread::get_id() != s.thread || !AppliesTo(s.fault, call))
        return false;
    // A call on a socket that select found ready neither blocks nor would block. Only a
    // blocking call is interrupted, and only a non-blocking one would block.
    if (socket != ws::INVALID_SOCKET) {
        bool nonBlocking = s.nonBlocking.count(socket) != 0;
        // Returning before the count leaves such calls out of it. With kWouldBlock and nth 1, a
        // recv right after select reported data passes; the next recv on that non-blocking socket,
        // with no select between, is struck.
        if (s.fault == Fault::kWouldBlock && (wasReady || !nonBlocking)) return false;
        if (s.fault == Fault::kInterrupted && (wasReady || nonBlocking)) return false;
    }
    // With nth 3, calls one and two only raise seen and the third strikes.
    if (++s.seen != s.nth) return false;
    // One strike per Arm: a retry of the failed call goes through.
    s.armed = false;
    s.fired = true;
    s.firedAt = name;
    *fault = s.fault;
    // kReset applies only to send and recv, so there is a real socket to remember.
    if (s.fault == Fault::kReset) s.reset.insert(socket);
    return true;
}

template <typename N>
N HalfOf(N size) {
    // Half, rounded down, but at least 1: 7 gives 3 and 1 stays 1. A result of 0 from a read would
    // look like end of stream.
    return std::max<N>(1, size / 2);
}

// ---- Sockets ----------------------------------------------------------------

int SocketError(Fault fault) {
    // Send and Recv handle kShort before asking, and kNoSpace does not apply to socket calls, so
    // the default serves kInterrupted.
    switch (fault) {
        case Fault::kWouldBlock:
            return ws::WSAEWOULDBLOCK;
        case Fault::kReset:
            return ws::WSAECONNRESET;
        default:
            return ws::WSAEINTR;
    }
}

// Fails as the real call would, with a last error and SOCKET_ERROR, but without making it; after
// an interruption the caller can retry with nothing lost.
int SocketFailure(Fault fault) {
    ws::WSASetLastError(SocketError(fault));
    return ws::SOCKET_ERROR;
}

// Takes the lock itself, so it must not be called while the lock is held: the mutex is not
// recursive.
void NoteReady(ws::SOCKET socket) {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.ready.insert(socket);
}

int Send(ws::SOCKET s, const char* buf, int len, int flags) {
    Fault fault;
    if (!Strike(Call::kSend, "send", &fault, s)) return ws::send(s, buf, len, flags);
    // Half really is sent and the true count returned: of 10 bytes at most 5 go, and the caller
    // must send the rest.
    if (fault == Fault::kShort) return ws::send(s, buf, HalfOf(len), flags);
    return SocketFailure(fault);
}

int Recv(ws::SOCKET s, char* buf, int len, int flags) {
    Fault fault;
    if (!Strike(Call::kRecv, "recv", &fault, s)) {
        int n = ws::recv(s, buf, len, flags);
        // The next recv therefore cannot block and is spared both kInterrupted and kWouldBlock.
        if (n > 0 && (flags & ws::MSG_PEEK) != 0) NoteReady(s);  // the bytes are still there
        return n;
    }
    if (fault == Fault::kShort) return ws::recv(s, buf, HalfOf(len), flags);
    return SocketFailure(fault);
}

void NoteReady(const ws::fd_set* set) {
    // select accepts null for a set the caller does not watch.
    if (set == nullptr) return;
    for (unsigned i = 0; i < set->fd_count; ++i) NoteReady(set->fd_array[i]);
}

int Select(int nfds, ws::fd_set* r, ws::fd_set* w, ws::fd_set* e, const timeval* timeout) {
    Fault fault;
    // No socket is passed, so readiness and blocking mode play no part. A struck select leaves the
    // caller's sets as they were.
    if (Strike(Call::kSelect, "select", &fault)) return SocketFailure(fault);
    int result = ws::select(nfds, r, w, e, timeout);
    // select has cut the sets down to the sockets that are ready. On time-out or error there is
    // nothing to note.
    if (result > 0) {
        NoteReady(r);
        NoteReady(w);
    }
    return result;
}

int Connect(ws::SOCKET s, const sockaddr* name, int namelen) {
    Fault fault;
    if (!Strike(Call::kConnect, "connect", &fault, s)) return ws::connect(s, name, namelen);
    return SocketFailure(fault);
}

ws::SOCKET Accept(ws::SOCKET s, sockaddr* addr, int* addrlen) {
    Fault fault;
    if (!Strike(Call::kAccept, "accept", &fault, s)) return ws::accept(s, addr, addrlen);
    // Called for the last error alone, since accept reports failure as INVALID_SOCKET. A waiting
    // connection stays queued for the next accept.
    SocketFailure(fault);
    return ws::INVALID_SOCKET;
}

int IoctlSocket(ws::SOCKET s, long cmd, unsigned long* argp) {
    int result = ws::ioctlsocket(s, cmd, argp);
    // The mode is recorded only once the real call has accepted it; other commands change nothing
    // here.
    if (result == 0 && cmd == ws::FIONBIO && argp != nullptr) {
        State& state = Shared();
        std::lock_guard<std::mutex> guard(state.lock);
        if (*argp != 0)
            state.nonBlocking.insert(s);
        else
            state.nonBlocking.erase(s);
    }
    return result;
}

int CloseSocket(ws::SOCKET s) {
    {
        // Forgotten before the real close: once closed, the number can be given to a new socket on
        // another thread, whose entries would then be erased.
        State& state = Shared();
        std::lock_guard<std::mutex> guard(state.lock);
        state.nonBlocking.erase(s);
        state.ready.erase(s);
        state.reset.erase(s);
    }
    return ws::closesocket(s);
}

// ---- Local files ------------------------------------------------------------

// The operating system's own calls, from the built-in table.
template <typename Fn>
Fn Real(const char* name) {
    // Looking names up in the built-in table, not the overriding one, keeps a wrapper from calling
    // itself.
    static const platform::Module builtIn = files::FileModule();
    return reinterpret_cast<Fn>(platform::GetProcAddress(&builtIn, name));
}

// The -1 also serves the wrappers that return off_t or ssize_t.
int FileFailure(int error) {
    errno = error;
    return -1;
}

// Read and Write deal with kShort themselves, so what remains besides kNoSpace is EINTR.
int FileError(Fault fault) {
    return fault == Fault::kNoSpace ? ENOSPC : EINTR;
}

int Open(const char* path, int flags, mode_t mode) {
    Fault fault;
    if (!Strike(Call::kOpen, "open", &fault))
        return Real<files::open_fn>("open")(path, flags, mode);
    // The real open was not called, so a struck one neither creates nor truncates the file.
    return FileFailure(FileError(fault));
}

off_t Seek(int fd, off_t offset, int whence) {
    Fault fault;
    if (!Strike(Call::kSeek, "lseek", &fault))
        return Real<files::lseek_fn>("lseek")(fd, offset, whence);
    return FileFailure(FileError(fault));
}

int Truncate(int fd, off_t length) {
    Fault fault;
    if (!Strike(Call::kTruncate, "ftruncate", &fault))
        return Real<files::ftruncate_fn>("ftruncate")(fd, length);
    return FileFailure(FileError(fault));
}

int Stat(int fd, struct stat* status) {
    Fault fault;
    if (!Strike(Call::kStat, "fstat", &fault)) return Real<files::fstat_fn>("fstat")(fd, status);
    return FileFailure(FileError(fault));
}

ssize_t Read(int fd, void* data, std::size_t size) {
    Fault fault;
    auto read = Real<files::read_fn>("read");
    if (!Strike(Call::kRead, "read", &fault)) return read(fd, data, size);
    // The file position moves only past what was read: asked for 4096 bytes, this reads at most
    // 2048 and the next read continues there.
    if (fault == Fault::kShort) return read(fd, data, HalfOf(size));
    return FileFailure(FileError(fault));
}

ssize_t Write(int fd, const void* data, std::size_t size) {
    Fault fault;
    auto write = Real<files::write_fn>("write");
    if (!Strike(Call::kWrite, "write", &fault)) return write(fd, data, size);
    if (fault == Fault::kShort) return write(fd, data, HalfOf(size));
    // Nothing was written: a struck kNoSpace gives -1 with ENOSPC, never a partial count.
    return FileFailure(FileError(fault));
}

// The descriptor is gone either way, as with a real close that reports a late write error.
int Close(int fd) {
    Fault fault;
    // The real close comes first, so a struck close leaks no descriptor. Only kNoSpace can strike
    // here, and its ENOSPC replaces the real result.
    int result = Real<files::close_fn>("close")(fd);
    if (!Strike(Call::kClose, "close", &fault)) return result;
    return FileFailure(FileError(fault));
}

// ---- The tables ---------------------------------------------------------------

template <typename F>
void* Proc(F* f) {
    return reinterpret_cast<void*>(f);
}

// The real module with some of its entries replaced.
platform::Module Replace(const platform::Module& real,
                         std::initializer_list<platform::ModuleExport> replacements,
                         std::vector<platform::ModuleExport>& storage) {
    // The result points into storage, which must outlive it and must not be resized afterwards.
    storage.assign(real.exports, real.exports + real.count);
    // Matched by name: an entry without a replacement keeps its real function, and a replacement
    // whose name is not in the table is ignored.
    for (const auto& r : replacements)
        for (auto& e : storage)
            if (std::string_view(e.name) == r.name) e.proc = r.proc;
    return {real.name, storage.data(), storage.size()};
}

}  // namespace

const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::kInterrupted:
            return "Interrupted";
        case Fault::kWouldBlock:
            return "WouldBlock";
        case Fault::kShort:
            return "Short";
        case Fault::kReset:
            return "Reset";
        case Fault::kNoSpace:
            return "NoSpace";
    }
    return "?";
}

// The tables are static because the platform is handed pointers to them. They are built on the
// first call; a second call registers the same ones again. Until Arm is called the wrappers only
// pass calls on and keep the socket sets.
void FaultInjector::Install() {
    static std::vector<platform::ModuleExport> socketExports;
    static std::vector<platform::ModuleExport> fileExports;
    static const platform::Module sockets = Replace(ws::SocketModule(),
                                                    {{"send", Proc(&Send)},
                                                     {"recv", Proc(&Recv)},
                                                     {"select", Proc(&Select)},
                                                     {"connect", Proc(&Connect)},
                                                     {"accept", Proc(&Accept)},
                                                     {"ioctlsocket", Proc(&IoctlSocket)},
                                                     {"closesocket", Proc(&CloseSocket)}},
                                                    socketExports);
    static const platform::Module localFiles = Replace(files::FileModule(),
                                                       {{"open", Proc(&Open)},
                                                        {"lseek", Proc(&Seek)},
                                                        {"ftruncate", Proc(&Truncate)},
                                                        {"fstat", Proc(&Stat)},
                                                        {"read", Proc(&Read)},
                                                        {"write", Proc(&Write)},
                                                        {"close", Proc(&Close)}},
                                                       fileExports);
    platform::OverrideModule(sockets.name, &sockets);
    platform::OverrideModule(localFiles.name, &localFiles);
}

// Call it on the thread whose calls are to fail. Arming again replaces a fault that has not struck
// and restarts the count; sockets reset by an earlier fault stay reset.
void FaultInjector::Arm(Fault fault, long nth) {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.armed = true;
    s.fired = false;
    s.fault = fault;
    s.nth = nth;
    s.seen = 0;
    s.thread = std::this_thread::get_id();
    s.firedAt.clear();
}

// Leaves fired and firedAt alone, so a test can disarm first and ask afterwards. A socket already
// reset keeps failing.
void FaultInjector::Disarm() {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.armed = false;
}

// False after Arm means fewer than nth calls qualified so far.
bool FaultInjector::Fired() {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.fired;
}

std::string FaultInjector::FiredAt() {
    State& s = Shared();
    std::lock_guard<std::mutex> guard(s.lock);
    // Copied while the lock is held; the name is empty until the armed fault strikes, then for
    // example "recv".
    return s.firedAt;
}

}  // namespace qnf::test
