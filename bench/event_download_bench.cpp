// An event-driven download (a window, read events, FtpRead in the event
// handler) beside the blocking FtpRead loop, with the same transfer buffer.
//
//   event_download_bench events|blocking HOST PORT USER PASSWORD REMOTE [BUFFER]
//
// BUFFER is the client's transfer buffer and the size of each FtpRead
// (default 1 MiB). Prints the bytes and the rate.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qnfcli32.h"
#include "qnfwin.h"

namespace {

// The message id given to FtpAsyncNotify together with the window. It is offset from QNF_WM_USER,
// the start of the range for application messages.
constexpr UINT kNotify = QNF_WM_USER + 1;

// Results shared between main and whichever download function runs. error is set only by OnData
// and stays 0 after a normal end of file.
struct State {
    std::vector<char> buffer;
    long long bytes = 0;
    DWORD error = 0;
};

// Reads until the library has nothing more to hand over at the moment, then returns to the message
// loop. ERROR_FTP_RETRY means the download is still going and a later event will continue it. Any
// other stop is final, whether end of file or a real error, so it posts the quit message that ends
// the loop in EventDriven.
void OnData(HCLIENT h, UINT, DWORD, DWORD_PTR param) {
    auto* state = reinterpret_cast<State*>(param);
    for (;;) {
        INT n = FtpRead(h, state->buffer.data(), static_cast<INT>(state->buffer.size()));
        if (n > 0) {
            state->bytes += n;
            continue;
        }
        if (FtpGetLastError() == ERROR_FTP_RETRY) return;
        if (FtpGetLastError() != ERROR_FTP_EOF) state->error = FtpGetLastError();
        QnfWinPostQuitMessage(0);
        return;
    }
}

// A window is needed only as the target for notifications. The download's work is done in OnData,
// so this returns 0 for every message.
QNFLRESULT Window(QNFHWND, uint32_t, QNFWPARAM, QNFLPARAM) {
    return 0;
}

bool EventDriven(HCLIENT h, const char* remote, State& state) {
    QNFHWND window = QnfWinCreateWindow(&Window, nullptr);
    if (FtpAsyncNotify(h, window, kNotify) != 0) return false;
    // The address of state travels as the handler's parameter, so state must outlive the message
    // loop. Registering before FtpOpenFileA means the handler is in place for the first data.
    FtpRegisterEvent(h, FTP_EVENT_READDATA | FTP_EVENT_CLOSEDATA, &OnData,
                     reinterpret_cast<DWORD_PTR>(&state));
    if (FtpOpenFileA(h, remote, FTP_FILE_READ) == FTP_ERROR) return false;
    QNFMSG msg;
    while (QnfWinGetMessage(&msg, nullptr, 0, 0) > 0) QnfWinDispatchMessage(&msg);
    // The file is closed while the notification window still exists; the window is destroyed only
    // after FtpAsyncNotify has been called with a null window.
    bool closed = FtpCloseFile(h) != FTP_ERROR;
    FtpAsyncNotify(h, nullptr, 0);
    QnfWinDestroyWindow(window);
    return closed && state.error == 0;
}

bool Blocking(HCLIENT h, const char* remote, State& state) {
    if (FtpOpenFileA(h, remote, FTP_FILE_READ) == FTP_ERROR) return false;
    INT n;
    while ((n = FtpRead(h, state.buffer.data(), static_cast<INT>(state.buffer.size()))) > 0)
        state.bytes += n;
    // Zero and negative results both end the loop, so the last error tells a complete file from a
    // broken one. It is read before FtpCloseFile, a further library call that may change it.
    bool ended = FtpGetLastError() == ERROR_FTP_EOF;
    return FtpCloseFile(h) != FTP_ERROR && ended;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s events|blocking HOST PORT USER PASSWORD REMOTE [BUFFER]\n",
                     argv[0]);
        return 2;
    }
    std::string mode = argv[1];
    int size = argc > 7 ? std::atoi(argv[7]) : 1 << 20;
    if (!FtpInitializeA(nullptr, nullptr)) return 1;
    HCLIENT h = FtpConnectA(argv[2], static_cast<UINT>(std::atoi(argv[3])), 30);
    if (h == INVALID_CLIENT || FtpLoginA(h, argv[4], argv[5], nullptr) == FTP_ERROR) {
        std::fprintf(stderr, "connect/login failed: %u\n", FtpGetLastError());
        return 1;
    }
    FtpSetFileType(h, FILE_TYPE_IMAGE);
    FtpSetPassiveMode(h, 1);
    FtpSetBufferSize(h, static_cast<DWORD>(size));
    State state;
    state.buffer.resize(static_cast<std::size_t>(size));
    // Connecting and logging in are left out of the time; opening and closing the file are
    // included.
    auto start = std::chrono::steady_clock::now();
    bool ok = mode == "events" ? EventDriven(h, argv[6], state) : Blocking(h, argv[6], state);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "download failed: %u\n",
                     state.error ? state.error : FtpGetLastError());
        return 1;
    }
    std::printf("%s: %lld bytes in %.3f s, %.1f MiB/s\n", mode.c_str(), state.bytes, took,
                state.bytes / took / 1048576.0);
    FtpDisconnect(h);
    FtpUninitialize();
    return 0;
}
