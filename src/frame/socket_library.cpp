/*
 * Loads a socket module on the first start-up, resolves its functions by name into one table, and
 * counts start-ups so that the first installs the message-pumping hook and the last removes it.
 * The table is filled once and stays bound, so NetStartup has to succeed before its entries are of
 * use.
 */
#include "frame/socket_library.h"

#include <atomic>

#include "platform/module.h"
#include "qnfwin.h"

namespace qnf {
namespace {

const platform::Module* g_module = nullptr;
SocketEntryPoints g_entries{};
std::atomic<int> g_startups{0};
std::atomic<bool> g_bound{false};

constexpr int kSysNotReady = 10091;

void Bind(const platform::Module* module) {
// Expanded once per name in the included list, the same list that declares the members of
// SocketEntryPoints. A name added there is therefore declared and bound together.
#define QNF_SOCKET_ENTRY(name) \
    g_entries.name = reinterpret_cast<ws::name##_fn>(platform::GetProcAddress(module, #name));
#include "frame/socket_entry_names.inc"
#undef QNF_SOCKET_ENTRY
}

}  // namespace

const SocketEntryPoints& SocketEntries() {
    return g_entries;
}

int NetStartup(std::uint16_t versionRequested, ws::WSADATA* data) {
    // Both callers hold the library lock, so the binding happens once.
    if (g_module == nullptr) {
        // The low byte is the major version: 0x0202 tries WS2_32 first, while 0x0101 goes straight
        // to WSOCK32. Falling back also lowers the request to 1.1. The first binding decides for
        // good, whatever later calls request.
        if ((versionRequested & 0xFF) > 1) g_module = platform::LoadModule("WS2_32.DLL");
        if (g_module == nullptr) {
            g_module = platform::LoadModule("WSOCK32.DLL");
            versionRequested = 0x0101;
        }
        if (g_module == nullptr) return kSysNotReady;
        Bind(g_module);
        // Pairs with the acquire in SocketLayerBound: a thread that reads true also sees the
        // filled table.
        g_bound.store(true, std::memory_order_release);
    }
    int count;
    // Surplus clean-ups can leave the count below zero. From -2 this takes three passes to reach
    // 1, so the start-up still counts as the first and installs the hook.
    do {
        count = ++g_startups;
    } while (count < 1);
    int result = g_entries.WSAStartup ? g_entries.WSAStartup(versionRequested, data) : kSysNotReady;
    if (result == 0 && g_entries.WSASetBlockingHook != nullptr && count == 1)
        g_entries.WSASetBlockingHook(&PumpMessages);
    return result;
}

int NetCleanup() {
    int count = --g_startups;
    if (count < 0) return -1;
    if (count == 0 && g_entries.WSAUnhookBlockingHook != nullptr) g_entries.WSAUnhookBlockingHook();
    return g_entries.WSACleanup ? g_entries.WSACleanup() : -1;
}

int PumpMessages() {
    QNFMSG msg;
    // The null window takes messages for any window of the calling thread. Winsock calls the hook
    // again until it returns 0, which here means the queue is empty.
    if (!QnfWinPeekMessage(&msg, nullptr, 0, 0, QNF_PM_REMOVE)) return 0;
    QnfWinTranslateMessage(&msg);
    QnfWinDispatchMessage(&msg);
    return 1;
}

bool SocketLayerBound() {
    return g_bound.load(std::memory_order_acquire);
}

}  // namespace qnf
