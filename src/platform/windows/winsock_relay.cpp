// Socket notifications on Windows. Winsock posts FD_READ again after every
// recv that leaves bytes behind, so a reader that drains a socket in small
// reads leaves a queue of them behind. The socket layer the rooms know posts a
// notification only when the same one is not waiting already, as the Linux
// side does: here Winsock's go to a message-only window of the calling thread,
// which passes each on to the caller's window unless the same read
// notification waits there, or the socket has nothing to read.
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/message_queue.h"
#include "platform/winsock.h"

namespace ws {
namespace {

constexpr UINT kRelayed = WM_APP + 0x5A;
constexpr const char* kRelayClass = "QnfSocketRelay";

struct Target {
    HWND window;
    UINT message;
};

struct Relays {
    std::mutex lock;
    std::unordered_map<SOCKET, Target> targets;
    std::unordered_set<HWND> windows;  // one for each thread that asked
    // At unload the windows stay with their threads: their procedure, in
    // this module, is taken away first.
    ~Relays() {
        std::lock_guard<std::mutex> guard(lock);
        for (HWND window : windows)
            ::SetWindowLongPtrA(window, GWLP_WNDPROC,
                                reinterpret_cast<LONG_PTR>(&::DefWindowProcA));
    }
};

Relays& State() {
    static Relays relays;
    return relays;
}

LRESULT CALLBACK RelayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kRelayed) return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    Target to{};
    {
        Relays& relays = State();
        std::lock_guard<std::mutex> guard(relays.lock);
        auto found = relays.targets.find(static_cast<SOCKET>(wParam));
        if (found == relays.targets.end()) return 0;  // closed or deselected since
        to = found->second;
    }
    if (WSAGETSELECTEVENT(lParam) != FD_READ) {
        ::PostMessageA(to.window, to.message, wParam, lParam);
        return 0;
    }
    // Nothing to read: the notification is stale, or the socket is at its
    // end, which FD_CLOSE tells (Wine repeats FD_READ after each recv there).
    int error = ::WSAGetLastError();
    u_long pending = 0;
    bool empty =
        ::ioctlsocket(static_cast<SOCKET>(wParam), FIONREAD, &pending) == 0 && pending == 0;
    ::WSASetLastError(error);
    if (!empty) platform::PostUnlessQueued(to.window, to.message, wParam, lParam);
    return 0;
}

// The calling thread's relay window; null when none can be made.
HWND RelayWindow() {
    thread_local HWND window = nullptr;
    if (window != nullptr && ::IsWindow(window)) return window;
    static const ATOM atom = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &RelayProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = kRelayClass;
        return ::RegisterClassExA(&wc);
    }();
    if (atom == 0) return nullptr;
    window = ::CreateWindowExA(0, kRelayClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               ::GetModuleHandleA(nullptr), nullptr);
    if (window != nullptr) {
        Relays& relays = State();
        std::lock_guard<std::mutex> guard(relays.lock);
        relays.windows.insert(window);
    }
    return window;
}

void Forget(SOCKET s) {
    Relays& relays = State();
    std::lock_guard<std::mutex> guard(relays.lock);
    relays.targets.erase(s);
}

}  // namespace

int WSAAPI WSAAsyncSelectRelayed(SOCKET s, HWND hWnd, u_int wMsg, long lEvent) {
    // Only a window of the calling thread can be reached through its relay in
    // order; another thread's, and a cancel, go to Winsock as they are.
    HWND relay = nullptr;
    if (hWnd != nullptr && wMsg != 0 && lEvent != 0 &&
        ::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId())
        relay = RelayWindow();
    if (relay == nullptr) {
        Forget(s);
        return ::WSAAsyncSelect(s, hWnd, wMsg, lEvent);
    }
    {
        Relays& relays = State();
        std::lock_guard<std::mutex> guard(relays.lock);
        relays.targets[s] = Target{hWnd, wMsg};
    }
    int result = ::WSAAsyncSelect(s, relay, kRelayed, lEvent);
    if (result != 0) {
        int error = ::WSAGetLastError();
        Forget(s);
        ::WSASetLastError(error);
    }
    return result;
}

SOCKET WSAAPI acceptRelayed(SOCKET s, sockaddr* addr, int* addrlen) {
    SOCKET accepted = ::accept(s, addr, addrlen);
    if (accepted == INVALID_SOCKET) return accepted;
    // The accepted socket takes the listener's notifications, so it is
    // relayed to the same window.
    int error = ::WSAGetLastError();
    {
        Relays& relays = State();
        std::lock_guard<std::mutex> guard(relays.lock);
        auto found = relays.targets.find(s);
        if (found != relays.targets.end()) relays.targets[accepted] = found->second;
    }
    ::WSASetLastError(error);
    return accepted;
}

int WSAAPI closesocketRelayed(SOCKET s) {
    Forget(s);
    return ::closesocket(s);
}

}  // namespace ws
