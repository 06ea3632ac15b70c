#include "status_line.h"

#include <cstdio>

namespace qnftp {
namespace {

bool line_open = false;

}  // namespace

void DrawStatusLine(std::string_view text) {
    std::fputc('\r', stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    line_open = true;
}

void EndStatusLine() {
    if (!line_open) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    line_open = false;
}

void PrintLine(std::string_view text) {
    EndStatusLine();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace qnftp
