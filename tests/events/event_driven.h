// An event-driven transfer the way an application with a message loop runs
// one: a window of its own for the socket notifications, the read and write
// events moving the bytes, and the loop running until the transfer is done.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qnfcli32.h"
#include "qnfwin.h"

namespace qnf::test {

inline constexpr UINT kNotifyMessage = QNF_WM_USER + 33;

struct EventDriven {
    HCLIENT h = INVALID_CLIENT;
    int chunk = 65536;
    std::string received;
    std::string toSend;
    std::size_t sent = 0;
    std::vector<UINT> events;      // as delivered
    std::size_t eventsAtDone = 0;  // how many had come when the transfer was done
    // A download ends here once this much came, before the server closes.
    std::size_t stopAt = std::string::npos;
    bool done = false;
    DWORD error = 0;  // the failure that ended it, if any
    std::vector<char> buffer;
    UINT mode = FTP_FILE_READ;

    static void OnEvent(HCLIENT, UINT event, DWORD, DWORD_PTR param) {
        auto* self = reinterpret_cast<EventDriven*>(param);
        self->events.push_back(event);
        if (self->done) return;  // notifications still queued when the stream closes
        // The data socket reports both ways; each transfer listens to its own.
        bool upload = self->mode != FTP_FILE_READ;
        if (!upload && (event == FTP_EVENT_READDATA || event == FTP_EVENT_CLOSEDATA)) self->Read();
        if (upload && event == FTP_EVENT_WRITEDATA) self->Write();
    }

    // Everything buffered or arrived; the end of the data ends the loop.
    void Read() {
        buffer.resize(static_cast<std::size_t>(chunk));
        for (;;) {
            INT n = FtpRead(h, buffer.data(), chunk);
            if (n > 0) {
                received.append(buffer.data(), static_cast<std::size_t>(n));
                if (received.size() >= stopAt) return Finish();
                continue;
            }
            DWORD why = FtpGetLastError();
            if (why == ERROR_FTP_RETRY) return;  // more comes with the next read event
            if (why != ERROR_FTP_EOF) error = why;
            Finish();
            return;
        }
    }

    // As much as the socket takes; the rest on the next write event.
    void Write() {
        while (!done && sent < toSend.size()) {
            INT want = static_cast<INT>(std::min<std::size_t>(chunk, toSend.size() - sent));
            INT n = FtpWrite(h, toSend.data() + sent, want);
            if (n < 0) {
                if (FtpGetLastError() == ERROR_FTP_RETRY) return;
                error = FtpGetLastError();
                Finish();
                return;
            }
            sent += static_cast<std::size_t>(n);
            if (n < want) return;
        }
        if (sent == toSend.size()) Finish();
    }

    void Finish() {
        if (done) return;
        done = true;
        eventsAtDone = events.size();
        QnfWinPostQuitMessage(0);
    }

    // Opens `name` in `mode` with notifications on and runs the loop until the
    // transfer is done; then closes the stream. Returns FtpCloseFile's result,
    // or -1 when the stream did not open or the loop stalled for `limitMs`.
    int Run(const char* name, UINT mode, int limitMs = 20000) {
        this->mode = mode;
        QNFHWND window = QnfWinCreateWindow(&PlainWindow, nullptr);
        if (window == nullptr) return -1;
        int result = -1;
        if (FtpAsyncNotify(h, window, kNotifyMessage) == 0 &&
            FtpRegisterEvent(
                h,
                FTP_EVENT_READDATA | FTP_EVENT_WRITEDATA | FTP_EVENT_OPENDATA | FTP_EVENT_CLOSEDATA,
                &OnEvent, reinterpret_cast<DWORD_PTR>(this)) == 0) {
            INT opened = FtpOpenFileA(h, name, mode);
            if (opened == 125 || opened == 150) {
                if (Loop(limitMs)) result = 0;
                INT closed = FtpCloseFile(h);
                if (result == 0) result = closed;
            } else {
                error = FtpGetLastError();
            }
        }
        FtpRegisterEvent(h, 0xFFF, nullptr, 0);
        FtpAsyncNotify(h, nullptr, 0);
        QnfWinDestroyWindow(window);
        return result;
    }

  private:
    static QNFLRESULT PlainWindow(QNFHWND, uint32_t, QNFWPARAM, QNFLPARAM) { return 0; }

    bool Loop(int limitMs) {
        QNFMSG msg;
        while (!done) {
            if (QnfWinWaitMessageOrFd(-1, 0, limitMs) <= 0) {
                ADD_FAILURE() << "no notification for " << limitMs << " ms; " << received.size()
                              << " bytes received, " << sent << " sent";
                return false;
            }
            while (QnfWinPeekMessage(&msg, nullptr, 0, 0, QNF_PM_REMOVE)) {
                if (msg.message == QNF_WM_QUIT) break;
                QnfWinDispatchMessage(&msg);
            }
        }
        // Whatever else is queued (a late notification) is taken too.
        while (QnfWinPeekMessage(&msg, nullptr, 0, 0, QNF_PM_REMOVE)) QnfWinDispatchMessage(&msg);
        return error == 0;
    }
};

}  // namespace qnf::test
