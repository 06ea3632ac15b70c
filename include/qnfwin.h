/*
 * qnfwin.h - the message-window layer of qnfcli32.
 *
 * A small window-message system for Linux, with the semantics the library's
 * event and notification interfaces rely on:
 *
 *  - a window belongs to the thread that creates it and has a window
 *    procedure; each thread has its own message queue;
 *  - QnfWinPostMessage may be called from any thread and wakes the owner;
 *  - QnfWinSendMessage calls the procedure directly on the owner thread; from
 *    another thread the sender waits until the owner has handled the message,
 *    and meanwhile handles messages sent to its own windows;
 *  - the owner thread takes messages with QnfWinPeekMessage or
 *    QnfWinGetMessage and hands them to their procedure with
 *    QnfWinDispatchMessage; messages sent from other threads are handled
 *    inside those calls and inside the waits below;
 *  - a window's procedure can be replaced (subclassing) and the previous one
 *    called with QnfWinCallWindowProc; QnfWinDestroyWindow delivers
 *    QNF_WM_NCDESTROY last.
 *
 * All names carry the prefix QnfWin / QNF_ so that they cannot clash with
 * anything else. Window handles are opaque; a handle of a destroyed window is
 * never reused during the life of the process.
 */
#ifndef QNFWIN_H
#define QNFWIN_H

#include <stdint.h>

#ifdef _WIN32
/* On Windows the functions are a thin layer over user32's own, and the types
   are the system's: a window is a real HWND (message-only windows for those
   created here), so an application's windows and these mix freely. */
#include <windows.h>
#endif

#if defined(_WIN32) && defined(QNF_BUILDING_LIBRARY)
#define QNFWIN_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(QNF_STATIC)
#define QNFWIN_API __declspec(dllimport)
#elif defined(QNF_BUILDING_LIBRARY)
#define QNFWIN_API __attribute__((visibility("default")))
#else
#define QNFWIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef _WIN32
typedef HWND QNFHWND;
typedef WPARAM QNFWPARAM;
typedef LPARAM QNFLPARAM;
typedef LRESULT QNFLRESULT;
#else
typedef struct QnfWindow_* QNFHWND;
typedef uintptr_t QNFWPARAM;
typedef intptr_t QNFLPARAM;
typedef intptr_t QNFLRESULT;
#endif
typedef QNFLRESULT (*QNFWNDPROC)(QNFHWND hWnd, uint32_t uMsg, QNFWPARAM wParam, QNFLPARAM lParam);

typedef struct QNFMSG {
    QNFHWND hwnd;
    uint32_t message;
    QNFWPARAM wParam;
    QNFLPARAM lParam;
    uint32_t time; /* tick count when the message was posted */
} QNFMSG;

#define QNF_WM_NULL 0x0000u
#define QNF_WM_DESTROY 0x0002u
#define QNF_WM_QUIT 0x0012u
#define QNF_WM_NCDESTROY 0x0082u
#define QNF_WM_TIMER 0x0113u
#define QNF_WM_USER 0x0400u

#define QNF_PM_NOREMOVE 0x0000u
#define QNF_PM_REMOVE 0x0001u

/* Creates a window owned by the calling thread; null when proc is null or
   memory runs out. userData is kept for QnfWinGetUserData. */
QNFWIN_API QNFHWND QnfWinCreateWindow(QNFWNDPROC proc, void* userData);

/* Destroys a window of the calling thread: its procedure receives
   QNF_WM_DESTROY, then QNF_WM_NCDESTROY last; messages still queued for it are
   discarded. Returns 1, or 0 for an invalid window or one of another thread. */
QNFWIN_API int QnfWinDestroyWindow(QNFHWND hWnd);

/* 1 when hWnd names a live window (of any thread), else 0. */
QNFWIN_API int QnfWinIsWindow(QNFHWND hWnd);

/* The id of the thread that owns hWnd, 0 for an invalid window. */
QNFWIN_API uint32_t QnfWinGetWindowThreadId(QNFHWND hWnd);

/* The id of the calling thread (the same numbering as above; never 0). */
QNFWIN_API uint32_t QnfWinGetCurrentThreadId(void);

QNFWIN_API void* QnfWinGetUserData(QNFHWND hWnd);
QNFWIN_API QNFWNDPROC QnfWinGetWindowProc(QNFHWND hWnd);

/* Replaces the window procedure; returns the previous one, null on failure. */
QNFWIN_API QNFWNDPROC QnfWinSetWindowProc(QNFHWND hWnd, QNFWNDPROC proc);

/* Calls proc with the message; 0 when proc is null. */
QNFWIN_API QNFLRESULT QnfWinCallWindowProc(QNFWNDPROC proc, QNFHWND hWnd, uint32_t uMsg,
                                           QNFWPARAM wParam, QNFLPARAM lParam);

/* Queues a message for the window's owner thread; 1 on success, 0 for an
   invalid window. A null hWnd posts to the calling thread's own queue. */
QNFWIN_API int QnfWinPostMessage(QNFHWND hWnd, uint32_t uMsg, QNFWPARAM wParam, QNFLPARAM lParam);

/* Posts QNF_WM_QUIT with exitCode to the calling thread's queue. */
QNFWIN_API void QnfWinPostQuitMessage(int exitCode);

/* Delivers a message synchronously and returns the procedure's result (0 for
   an invalid window). */
QNFWIN_API QNFLRESULT QnfWinSendMessage(QNFHWND hWnd, uint32_t uMsg, QNFWPARAM wParam,
                                        QNFLPARAM lParam);

/* Handles messages sent from other threads, then looks for a posted message
   for hWnd (null: any of the thread's) in [first, last] (both 0: all). With
   QNF_PM_REMOVE the message is taken off the queue. 1 when one was found. */
QNFWIN_API int QnfWinPeekMessage(QNFMSG* msg, QNFHWND hWnd, uint32_t first, uint32_t last,
                                 uint32_t remove);

/* Waits for and removes the next message: 1, or 0 for QNF_WM_QUIT, -1 on a
   null msg. */
QNFWIN_API int QnfWinGetMessage(QNFMSG* msg, QNFHWND hWnd, uint32_t first, uint32_t last);

/* Kept for the shape of a classic message loop; does nothing, returns 0. */
QNFWIN_API int QnfWinTranslateMessage(const QNFMSG* msg);

/* Calls the message's window procedure; 0 when it has no window. */
QNFWIN_API QNFLRESULT QnfWinDispatchMessage(const QNFMSG* msg);

/* Waits until the calling thread has a message (posted or sent) or, when fd
   is not -1, until fd shows one of `events` (poll(2) bits), at most timeoutMs
   milliseconds (-1: no limit). Returns a mask: 1 = message, 2 = fd ready;
   0 on time-out, -1 on error. Sent messages are handled before it returns. */
QNFWIN_API int QnfWinWaitMessageOrFd(int fd, short events, int timeoutMs);

#ifdef __cplusplus
}
#endif

#endif /* QNFWIN_H */
