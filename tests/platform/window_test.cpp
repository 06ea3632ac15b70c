#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/message_queue.h"
#include "qnfwin.h"

namespace qnf::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Base for the tests' own message numbers. Offset 9 is the stop signal of PumpUntilStop.
constexpr uint32_t kUser = QNF_WM_USER;

// What a window procedure saw; the window's user data points to one.
struct Log {
    struct Call {
        uint32_t message;
        QNFWPARAM wParam;
        // Taken inside the procedure, so it shows which thread really ran it.
        uint32_t thread;
    };
    // An owner thread may add entries while the test thread reads, so each access goes through
    // this lock, and readers get a copy.
    std::mutex lock;
    std::vector<Call> calls;

    void Add(uint32_t message, QNFWPARAM wParam) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back({message, wParam, QnfWinGetCurrentThreadId()});
    }
    std::vector<uint32_t> Messages() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<uint32_t> out;
        for (const Call& c : calls) out.push_back(c.message);
        return out;
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
};

// Records the message and answers wParam + lParam, so a caller can tell its
// own result from a default 0.
QNFLRESULT RecordingProc(QNFHWND hWnd, uint32_t msg, QNFWPARAM wParam, QNFLPARAM lParam) {
    // A window created without user data has no log; it still gets its answer.
    auto* log = static_cast<Log*>(QnfWinGetUserData(hWnd));
    if (log != nullptr) log->Add(msg, wParam);
    return static_cast<QNFLRESULT>(wParam) + lParam;
}

bool FdReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A zero time-out makes this a snapshot: it neither waits nor consumes anything from the
    // descriptor.
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// Destroys the windows it made when it goes out of scope; declare it after the
// logs those windows write to.
class Windows {
  public:
    Windows() = default;
    // A copy would destroy the same handles a second time.
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;
    ~Windows() {
        // Runs on the test's own thread, which must be the one that made the windows, since a
        // destroy from elsewhere is refused. A handle the test has already destroyed just yields
        // 0.
        for (QNFHWND h : made_) QnfWinDestroyWindow(h);
    }
    QNFHWND Make(Log& log, QNFWNDPROC proc = RecordingProc) {
        QNFHWND h = QnfWinCreateWindow(proc, &log);
        made_.push_back(h);
        return h;
    }

  private:
    std::vector<QNFHWND> made_;
};

// Keeps one test's leftover messages from reaching the next.
class WindowTest : public ::testing::Test {
  protected:
    // By now the test body's locals are gone and their windows destroyed, so what remains is
    // mainly messages posted to the thread itself.
    void TearDown() override {
        QNFMSG m;
        while (QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE)) {
        }
    }
};

using WindowQueueTest = WindowTest;

TEST_F(WindowQueueTest, PostedMessagesComeOutInOrderThroughFilters) {
    Log la, lb;
    Windows w;
    QNFHWND a = w.Make(la), b = w.Make(lb);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(QnfWinPostMessage(a, kUser + 1, 10, 0), 1);
    ASSERT_EQ(QnfWinPostMessage(b, kUser + 2, 20, 0), 1);
    ASSERT_EQ(QnfWinPostMessage(nullptr, kUser + 3, 30, 0), 1);
    ASSERT_EQ(QnfWinPostMessage(a, kUser + 4, 40, 0), 1);

    QNFMSG m{};
    // The filter on b passes over the older message for a without disturbing it.
    ASSERT_EQ(QnfWinPeekMessage(&m, b, 0, 0, QNF_PM_REMOVE), 1);
    EXPECT_EQ(m.hwnd, b);
    EXPECT_EQ(m.message, kUser + 2);
    // A null window matches everything, so the number range alone selects; kUser + 1 and kUser + 3
    // stay queued ahead of the match.
    ASSERT_EQ(QnfWinPeekMessage(&m, nullptr, kUser + 4, kUser + 4, QNF_PM_REMOVE), 1);
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(m.wParam, 40u);
    EXPECT_EQ(QnfWinPeekMessage(&m, b, 0, 0, QNF_PM_REMOVE), 0);
    // The range from 5 to 9 matches neither of the two messages still waiting.
    EXPECT_EQ(QnfWinPeekMessage(&m, nullptr, kUser + 5, kUser + 9, QNF_PM_REMOVE), 0);

    // Looking without removing leaves the message at the head.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(QnfWinPeekMessage(&m, a, 0, 0, QNF_PM_NOREMOVE), 1);
        EXPECT_EQ(m.message, kUser + 1);
    }
    // Messages 2 and 4 are gone, so 1 and 3 come out in the order they were posted.
    ASSERT_EQ(QnfWinGetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, kUser + 1);
    ASSERT_EQ(QnfWinGetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.message, kUser + 3);
    EXPECT_EQ(QnfWinDispatchMessage(&m), 0);  // a thread message has no procedure
    EXPECT_EQ(QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE), 0);
    EXPECT_TRUE(la.Messages().empty());  // nothing was dispatched
}

TEST_F(WindowQueueTest, QuitEndsGetMessageWhateverItFiltersOn) {
    Log la, lb;
    Windows w;
    QNFHWND a = w.Make(la), b = w.Make(lb);
    ASSERT_EQ(QnfWinPostMessage(a, kUser, 0, 0), 1);
    QnfWinPostQuitMessage(7);
    QNFMSG m{};
    // Neither the window nor the number range fits the quit message, yet it comes through with
    // result 0 and the exit code in wParam. If it were filtered out, this call would block.
    EXPECT_EQ(QnfWinGetMessage(&m, b, kUser + 100, kUser + 100), 0);
    EXPECT_EQ(m.message, QNF_WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    // The quit was used up by the call above, so the earlier message, which that filter held back,
    // is now returned as usual.
    EXPECT_EQ(QnfWinGetMessage(&m, a, 0, 0), 1);
    EXPECT_EQ(m.message, kUser);
    // A null message pointer is an error, told apart from quit by -1.
    EXPECT_EQ(QnfWinGetMessage(nullptr, nullptr, 0, 0), -1);
}

// The socket layer polls this descriptor, so it must stay readable while any
// posted message waits and go quiet once the queue is empty.
TEST_F(WindowQueueTest, QueueFdIsReadableExactlyWhileAMessageWaits) {
    Log log;
    Windows w;
    QNFHWND h = w.Make(log);
    int fd = platform::MessageQueueFd();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(FdReadable(fd));
    EXPECT_FALSE(platform::HasPostedMessages());

    QnfWinPostMessage(h, kUser, 0, 0);
    QnfWinPostMessage(h, kUser + 1, 0, 0);
    EXPECT_TRUE(FdReadable(fd));
    // Polled twice on purpose: looking at the descriptor must not use up its readiness.
    EXPECT_TRUE(FdReadable(fd));
    EXPECT_TRUE(platform::HasPostedMessages());

    QNFMSG m;
    // The look without removal takes nothing, the next call takes the first of two messages, and
    // the descriptor has to stay readable for the second.
    QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_NOREMOVE);
    QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE);
    EXPECT_TRUE(FdReadable(fd));
    QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE);
    EXPECT_FALSE(FdReadable(fd));
    EXPECT_FALSE(platform::HasPostedMessages());
    // The descriptor stays the same as messages come and go, so a poller may keep it.
    EXPECT_EQ(platform::MessageQueueFd(), fd);
}

// The window's user data already points to the Log, so the replaced procedure is kept here for
// SubclassProc to call.
std::atomic<QNFWNDPROC> g_previous{nullptr};

// Takes kUser + 1 itself and passes the rest on.
QNFLRESULT SubclassProc(QNFHWND hWnd, uint32_t msg, QNFWPARAM wParam, QNFLPARAM lParam) {
    // 99 cannot be mistaken for the recorder's answer, which would be 1 + 1 = 2 for the message
    // the test sends.
    if (msg == kUser + 1) return 99;
    return QnfWinCallWindowProc(g_previous.load(), hWnd, msg, wParam, lParam);
}

using WindowProcTest = WindowTest;

TEST_F(WindowProcTest, SubclassChainsToThePreviousProcedureAndCanBeUndone) {
    Log log;
    Windows w;
    QNFHWND h = w.Make(log);
    // The new procedure is in place before g_previous is set. That works because the window
    // belongs to this thread, and no message is handled between the two steps.
    g_previous = QnfWinSetWindowProc(h, SubclassProc);
    ASSERT_EQ(g_previous.load(), &RecordingProc);
    EXPECT_EQ(QnfWinGetWindowProc(h), &SubclassProc);

    EXPECT_EQ(QnfWinSendMessage(h, kUser + 1, 1, 1), 99);
    // The subclass kept the message to itself, so the recorder saw nothing.
    EXPECT_TRUE(log.Messages().empty());
    // Passed down the chain with both parameters intact: 3 + 4 = 7.
    EXPECT_EQ(QnfWinSendMessage(h, kUser + 2, 3, 4), 7);

    // Dispatch goes through the procedure in place when it runs.
    QnfWinPostMessage(h, kUser + 3, 5, 6);
    QNFMSG m;
    ASSERT_EQ(QnfWinGetMessage(&m, h, 0, 0), 1);
    EXPECT_EQ(QnfWinTranslateMessage(&m), 0);
    // 5 + 6 = 11 is the recorder's answer, passed back through the subclass and the dispatch.
    EXPECT_EQ(QnfWinDispatchMessage(&m), 11);

    EXPECT_EQ(QnfWinSetWindowProc(h, g_previous.load()), &SubclassProc);
    // The same message that gave 99 now gives 1 + 1 = 2, as the recorder answers directly.
    EXPECT_EQ(QnfWinSendMessage(h, kUser + 1, 1, 1), 2);
    // kUser + 1 comes last because its first sending was swallowed by the subclass; just the one
    // after the undo was recorded.
    EXPECT_EQ(log.Messages(), (std::vector<uint32_t>{kUser + 2, kUser + 3, kUser + 1}));

    // Setting a null procedure is refused, and the one in place stays.
    EXPECT_EQ(QnfWinSetWindowProc(h, nullptr), nullptr);
    EXPECT_EQ(QnfWinGetWindowProc(h), &RecordingProc);
    EXPECT_EQ(QnfWinCallWindowProc(nullptr, h, kUser, 1, 1), 0);
}

using WindowDestroyTest = WindowTest;

TEST_F(WindowDestroyTest, NcDestroyComesLastAndTheHandleDies) {
    Log log, other;
    Windows w;
    QNFHWND h = w.Make(log);
    // One message for the window and one for the thread, to see which of them survives the
    // destroy.
    QnfWinPostMessage(h, kUser + 1, 0, 0);
    QnfWinPostMessage(nullptr, kUser + 2, 0, 0);

    // The destroy delivers both of its messages before it returns, so the log can be checked at
    // once.
    ASSERT_EQ(QnfWinDestroyWindow(h), 1);
    // The procedure found its user data during QNF_WM_NCDESTROY too.
    EXPECT_EQ(log.Messages(), (std::vector<uint32_t>{QNF_WM_DESTROY, QNF_WM_NCDESTROY}));
    EXPECT_EQ(QnfWinIsWindow(h), 0);
    EXPECT_EQ(QnfWinGetWindowThreadId(h), 0u);
    EXPECT_EQ(QnfWinGetUserData(h), nullptr);
    // The recorder would have answered 2; 0 shows that no procedure ran.
    EXPECT_EQ(QnfWinSendMessage(h, kUser, 1, 1), 0);
    EXPECT_EQ(QnfWinPostMessage(h, kUser, 1, 1), 0);
    EXPECT_EQ(QnfWinDestroyWindow(h), 0);
    // None of the calls on the dead handle reached the procedure again.
    EXPECT_EQ(log.Messages().size(), 2u);

    // Its queued message went with it; the thread's own stayed.
    QNFMSG m;
    ASSERT_EQ(QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE), 1);
    EXPECT_EQ(m.message, kUser + 2);
    EXPECT_EQ(QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE), 0);

    // A new window does not get the old handle value at once, so a stale handle does not address
    // it.
    EXPECT_NE(w.Make(other), h);
}

struct SelfDestroyLog : Log {
    // The calls return 0 or 1 here, so -1 shows a step that did not run.
    int destroyResult = -1;
    int nestedDestroyResult = -1;
    int postAfterDestroy = -1;
};

QNFLRESULT SelfDestroyingProc(QNFHWND hWnd, uint32_t msg, QNFWPARAM, QNFLPARAM) {
    // The cast requires that the window was made with a SelfDestroyLog, as the test below does.
    auto* log = static_cast<SelfDestroyLog*>(QnfWinGetUserData(hWnd));
    if (log == nullptr) return -1;
    log->Add(msg, 0);
    // Reached from within the outer destroy; it must be refused, or the destroy messages would be
    // sent in a nested round.
    if (msg == QNF_WM_DESTROY) log->nestedDestroyResult = QnfWinDestroyWindow(hWnd);
    if (msg == kUser) {
        log->destroyResult = QnfWinDestroyWindow(hWnd);
        // The window is already gone while its procedure is still on the stack, so this post has
        // to fail.
        log->postAfterDestroy = QnfWinPostMessage(hWnd, kUser + 1, 0, 0);
        return 5;
    }
    return 0;
}

TEST_F(WindowDestroyTest, ProcedureMayDestroyItsOwnWindow) {
    SelfDestroyLog log;
    Windows w;
    QNFHWND h = w.Make(log, SelfDestroyingProc);
    QnfWinPostMessage(h, kUser, 0, 0);
    QNFMSG m;
    ASSERT_EQ(QnfWinGetMessage(&m, nullptr, 0, 0), 1);
    // The procedure's return value still reaches the dispatcher although its window died during
    // the call.
    EXPECT_EQ(QnfWinDispatchMessage(&m), 5);
    EXPECT_EQ(log.destroyResult, 1);
    EXPECT_EQ(log.nestedDestroyResult, 0);
    EXPECT_EQ(log.postAfterDestroy, 0);
    EXPECT_EQ(log.Messages(), (std::vector<uint32_t>{kUser, QNF_WM_DESTROY, QNF_WM_NCDESTROY}));
    EXPECT_EQ(QnfWinIsWindow(h), 0);
    // m still names the dead window; dispatching it again runs nothing.
    EXPECT_EQ(QnfWinDispatchMessage(&m), 0);
    EXPECT_EQ(QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE), 0);
}

TEST_F(WindowDestroyTest, WindowsBelongToTheirThreadAndDieWithIt) {
    Log log;
    std::atomic<QNFHWND> h{nullptr};
    std::atomic<uint32_t> ownerId{0};
    std::atomic<bool> release{false};
    // The owner creates the window and then sleeps without handling messages, so what follows
    // shows how the calls treat a window of another thread.
    std::thread owner([&] {
        ownerId = QnfWinGetCurrentThreadId();
        h = QnfWinCreateWindow(RecordingProc, &log);
        while (!release) std::this_thread::sleep_for(1ms);
    });
    while (h.load() == nullptr) std::this_thread::sleep_for(1ms);

    EXPECT_NE(ownerId.load(), QnfWinGetCurrentThreadId());
    EXPECT_EQ(QnfWinGetWindowThreadId(h), ownerId.load());
    EXPECT_EQ(QnfWinDestroyWindow(h), 0);
    EXPECT_EQ(QnfWinIsWindow(h), 1);
    // Built by hand, because this thread's queue could not have delivered a message for the other
    // thread's window.
    QNFMSG m{h, kUser, 0, 0, 0};
    EXPECT_EQ(QnfWinDispatchMessage(&m), 0);  // not on this thread

    release = true;
    // The thread ends without destroying its window; that has to happen as part of its exit.
    owner.join();
    EXPECT_EQ(QnfWinIsWindow(h), 0);
    EXPECT_EQ(QnfWinPostMessage(h, kUser, 0, 0), 0);
    EXPECT_EQ(QnfWinSendMessage(h, kUser, 1, 1), 0);
    // Not even the destroy messages were recorded: when its thread ends, the window goes without
    // its procedure being called.
    EXPECT_TRUE(log.Messages().empty());
}

// The ways an owner thread can sit while another thread sends to it.
enum class OwnerWait { kGetMessage, kWaitMessageOrFd, kPeekMessage, kHandleSentMessages };

// Runs the owner's loop until a posted kUser + 9 arrives.
void PumpUntilStop(OwnerWait how) {
    QNFMSG m{};
    for (;;) {
        switch (how) {
            case OwnerWait::kGetMessage:
                // Leaves on quit (0) and on error (-1) as well, so a broken queue does not spin.
                if (QnfWinGetMessage(&m, nullptr, 0, 0) != 1) return;
                break;
            case OwnerWait::kWaitMessageOrFd:
                // No descriptor and no time limit: just a message ends the wait, and sends have to
                // be served inside it.
                if (QnfWinWaitMessageOrFd(-1, 0, -1) != 1) return;
                // The wait reports a message but leaves it queued; without this removal the next
                // wait would return at once.
                QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE);
                break;
            case OwnerWait::kPeekMessage:
                // Even a peek that finds nothing has to serve sends from other threads, or the
                // sender would hang in this mode.
                while (!QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE))
                    std::this_thread::sleep_for(1ms);
                break;
            case OwnerWait::kHandleSentMessages:
                // HandleSentMessages serves sends but takes no posted message, so the posted stop
                // signal is what ends this loop.
                while (!platform::HasPostedMessages()) {
                    platform::HandleSentMessages();
                    std::this_thread::sleep_for(1ms);
                }
                QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE);
                break;
        }
        if (m.message == kUser + 9) return;
    }
}

class WindowSendTest : public ::testing::TestWithParam<OwnerWait> {};

TEST_P(WindowSendTest, RunsOnTheOwnerThreadAndReturnsItsResult) {
    Log log;
    std::atomic<QNFHWND> h{nullptr};
    std::atomic<uint32_t> ownerId{0};
    std::thread owner([&] {
        ownerId = QnfWinGetCurrentThreadId();
        h = QnfWinCreateWindow(RecordingProc, &log);
        PumpUntilStop(GetParam());
        QnfWinDestroyWindow(h);
    });
    while (h.load() == nullptr) std::this_thread::sleep_for(1ms);
    // Makes it likely that the owner is already waiting; the results below do not depend on it.
    std::this_thread::sleep_for(20ms);  // let the owner block

    // 40 + 2 = 42, worked out on the owner's thread and carried back to this one.
    EXPECT_EQ(QnfWinSendMessage(h, kUser + 1, 40, 2), 42);
    EXPECT_EQ(QnfWinSendMessage(h, kUser + 2, 1, 2), 3);
    QnfWinPostMessage(h, kUser + 9, 0, 0);
    owner.join();

    auto calls = log.Calls();
    // At least two, since destroying the window on the way out adds its own messages; the thread
    // check below covers those as well.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, kUser + 1);
    EXPECT_EQ(calls[1].message, kUser + 2);
    for (const auto& c : calls) EXPECT_EQ(c.thread, ownerId.load());
}

std::string OwnerWaitName(const ::testing::TestParamInfo<OwnerWait>& info) {
    // Indexed by the enumerator's value, so the names must keep the order of OwnerWait.
    static const char* const kNames[] = {"GetMessage", "WaitMessageOrFd", "PeekMessage",
                                         "HandleSentMessages"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Window, WindowSendTest,
                         ::testing::Values(OwnerWait::kGetMessage, OwnerWait::kWaitMessageOrFd,
                                           OwnerWait::kPeekMessage, OwnerWait::kHandleSentMessages),
                         OwnerWaitName);

std::atomic<QNFHWND> g_callBackTarget{nullptr};

// Answers by first asking the window named in g_callBackTarget.
QNFLRESULT CallingBackProc(QNFHWND, uint32_t msg, QNFWPARAM wParam, QNFLPARAM) {
    // Destroy messages arrive here too and must not trigger a call back.
    if (msg != kUser) return 0;
    // For wParam 4 the recorder answers 4 + 1 = 5, and the result is 50.
    return QnfWinSendMessage(g_callBackTarget.load(), kUser, wParam, 1) * 10;
}

using WindowCrossSendTest = WindowTest;

TEST_F(WindowCrossSendTest, SenderServesCallsBackWhileItWaits) {
    Log mine;
    Windows w;
    g_callBackTarget = w.Make(mine);
    std::atomic<QNFHWND> h{nullptr};
    std::thread owner([&] {
        h = QnfWinCreateWindow(CallingBackProc, nullptr);
        PumpUntilStop(OwnerWait::kGetMessage);
        QnfWinDestroyWindow(h);
    });
    while (h.load() == nullptr) std::this_thread::sleep_for(1ms);

    // This thread is waiting for the owner while the owner waits for a window of this thread.
    // Unless the sender runs incoming calls during its wait, neither would ever finish.
    EXPECT_EQ(QnfWinSendMessage(h, kUser, 4, 0), 50);
    auto calls = mine.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].thread, QnfWinGetCurrentThreadId());
    QnfWinPostMessage(h, kUser + 9, 0, 0);
    owner.join();
}

std::atomic<int> g_wrongThread{0};

QNFLRESULT DoublingProc(QNFHWND hWnd, uint32_t, QNFWPARAM wParam, QNFLPARAM) {
    // Counted and not asserted, since both threads run this procedure; the test checks the total
    // after the joins.
    if (QnfWinGetWindowThreadId(hWnd) != QnfWinGetCurrentThreadId()) ++g_wrongThread;
    return static_cast<QNFLRESULT>(wParam) * 2;
}

TEST_F(WindowCrossSendTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    constexpr int kRounds = 300;
    std::atomic<QNFHWND> windows[2] = {nullptr, nullptr};
    std::atomic<int> finished{0};
    std::atomic<int> wrongResults{0};
    // Used twice by both threads: first so that both windows exist before either handle is read,
    // then so that neither window is destroyed while the peer may still send to it.
    std::barrier start(2);
    auto side = [&](int self) {
        windows[self] = QnfWinCreateWindow(DoublingProc, nullptr);
        start.arrive_and_wait();
        QNFHWND peer = windows[1 - self];
        // Both sides send at the same time, so a thread is often asked to answer while it waits
        // for its own answer; round i must return 2 * i.
        for (int i = 0; i < kRounds; ++i)
            if (QnfWinSendMessage(peer, kUser, static_cast<QNFWPARAM>(i), 0) != 2 * i)
                ++wrongResults;
        ++finished;
        // Keep serving the peer until it is through as well.
        while (finished < 2) QnfWinWaitMessageOrFd(-1, 0, 5);
        start.arrive_and_wait();
        QnfWinDestroyWindow(windows[self]);
    };
    std::thread a(side, 0), b(side, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrongResults, 0);
    EXPECT_EQ(g_wrongThread, 0);
}

// How the target of a pending send goes away before its owner handles it.
enum class Vanish { kWindowDestroyed, kThreadExits };

class WindowSendFailTest : public ::testing::TestWithParam<Vanish> {};

TEST_P(WindowSendFailTest, SenderGetsZeroWhenTheTargetGoesFirst) {
    Log log;
    std::atomic<QNFHWND> h{nullptr};
    std::thread owner([&] {
        QNFHWND w = QnfWinCreateWindow(RecordingProc, &log);
        h = w;
        // Wait until the send is queued, without handling it.
        pollfd p{platform::MessageQueueFd(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        // Readable without a posted message means that it was the send that woke the poll.
        EXPECT_FALSE(platform::HasPostedMessages());
        // In the other case the thread simply ends here and takes its window with it.
        if (GetParam() == Vanish::kWindowDestroyed) {
            EXPECT_EQ(QnfWinDestroyWindow(w), 1);
        }
    });
    while (h.load() == nullptr) std::this_thread::sleep_for(1ms);

    // The recorder would have answered 1 + 1 = 2, so 0 shows that the sender was released without
    // an answer.
    EXPECT_EQ(QnfWinSendMessage(h, kUser, 1, 1), 0);
    owner.join();
    // Destroy messages may be in the log; the send itself must not be.
    for (uint32_t m : log.Messages()) EXPECT_NE(m, kUser);
}

std::string VanishName(const ::testing::TestParamInfo<Vanish>& info) {
    return info.param == Vanish::kWindowDestroyed ? "WindowDestroyed" : "ThreadExits";
}

INSTANTIATE_TEST_SUITE_P(Window, WindowSendFailTest,
                         ::testing::Values(Vanish::kWindowDestroyed, Vanish::kThreadExits),
                         VanishName);

using WindowWaitTest = WindowTest;

TEST_F(WindowWaitTest, PostFromAnotherThreadWakesTheWait) {
    Log log;
    Windows w;
    QNFHWND h = w.Make(log);
    std::thread poster([h] {
        std::this_thread::sleep_for(50ms);
        QnfWinPostMessage(h, kUser, 0, 0);
    });
    auto begin = Clock::now();
    EXPECT_EQ(QnfWinWaitMessageOrFd(-1, 0, 10000), 1);
    // Well under the limit of 10 s, so the post ended the wait and not the time-out.
    EXPECT_LT(Clock::now() - begin, 5s);
    poster.join();
    QNFMSG m;
    // The wait reports the message without removing it, so it can still be fetched.
    ASSERT_EQ(QnfWinPeekMessage(&m, h, 0, 0, QNF_PM_REMOVE), 1);
    EXPECT_EQ(m.message, kUser);
}

TEST_F(WindowWaitTest, ReportsReadinessTimeoutsAndBadDescriptors) {
    struct Case {
        const char* name;
        bool fillPipe;
        bool postMessage;
        bool closedFd;
        int timeoutMs;
        // 1 stands for a message, 2 for a ready descriptor and 3 for both at once; 0 is the
        // time-out and -1 an error.
        int expected;
    };
    const Case cases[] = {
        {"pipe ready", true, false, false, 5000, 2},
        {"pipe ready and a message", true, true, false, 5000, 3},
        {"message only", false, true, false, 5000, 1},
        {"nothing until the time-out", false, false, false, 60, 0},
        {"closed descriptor", false, false, true, 5000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        if (c.fillPipe) {
            ASSERT_EQ(write(p[1], "x", 1), 1);
        }
        if (c.postMessage) QnfWinPostMessage(nullptr, kUser, 0, 0);
        int fd = p[0];
        // `fd` keeps the number, so the wait is given a descriptor that is no longer open. The
        // clean-up below skips this end, as closing the number twice could hit another file.
        if (c.closedFd) close(p[0]);
        auto begin = Clock::now();
        EXPECT_EQ(QnfWinWaitMessageOrFd(fd, POLLIN, c.timeoutMs), c.expected);
        auto took = Clock::now() - begin;
        // A time-out must last at least as long as asked; the other cases must return far sooner
        // than their limit of 5 s.
        if (c.expected == 0) {
            EXPECT_GE(took, std::chrono::milliseconds(c.timeoutMs));
        } else {
            EXPECT_LT(took, 2s);
        }
        if (!c.closedFd) close(p[0]);
        close(p[1]);
        QNFMSG m;
        // The next row expects an empty queue, so a message posted by this one has to go.
        while (QnfWinPeekMessage(&m, nullptr, 0, 0, QNF_PM_REMOVE)) {
        }
    }
}

// A real handler is needed: by default SIGUSR1 would end the process, and an ignored signal would
// not interrupt the wait.
void IgnoreSignal(int) {}

TEST_F(WindowWaitTest, SignalDoesNotCutTheWaitShort) {
    struct sigaction action {
    }, old{};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    // Taken on the thread that will wait, so that the signal goes to it and not to another thread
    // of the process.
    pthread_t self = pthread_self();
    std::thread interrupter([self] {
        std::this_thread::sleep_for(30ms);
        pthread_kill(self, SIGUSR1);
    });
    auto begin = Clock::now();
    EXPECT_EQ(QnfWinWaitMessageOrFd(-1, 0, 200), 0);
    // The signal comes after about 30 ms, yet the wait still has to run its full 200 ms.
    EXPECT_GE(Clock::now() - begin, 200ms);
    // Joined before the old action is restored, so the signal cannot be sent once the handler is
    // gone.
    interrupter.join();
    sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
}  // namespace qnf::test
