// A stand-in trace component for tests: it records what it is handed, raw,
// into the file WSAEnableTrace names, so a test can tell that this one was
// loaded and see exactly what the library gave a trace component.
#include <cstdio>
#include <mutex>
#include <string>

#include "qnfnethook.h"

namespace {

std::mutex g_lock;
std::FILE* g_file = nullptr;

void Put(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_file == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), g_file);
    std::fputc('\n', g_file);
    std::fflush(g_file);
}

}  // namespace

extern "C" {

void WSASetupTrace(const QNF_TRACE_SETUP*) {}

int WSAEnableTrace(const char* file, uint32_t flags) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_file == nullptr && file != nullptr) g_file = std::fopen(file, "a");
    }
    Put("recorder: enable " + std::to_string(flags));
    return g_file != nullptr;
}

int WSADisableTrace(void) {
    Put("recorder: disable");
    return 1;
}

int WSATraceWrite(uint32_t, const void* data, int length) {
    const char* text = static_cast<const char*>(data);
    Put("recorder: write " + (length == 0 ? std::string(text) : std::string(text, length)));
    return 1;
}

int TX_send(int result, QNF_SOCKET, const char* buf, int len, int) {
    Put("recorder: send " + std::string(buf, len > 0 ? len : 0));
    return result;
}

int TX_connect(int result, QNF_SOCKET, const struct sockaddr*, int) {
    Put("recorder: connect");
    return result;
}

}  // extern "C"
