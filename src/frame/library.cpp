// The library's load and unload, its version, and FtpInitialize /
// FtpUninitialize.
#include "frame/library.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/socket_library.h"
#include "frame/wide.h"
#include "frame/worker_threads.h"
#include "version.h"

namespace qnf {
namespace {

constexpr DWORD kInitDataSize = 160;
constexpr DWORD kInitDataWideSize = 288;
constexpr DWORD kDllVersionInfoSize = 20;
constexpr std::uint32_t kDllVersionNullRecord = 0x80000005u;
constexpr std::uint32_t kDllVersionBadSize = 0x80000003u;
constexpr DWORD kPlatformId = 1;
// Long enough for a released pool's workers to send QUIT and read its reply,
// which their disconnect bounds at 2 s.
constexpr std::chrono::milliseconds kWorkerWait{5000};

// Runs once, while the state is being built. The low byte of the tick count is 0 to 255, which
// puts the handle base between 128 and 383; a count of 0x1234 gives 52 + 128 = 180.
void Attach(LibraryState& state) {
    state.errorSlot = platform::TlsAlloc();
    state.handleBase = static_cast<HCLIENT>(platform::TickCount() & 0xFF) + 128;
    tzset();
    state.attached = true;
}

void Detach(LibraryState& state) {
    int slot = state.errorSlot.exchange(platform::kNoSlot);
    if (slot != platform::kNoSlot) platform::TlsFree(slot);
    state.attached = false;
}

// Loading the library attaches it; unloading detaches it. Nothing else runs
// at unload: no client is released and the socket layer is left as it is.
__attribute__((constructor)) void OnLoad() {
    Library();
}
__attribute__((destructor)) void OnUnload() {
    WaitForWorkers(kWorkerWait);
    Detach(Library());
}

}  // namespace

// The initialiser of the local static runs exactly once even when threads race to the first call;
// later calls just return the same object.
LibraryState& Library() {
    // Never destroyed: clients and threads may outlive static destruction.
    static LibraryState* state = [] {
        auto* s = new LibraryState;
        Attach(*s);
        return s;
    }();
    return *state;
}

// Slots fill from the front and a hook is never taken out, so meeting an empty slot proves that
// the hook is not registered yet. Hooks stay for later rounds of initialising and uninitialising.
bool OnLastUninitialize(void (*hook)()) {
    LibraryState& library = Library();
    std::lock_guard<platform::RecursiveLock> guard(library.lock);
    for (auto& slot : library.lastUninitializeHooks) {
        if (slot == hook) return true;
        if (slot == nullptr) {
            slot = hook;
            return true;
        }
    }
    return false;
}

// AllocateClient asks this under the library lock, which is also held wherever the count changes.
bool IsInitialized() {
    return Library().initCount > 0;
}

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI LONG DllGetVersion(DLLVERSIONINFO* pdvi) {
    if (pdvi == nullptr) return static_cast<LONG>(kDllVersionNullRecord);
    // Nothing is written until the size matches, so a caller with a different structure layout
    // gets it back unchanged. Both error values have the top bit set and come out negative as a
    // LONG.
    if (pdvi->cbSize != kDllVersionInfoSize) return static_cast<LONG>(kDllVersionBadSize);
    pdvi->dwMajorVersion = QNF_VERSION_MAJOR;
    pdvi->dwMinorVersion = QNF_VERSION_MINOR;
    pdvi->dwBuildNumber = QNF_VERSION_BUILD;
    pdvi->dwPlatformID = kPlatformId;
    return 0;
}

QNFAPI BOOL FtpInitializeA(LPCSTR /*lpszReserved*/, LPINITDATA lpData) {
    LibraryState& library = Library();
    std::lock_guard<platform::RecursiveLock> guard(library.lock);
    if (lpData != nullptr && lpData->dwSize != kInitDataSize) return FailZero(ERROR_FTP_PARAMETER);
    if (lpData != nullptr) {
        lpData->dwVersionMajor = QNF_VERSION_MAJOR;
        lpData->dwVersionMinor = QNF_VERSION_MINOR;
        lpData->dwVersionBuild = QNF_VERSION_BUILD;
        lpData->dwOptions = lpData->dwReserved1 = lpData->dwReserved2 = 0;
        CopyText(lpData->szDescription, sizeof lpData->szDescription, QNF_DESCRIPTION);
    }
    if (NetStartup() != 0) return FailZero(ERROR_FTP_NETWORK);
    ++library.initCount;
    qnf::SetLastError(ERROR_FTP_NONE);
    return 1;
}

QNFAPI BOOL FtpInitializeW(LPCWSTR lpszReserved, LPINITDATAW lpData) {
    if (lpData != nullptr && lpData->dwSize != kInitDataWideSize)
        return FailZero(ERROR_FTP_PARAMETER);
    INITDATA narrow{};
    if (lpData != nullptr) {
        narrow.dwSize = kInitDataSize;
        narrow.dwVersionMajor = lpData->dwVersionMajor;
        narrow.dwVersionMinor = lpData->dwVersionMinor;
        narrow.dwVersionBuild = lpData->dwVersionBuild;
        narrow.dwOptions = lpData->dwOptions;
        narrow.dwReserved1 = lpData->dwReserved1;
        narrow.dwReserved2 = lpData->dwReserved2;
    }
    NarrowArg reserved(lpszReserved);
    BOOL result = FtpInitializeA(reserved, lpData != nullptr ? &narrow : nullptr);
    if (lpData != nullptr) {
        lpData->dwVersionMajor = narrow.dwVersionMajor;
        lpData->dwVersionMinor = narrow.dwVersionMinor;
        lpData->dwVersionBuild = narrow.dwVersionBuild;
        lpData->dwOptions = narrow.dwOptions;
        lpData->dwReserved1 = narrow.dwReserved1;
        lpData->dwReserved2 = narrow.dwReserved2;
        Utf8ToUtf16(narrow.szDescription, lpData->szDescription,
                    sizeof lpData->szDescription / sizeof lpData->szDescription[0]);
    }
    return result;
}

QNFAPI void FtpUninitialize(void) {
    LibraryState& library = Library();
    {
        std::lock_guard<platform::RecursiveLock> guard(library.lock);
        if (library.initCount == 0) return;
        // Every FtpInitialize took a reference on the socket layer; a nested
        // uninitialise gives its own back, or the library's blocking hook would
        // outlive the last one.
        if (--library.initCount > 0) {
            NetCleanup();
            return;
        }
        ReleaseEveryClient();
        for (auto hook : library.lastUninitializeHooks)
            if (hook != nullptr) hook();
        NetCleanup();
    }
    // Outside the lock: the released pools' workers need it to end.
    WaitForWorkers(kWorkerWait);
}

}  // extern "C"
