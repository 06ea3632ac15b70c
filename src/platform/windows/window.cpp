// The window API of qnfwin.h on Windows: a thin layer over user32. Windows
// created here are message-only windows (HWND_MESSAGE, no display needed)
// whose procedure is the caller's; every other call takes any window,
// the application's own included.
#include <windows.h>
#include <winsock2.h>

#include <vector>

#include "platform/message_queue.h"
#include "qnfwin.h"

namespace {

constexpr const char* kClassName = "QnfMessageWindow";

// Registered once per process; the class procedure only runs until the
// caller's procedure takes over, right after creation.
bool RegisterClassOnce() {
    static const ATOM atom = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = kClassName;
        return ::RegisterClassExA(&wc);
    }();
    return atom != 0;
}

void CopyOut(const MSG& from, QNFMSG* to) {
    to->hwnd = from.hwnd;
    to->message = from.message;
    to->wParam = from.wParam;
    to->lParam = from.lParam;
    to->time = from.time;
}

MSG CopyIn(const QNFMSG& from) {
    MSG to{};
    to.hwnd = from.hwnd;
    to.message = from.message;
    to.wParam = from.wParam;
    to.lParam = from.lParam;
    to.time = from.time;
    return to;
}

}  // namespace

namespace platform {

void HandleSentMessages() {
    MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

bool HasPostedMessages() {
    return HIWORD(::GetQueueStatus(QS_POSTMESSAGE | QS_TIMER)) != 0;
}

bool PostUnlessQueued(QNFHWND hwnd, std::uint32_t message, QNFWPARAM wParam, QNFLPARAM lParam) {
    if (!::IsWindow(hwnd)) return false;
    // Only the owner thread can look into its queue. A look sees only the
    // first waiting message of a number, and the same number carries every
    // kind of notification: those waiting are taken out, searched, and put
    // back in their order, so that one behind another kind is seen too.
    if (::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId()) {
        std::vector<MSG> waiting;
        MSG queued;
        while (::PeekMessageA(&queued, hwnd, message, message, PM_REMOVE | PM_NOYIELD))
            waiting.push_back(queued);
        bool found = false;
        for (const MSG& m : waiting) {
            found = found || (m.wParam == wParam && m.lParam == lParam);
            ::PostMessageA(hwnd, message, m.wParam, m.lParam);
        }
        if (found) return true;
    }
    return ::PostMessageA(hwnd, message, wParam, lParam) != 0;
}

}  // namespace platform

extern "C" {

QNFHWND QnfWinCreateWindow(QNFWNDPROC proc, void* userData) {
    if (proc == nullptr || !RegisterClassOnce()) return nullptr;
    HWND hwnd = ::CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
    if (hwnd == nullptr) return nullptr;
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(userData));
    ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    return hwnd;
}

int QnfWinDestroyWindow(QNFHWND hWnd) {
    return ::DestroyWindow(hWnd) ? 1 : 0;
}

int QnfWinIsWindow(QNFHWND hWnd) {
    return hWnd != nullptr && ::IsWindow(hWnd) ? 1 : 0;
}

uint32_t QnfWinGetWindowThreadId(QNFHWND hWnd) {
    return hWnd != nullptr ? ::GetWindowThreadProcessId(hWnd, nullptr) : 0;
}

uint32_t QnfWinGetCurrentThreadId(void) {
    return ::GetCurrentThreadId();
}

void* QnfWinGetUserData(QNFHWND hWnd) {
    return reinterpret_cast<void*>(::GetWindowLongPtrA(hWnd, GWLP_USERDATA));
}

QNFWNDPROC QnfWinGetWindowProc(QNFHWND hWnd) {
    return reinterpret_cast<QNFWNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
}

QNFWNDPROC QnfWinSetWindowProc(QNFHWND hWnd, QNFWNDPROC proc) {
    if (proc == nullptr || !::IsWindow(hWnd)) return nullptr;
    return reinterpret_cast<QNFWNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

QNFLRESULT QnfWinCallWindowProc(QNFWNDPROC proc, QNFHWND hWnd, uint32_t uMsg, QNFWPARAM wParam,
                                QNFLPARAM lParam) {
    return proc != nullptr ? ::CallWindowProcA(proc, hWnd, uMsg, wParam, lParam) : 0;
}

int QnfWinPostMessage(QNFHWND hWnd, uint32_t uMsg, QNFWPARAM wParam, QNFLPARAM lParam) {
    return ::PostMessageA(hWnd, uMsg, wParam, lParam) ? 1 : 0;
}

void QnfWinPostQuitMessage(int exitCode) {
    ::PostQuitMessage(exitCode);
}

QNFLRESULT QnfWinSendMessage(QNFHWND hWnd, uint32_t uMsg, QNFWPARAM wParam, QNFLPARAM lParam) {
    return ::SendMessageA(hWnd, uMsg, wParam, lParam);
}

int QnfWinPeekMessage(QNFMSG* msg, QNFHWND hWnd, uint32_t first, uint32_t last, uint32_t remove) {
    if (msg == nullptr) return 0;
    MSG m;
    if (!::PeekMessageA(&m, hWnd, first, last, remove)) return 0;
    CopyOut(m, msg);
    return 1;
}

int QnfWinGetMessage(QNFMSG* msg, QNFHWND hWnd, uint32_t first, uint32_t last) {
    if (msg == nullptr) return -1;
    MSG m;
    BOOL got = ::GetMessageA(&m, hWnd, first, last);
    if (got == -1) return -1;
    CopyOut(m, msg);
    return got ? 1 : 0;
}

int QnfWinTranslateMessage(const QNFMSG* msg) {
    (void)msg;
    return 0;
}

QNFLRESULT QnfWinDispatchMessage(const QNFMSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    MSG m = CopyIn(*msg);
    return ::DispatchMessageA(&m);
}

// fd is a socket here (the value of a SOCKET); it is watched in short slices
// between looks at the message queue, which a socket cannot wake.
int QnfWinWaitMessageOrFd(int fd, short events, int timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        DWORD elapsed = ::GetTickCount() - start;
        DWORD left = timeoutMs < 0 ? INFINITE
                     : elapsed >= static_cast<DWORD>(timeoutMs)
                         ? 0
                         : static_cast<DWORD>(timeoutMs) - elapsed;
        DWORD slice = fd == -1 ? left : (left < 10 ? left : 10);
        DWORD woke =
            ::MsgWaitForMultipleObjectsEx(0, nullptr, slice, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_FAILED) return -1;
        int mask = 0;
        if (woke == WAIT_OBJECT_0) {
            platform::HandleSentMessages();
            mask |= 1;
        }
        if (fd != -1) {
            WSAPOLLFD p{};
            p.fd = static_cast<SOCKET>(fd);
            p.events = static_cast<SHORT>(events & (POLLRDNORM | POLLRDBAND | POLLWRNORM));
            int r = ::WSAPoll(&p, 1, 0);
            if (r < 0) return -1;
            if (r > 0) mask |= 2;
        }
        if (mask != 0) return mask;
        if (left == 0) return 0;
    }
}

}  // extern "C"
