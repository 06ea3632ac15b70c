// The TX_ hooks: one record a socket call, "name(arguments) = result", with
// the socket error by name when the call failed and the data of send and
// recv dumped when the trace flags ask for it. Each hook gives the socket
// error back as it found it and returns the call's own result.
#include <cstring>
#include <string>

#include "record_text.h"
#include "trace_output.h"

namespace nethook {
namespace {

std::string N(long value) {
    return std::to_string(value);
}

std::string Failed(int error) {
    std::string posix = PosixErrorName(error);
    return ErrorName(error) + " (" + N(error) + (posix.empty() ? "" : ", " + posix) + ")";
}

// Only -1 counts as failure. For other results the error is left out, since a successful call may
// leave an old code behind.
std::string IntResult(int result, int error) {
    return result == -1 ? "-1 " + Failed(error) : N(result);
}

// For calls that signal failure with null. The pointer is not read, so request handles can be
// passed as well as structures.
std::string PointerResult(const void* result, int error) {
    return result == nullptr ? "null " + Failed(error) : "ok";
}

std::string Sock(QNF_SOCKET s) {
    return "s=" + N(s);
}

// Runs `describe` (which writes the record) only while tracing is on.
template <typename R, typename Describe>
R Hook(R result, Describe describe) {
    // The call has already been made and `result` is passed through unchanged. `describe` runs
    // before this function returns, so the hooks' lambdas may capture their parameters by
    // reference.
    TraceOutput& out = Output();
    // With tracing off the cost is one relaxed atomic read, and the socket error is not touched.
    // Recording may still stop after this test; Write checks again under its lock.
    if (!out.On()) return result;
    // Read first and put back last: formatting and file output run in between and may disturb the
    // error state the caller is about to inspect.
    int error = out.SocketError();
    describe(out, error);
    out.RestoreSocketError(error);
    return result;
}

// Builds the common shape, such as "listen(s=5, backlog=10) = 0". With `data` null or `length` 0
// the record has no dump.
void Record(TraceOutput& out, const char* name, const std::string& args, const std::string& result,
            const void* data = nullptr, int length = 0) {
    out.Write(std::string(name) + "(" + args + ") = " + result, data, length);
}

// The bytes of a send or receive, when the flags ask for them.
int Dumped(const TraceOutput& out, int result) {
    // The length comes from the call's result and not from the requested length: a recv with
    // len=4096 that returned 512 dumps 512 bytes, the part of the buffer that was filled. Failure
    // (-1) and a closed connection (0) give 0, so the buffer is not read.
    return out.DumpsData() && result > 0 ? result : 0;
}

}  // namespace
}  // namespace nethook

using namespace nethook;

extern "C" {

QNF_SOCKET TX_accept(QNF_SOCKET result, QNF_SOCKET s, struct sockaddr* addr, int* addrlen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // The peer is added only after success and when the caller gave both pointers; a failed
        // call need not leave anything meaningful in the address buffer.
        std::string peer = result != -1 && addr != nullptr && addrlen != nullptr
                               ? ", peer " + Address(addr, *addrlen)
                               : "";
        Record(out, "accept", Sock(s), IntResult(result, error) + peer);
    });
}

int TX_bind(int result, QNF_SOCKET s, const struct sockaddr* name, int namelen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // The address is the caller's input, so it is shown on failure too and tells which address
        // was refused.
        Record(out, "bind", Sock(s) + ", " + Address(name, namelen), IntResult(result, error));
    });
}

int TX_closesocket(int result, QNF_SOCKET s) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // Runs after the socket is closed, so its number may already belong to a new socket, and
        // another thread's record for that number can come before this one.
        Record(out, "closesocket", Sock(s), IntResult(result, error));
    });
}

int TX_connect(int result, QNF_SOCKET s, const struct sockaddr* name, int namelen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "connect", Sock(s) + ", " + Address(name, namelen), IntResult(result, error));
    });
}

int TX_ioctlsocket(int result, QNF_SOCKET s, long cmd, unsigned long* argp) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // Read after the call, so a command that returns a value through `argp`, such as FIONREAD,
        // shows its answer, while FIONBIO shows the mode that was passed in.
        std::string arg = argp != nullptr ? N(static_cast<long>(*argp)) : "null";
        Record(out, "ioctlsocket", Sock(s) + ", " + IoctlCommand(cmd) + ", " + arg,
               IntResult(result, error));
    });
}

int TX_getpeername(int result, QNF_SOCKET s, struct sockaddr* name, int* namelen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // Read only on success, with the size the call left in `*namelen`. A null `name` passes
        // this test and Address then writes "null".
        std::string found = result == 0 && namelen != nullptr ? ", " + Address(name, *namelen) : "";
        Record(out, "getpeername", Sock(s), IntResult(result, error) + found);
    });
}

int TX_getsockname(int result, QNF_SOCKET s, struct sockaddr* name, int* namelen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        std::string found = result == 0 && namelen != nullptr ? ", " + Address(name, *namelen) : "";
        Record(out, "getsockname", Sock(s), IntResult(result, error) + found);
    });
}

int TX_getsockopt(int result, QNF_SOCKET s, int level, int optname, char* optval, int* optlen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        std::string value;
        // A value is shown only if the option came back as exactly one int; another size leaves
        // the record without it. The bytes are copied with memcpy because a char pointer promises
        // no int alignment.
        if (result == 0 && optval != nullptr && optlen != nullptr && *optlen == sizeof(int)) {
            int v;
            std::memcpy(&v, optval, sizeof v);
            value = ", value " + N(v);
        }
        Record(out, "getsockopt", Sock(s) + ", " + OptionName(level, optname),
               IntResult(result, error) + value);
    });
}

int TX_listen(int result, QNF_SOCKET s, int backlog) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "listen", Sock(s) + ", backlog=" + N(backlog), IntResult(result, error));
    });
}

int TX_recv(int result, QNF_SOCKET s, char* buf, int len, int flags) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "recv", Sock(s) + ", len=" + N(len) + ", flags=" + MessageFlags(flags),
               IntResult(result, error), buf, Dumped(out, result));
    });
}

int TX_recvfrom(int result, QNF_SOCKET s, char* buf, int len, int flags, struct sockaddr* from,
                int* fromlen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // A result of 0 also gets its sender, because an empty datagram is a valid message with a
        // source address.
        std::string peer = result >= 0 && from != nullptr && fromlen != nullptr
                               ? ", from " + Address(from, *fromlen)
                               : "";
        Record(out, "recvfrom", Sock(s) + ", len=" + N(len) + ", flags=" + MessageFlags(flags),
               IntResult(result, error) + peer, buf, Dumped(out, result));
    });
}

int TX_select(int result, int nfds, QNF_FD_SET* readfds, QNF_FD_SET* writefds,
              QNF_FD_SET* exceptfds, const struct timeval* timeout) {
    // A record might read "select(nfds=0, read {5,7}, write null, except null, timeout 1.500000s)
    // = 2"; a result of 0 means the time ran out with nothing ready.
    return Hook(result, [&](TraceOutput& out, int error) {
        // The sets as the call left them: the sockets that are ready.
        Record(out, "select",
               "nfds=" + N(nfds) + ", read " + SocketSet(readfds) + ", write " +
                   SocketSet(writefds) + ", except " + SocketSet(exceptfds) + ", timeout " +
                   Timeout(timeout),
               IntResult(result, error));
    });
}

int TX_send(int result, QNF_SOCKET s, const char* buf, int len, int flags) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // Only the accepted part is dumped: if 600 of 1000 bytes went out, the record holds those
        // 600, and the rest shows up when the caller sends it again.
        Record(out, "send", Sock(s) + ", len=" + N(len) + ", flags=" + MessageFlags(flags),
               IntResult(result, error), buf, Dumped(out, result));
    });
}

int TX_sendto(int result, QNF_SOCKET s, const char* buf, int len, int flags,
              const struct sockaddr* to, int tolen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "sendto",
               Sock(s) + ", len=" + N(len) + ", flags=" + MessageFlags(flags) + ", to " +
                   Address(to, tolen),
               IntResult(result, error), buf, Dumped(out, result));
    });
}

int TX_setsockopt(int result, QNF_SOCKET s, int level, int optname, const char* optval,
                  int optlen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // The size stands in until the option proves to be one int: 4 bytes holding 1 give "value
        // 1", while an 8-byte structure gives "len=8". A null `optval` is not read.
        std::string value = "len=" + N(optlen);
        if (optval != nullptr && optlen == sizeof(int)) {
            int v;
            std::memcpy(&v, optval, sizeof v);
            value = "value " + N(v);
        }
        Record(out, "setsockopt", Sock(s) + ", " + OptionName(level, optname) + ", " + value,
               IntResult(result, error));
    });
}

int TX_shutdown(int result, QNF_SOCKET s, int how) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "shutdown", Sock(s) + ", " + ShutdownHow(how), IntResult(result, error));
    });
}

QNF_SOCKET TX_socket(QNF_SOCKET result, int af, int type, int protocol) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "socket", Family(af) + ", " + SocketType(type) + ", " + N(protocol),
               IntResult(result, error));
    });
}

struct hostent* TX_gethostbyaddr(struct hostent* result, const char*, int len, int type) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // The address bytes are left out; the record has just their count and family.
        // PointerResult is reached only with null, so here it writes the error.
        Record(out, "gethostbyaddr", "len=" + N(len) + ", " + Family(type),
               result != nullptr ? Quoted(result->h_name) : PointerResult(result, error));
    });
}

struct hostent* TX_gethostbyname(struct hostent* result, const char* name) {
    return Hook(result, [&](TraceOutput& out, int error) {
        std::string found = PointerResult(result, error);
        // Without a first IPv4 address to show, the text from PointerResult stays: "ok", or null
        // with the error.
        if (result != nullptr && result->h_addrtype == AF_INET && result->h_addr_list != nullptr &&
            result->h_addr_list[0] != nullptr) {
            // The raw address is wrapped in a zeroed sockaddr_in so that Address can format it.
            // Only the first entry of the list is shown.
            sockaddr_in in{};
            in.sin_family = AF_INET;
            std::memcpy(&in.sin_addr, result->h_addr_list[0], sizeof in.sin_addr);
            found = Address(reinterpret_cast<sockaddr*>(&in), sizeof in);
            found.resize(found.rfind(':'));
        }
        Record(out, "gethostbyname", Quoted(name), found);
    });
}

int TX_gethostname(int result, char* name, int namelen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "gethostname", "len=" + N(namelen),
               IntResult(result, error) + (result == 0 ? ", " + Quoted(name) : ""));
    });
}

struct servent* TX_getservbyport(struct servent* result, int port, const char* proto) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // The port arrives in network byte order: on a little-endian machine port 21 comes in as
        // 5376 (0x1500) and ntohs turns it back into 21.
        Record(out, "getservbyport", N(ntohs(static_cast<uint16_t>(port))) + ", " + Quoted(proto),
               result != nullptr ? Quoted(result->s_name) : PointerResult(result, error));
    });
}

struct servent* TX_getservbyname(struct servent* result, const char* name, const char* proto) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // `s_port` is in network byte order too, so it is swapped before it is shown.
        Record(out, "getservbyname", Quoted(name) + ", " + Quoted(proto),
               result != nullptr ? "port " + N(ntohs(static_cast<uint16_t>(result->s_port)))
                                 : PointerResult(result, error));
    });
}

struct protoent* TX_getprotobynumber(struct protoent* result, int number) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "getprotobynumber", N(number),
               result != nullptr ? Quoted(result->p_name) : PointerResult(result, error));
    });
}

struct protoent* TX_getprotobyname(struct protoent* result, const char* name) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // Protocol numbers are in host order, so unlike ports they need no swap.
        Record(out, "getprotobyname", Quoted(name),
               result != nullptr ? N(result->p_proto) : PointerResult(result, error));
    });
}

int TX_WSAIsBlocking(int result) {
    // The result is a yes-or-no answer, so the error is ignored and the number is written as it
    // is.
    return Hook(result,
                [&](TraceOutput& out, int) { Record(out, "WSAIsBlocking", "", N(result)); });
}

int TX_WSAUnhookBlockingHook(int result) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "WSAUnhookBlockingHook", "", IntResult(result, error));
    });
}

QNF_FARPROC TX_WSASetBlockingHook(QNF_FARPROC result, QNF_FARPROC lpBlockFunc) {
    return Hook(result, [&](TraceOutput& out, int) {
        // Records whether there is a hook, not its address. A null result is written as plain
        // "null", without an error code.
        Record(out, "WSASetBlockingHook", lpBlockFunc != nullptr ? "hook" : "null",
               result != nullptr ? "previous hook" : "null");
    });
}

int TX_WSACancelBlockingCall(int result) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "WSACancelBlockingCall", "", IntResult(result, error));
    });
}

QNF_HANDLE TX_WSAAsyncGetServByName(QNF_HANDLE result, QNFHWND, unsigned wMsg, const char* name,
                                    const char* proto, char*, int buflen) {
    // A handle other than null means just that the request was started, so "ok" says nothing about
    // the lookup's answer, which comes later with the message. The window and the answer buffer
    // are not recorded.
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(
            out, "WSAAsyncGetServByName",
            "msg=" + N(wMsg) + ", " + Quoted(name) + ", " + Quoted(proto) + ", buflen=" + N(buflen),
            PointerResult(result, error));
    });
}

QNF_HANDLE TX_WSAAsyncGetServByPort(QNF_HANDLE result, QNFHWND, unsigned wMsg, int port,
                                    const char* proto, char*, int buflen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // As in getservbyport, the port is swapped to host order before it is shown.
        Record(out, "WSAAsyncGetServByPort",
               "msg=" + N(wMsg) + ", " + N(ntohs(static_cast<uint16_t>(port))) + ", " +
                   Quoted(proto) + ", buflen=" + N(buflen),
               PointerResult(result, error));
    });
}

QNF_HANDLE TX_WSAAsyncGetProtoByName(QNF_HANDLE result, QNFHWND, unsigned wMsg, const char* name,
                                     char*, int buflen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "WSAAsyncGetProtoByName",
               "msg=" + N(wMsg) + ", " + Quoted(name) + ", buflen=" + N(buflen),
               PointerResult(result, error));
    });
}

QNF_HANDLE TX_WSAAsyncGetProtoByNumber(QNF_HANDLE result, QNFHWND, unsigned wMsg, int number, char*,
                                       int buflen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "WSAAsyncGetProtoByNumber",
               "msg=" + N(wMsg) + ", " + N(number) + ", buflen=" + N(buflen),
               PointerResult(result, error));
    });
}

QNF_HANDLE TX_WSAAsyncGetHostByName(QNF_HANDLE result, QNFHWND, unsigned wMsg, const char* name,
                                    char*, int buflen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "WSAAsyncGetHostByName",
               "msg=" + N(wMsg) + ", " + Quoted(name) + ", buflen=" + N(buflen),
               PointerResult(result, error));
    });
}

QNF_HANDLE TX_WSAAsyncGetHostByAddr(QNF_HANDLE result, QNFHWND, unsigned wMsg, const char*, int len,
                                    int type, char*, int buflen) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "WSAAsyncGetHostByAddr",
               "msg=" + N(wMsg) + ", len=" + N(len) + ", " + Family(type) + ", buflen=" + N(buflen),
               PointerResult(result, error));
    });
}

int TX_WSACancelAsyncRequest(int result, QNF_HANDLE) {
    return Hook(result, [&](TraceOutput& out, int error) {
        Record(out, "WSACancelAsyncRequest", "", IntResult(result, error));
    });
}

int TX_WSAAsyncSelect(int result, QNF_SOCKET s, QNFHWND, unsigned wMsg, long lEvent) {
    return Hook(result, [&](TraceOutput& out, int error) {
        // An event mask of 0, which ends the notifications for the socket, is shown as "0".
        Record(out, "WSAAsyncSelect", Sock(s) + ", msg=" + N(wMsg) + ", " + AsyncEvents(lEvent),
               IntResult(result, error));
    });
}

}  // extern "C"
