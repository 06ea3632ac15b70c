// FtpEnableTrace and FtpDisableTrace: loading the trace component once,
// binding its hooks into the socket wrappers, and the usage count.
#include "net/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "frame/library.h"
#include "frame/socket_library.h"
#include "frame/wide.h"
#include "net/secret_send.h"
#include "net/sockets.h"
#include "platform/module.h"
#include "qnfcli32.h"
#include "qnfnethook.h"

// The component is written against qnfnethook.h; the wrappers hand it the
// socket layer's own records.
static_assert(sizeof(ws::fd_set) == sizeof(QNF_FD_SET));
// The hooks read the wrappers' sets in place through their own declaration, so the array must
// start at the same offset. A difference stops the build.
static_assert(offsetof(ws::fd_set, fd_array) == offsetof(QNF_FD_SET, fd_array));
static_assert(sizeof(ws::SOCKET) == sizeof(QNF_SOCKET));

namespace net {
namespace {

using SetupFn = void (*)(const QNF_TRACE_SETUP*);
using EnableFn = int (*)(const char*, std::uint32_t);
using DisableFn = int (*)();
using WriteFn = int (*)(std::uint32_t, const void*, int);

// kNotLoaded lets a later call try again; the other two states are final.
enum class Binding { kNotLoaded, kUsable, kUnusable };

// The one record of the process. Bind fills the plain pointers under the lock and then publishes
// kUsable, so other code must see that state before it reads them. The write pointer is atomic by
// itself because TraceText and TraceData read it without looking at the binding. The socket
// wrappers keep a pointer to hooks, which therefore has to stay where it is.
struct Component {
    std::mutex lock;  // loading and set-up
    std::atomic<Binding> binding{Binding::kNotLoaded};
    EnableFn enable = nullptr;
    DisableFn disable = nullptr;
    std::atomic<WriteFn> write{nullptr};
    TraceHooks hooks{};
    QNF_TRACE_SETUP setup{};
};

Component& TheComponent() {
    static Component component;
    return component;
}

// Enabling calls not yet taken back by FtpDisableTrace, which never lowers it below zero.
std::atomic<int> g_usage{0};

// The cast checks nothing: Fn has to match the real signature of the export.
template <typename Fn>
Fn Look(const platform::Module* module, const char* name) {
    return reinterpret_cast<Fn>(platform::GetProcAddress(module, name));
}

// Loads and sets the component up unless that is done; whether it can be used.
bool Bind(Component& c) {
    // The usual path, without the lock; this acquire pairs with the release stores of the binding
    // below.
    Binding state = c.binding.load(std::memory_order_acquire);
    if (state != Binding::kNotLoaded) return state == Binding::kUsable;
    std::lock_guard<std::mutex> guard(c.lock);
    // Asked again under the lock, as another thread may have finished the work while this one
    // waited.
    state = c.binding.load(std::memory_order_acquire);
    if (state != Binding::kNotLoaded) return state == Binding::kUsable;
    const platform::Module* module = platform::LoadSharedModule(kTraceComponent);
    if (module == nullptr) return false;  // may be installed later
    auto setup = Look<SetupFn>(module, "WSASetupTrace");
    c.enable = Look<EnableFn>(module, "WSAEnableTrace");
    c.disable = Look<DisableFn>(module, "WSADisableTrace");
    for (const char* name : {"WSAGetTraceUsage", "WSASetTraceFile", "WSAGetTraceFile",
                             "WSASetTraceFlags", "WSAGetTraceFlags"})
        (void)platform::GetProcAddress(module, name);
    // Only set-up and enabling are indispensable. A component without them is marked unusable and
    // not tried again, whereas a missing disable or write export is tolerated.
    if (setup == nullptr || c.enable == nullptr) {
        c.binding.store(Binding::kUnusable, std::memory_order_release);
        return false;
    }
// Expands once for each traced operation: the send slot gets the export "TX_send", cast to the
// slot's own type. An export that is not found leaves its slot null and that operation untraced.
#define QNF_TRACED(name) c.hooks.name = Look<decltype(c.hooks.name)>(module, "TX_" #name);
#include "net/traced_calls.inc"
#undef QNF_TRACED
    // These are the layer's own entries, so the component reaches the last error without going
    // through the wrappers.
    c.setup.lpfnGetLastError = qnf::SocketEntries().WSAGetLastError;
    c.setup.lpfnSetLastError = qnf::SocketEntries().WSASetLastError;
    setup(&c.setup);
    c.write.store(Look<WriteFn>(module, "WSATraceWrite"), std::memory_order_release);
    // Follows the set-up call, so that no wrapper enters a component that is not ready. The
    // binding is stored last, so the path without the lock cannot meet a half-filled record.
    SetTraceHooks(&c.hooks);
    c.binding.store(Binding::kUsable, std::memory_order_release);
    return true;
}

}  // namespace

int TraceText(std::uint32_t level, const char* format, ...) {
    if (format == nullptr || *format == '\0') return 0;
    // Null until Bind has found the export, so without a trace the call ends before any
    // formatting.
    WriteFn write = TheComponent().write.load(std::memory_order_acquire);
    if (write == nullptr) return 0;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return write(level & ~static_cast<std::uint32_t>(TRACE_HEXDUMP), line, 0);
}

int TraceData(std::uint32_t level, const void* data, int length) {
    WriteFn write = TheComponent().write.load(std::memory_order_acquire);
    if (write == nullptr) return 0;
    const char* bytes = static_cast<const char*>(data);
    if (!SendingSecret()) return write(level, data, length);
    std::string masked = MaskSecret(bytes, length);
    return write(level, masked.data(), length);
}

}  // namespace net

extern "C" {

QNFAPI BOOL FtpEnableTraceA(LPCSTR lpszTraceFile, DWORD dwTraceFlags) {
    // Bind copies the error entries out of the socket layer, so a layer must be bound first.
    if (!qnf::SocketLayerBound()) return 0;
    net::Component& c = net::TheComponent();
    if (!net::Bind(c)) return 0;
    // The last uninitialisation takes one use back, as a FtpDisableTrace would.
    qnf::OnLastUninitialize([] { FtpDisableTrace(); });
    int count;
    do {
        count = ++net::g_usage;
    } while (count < 1);
    return c.enable(lpszTraceFile, dwTraceFlags);
}

QNFAPI BOOL FtpEnableTraceW(LPCWSTR lpszTraceFile, DWORD dwTraceFlags) {
    qnf::NarrowArg file(lpszTraceFile);
    return FtpEnableTraceA(file, dwTraceFlags);
}

QNFAPI BOOL FtpDisableTrace(void) {
    int count = net::g_usage.load();
    do {
        if (count <= 0) return 0;
    } while (!net::g_usage.compare_exchange_weak(count, count - 1));
    net::Component& c = net::TheComponent();
    if (c.binding.load(std::memory_order_acquire) != net::Binding::kUsable || c.disable == nullptr)
        return 0;
    // Called for each use taken back, not just the last; the hooks stay in the wrappers.
    return c.disable();
}

}  // extern "C"
