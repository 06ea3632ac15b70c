// The component's own entry points: set-up, switching the trace on and off,
// and the library's records.
#include <cstdio>
#include <string>

#include "record_text.h"
#include "trace_output.h"

using nethook::Output;

extern "C" {

// A null `lpSetup` keeps the error functions set earlier.
void WSASetupTrace(const QNF_TRACE_SETUP* lpSetup) {
    Output().Setup(lpSetup);
}

int WSAEnableTrace(const char* lpszTraceFile, uint32_t dwTraceFlags) {
    // On failure Enable has already stored the flags and switched recording off, so the caller
    // gets 0 and no "trace on" record is written.
    if (!Output().Enable(lpszTraceFile, dwTraceFlags)) return 0;
    char flags[32];
    std::snprintf(flags, sizeof flags, "0x%x", dwTraceFlags);
    Output().Write(std::string("trace on, flags ") + flags);
    return 1;
}

int WSADisableTrace(void) {
    Output().Disable();
    return 1;
}

int WSATraceWrite(uint32_t dwFlags, const void* lpData, int nLength) {
    if (!Output().On() || lpData == nullptr) return 0;
    if (nLength == 0) {
        // The low two bits pick the label and the rest are ignored: dwFlags 5 gives 5 & 3 = 1,
        // "error".
        static const char* const kKinds[] = {"info", "error", "warning", "warning"};
        Output().Write(std::string(kKinds[dwFlags & 3]) + ": " +
                       nethook::MaskedText(static_cast<const char*>(lpData)));
        return 1;
    }
    // Raw bytes are recorded only with kHexDump set in the trace flags; otherwise the caller gets
    // 0.
    if (nLength < 0 || !Output().DumpsData()) return 0;
    Output().Write("data, " + std::to_string(nLength) + " bytes", lpData, nLength);
    return 1;
}

int WSAGetTraceUsage(void) {
    return Output().On() ? 1 : 0;
}

int WSASetTraceFile(const char* lpszTraceFile) {
    return Output().SetFile(lpszTraceFile) ? 1 : 0;
}

int WSAGetTraceFile(char* lpszBuffer, int nLength) {
    return Output().CopyFileName(lpszBuffer, nLength);
}

int WSASetTraceFlags(uint32_t dwTraceFlags) {
    Output().SetFlags(dwTraceFlags);
    return 1;
}

uint32_t WSAGetTraceFlags(void) {
    return Output().Flags();
}

}  // extern "C"
