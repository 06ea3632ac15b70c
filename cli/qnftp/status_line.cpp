#include "status_line.h"

#include <cstdio>
#include <mutex>

namespace qnftp {
namespace {

// The -v lines of extra sessions come from their own threads.
std::mutex output;
bool line_open = false;

void EndOpenLine() {
    if (!line_open) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    line_open = false;
}

}  // namespace

void DrawStatusLine(std::string_view text) {
    std::lock_guard<std::mutex> guard(output);
    std::fputc('\r', stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    line_open = true;
}

void EndStatusLine() {
    std::lock_guard<std::mutex> guard(output);
    EndOpenLine();
}

void PrintLine(std::string_view text) {
    std::lock_guard<std::mutex> guard(output);
    EndOpenLine();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace qnftp
