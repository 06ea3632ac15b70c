#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "status_line.h"

namespace qnftp {
namespace {

constexpr DWORD kTransferEvents = FTP_EVENT_GETFILE | FTP_EVENT_PUTFILE | FTP_EVENT_PROGRESS;

int TerminalWidth() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::string Clock(std::uint64_t seconds) {
    char text[32];
    if (seconds >= 360000) return "--:--";
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%u:%02u:%02u", static_cast<unsigned>(seconds / 3600),
                      static_cast<unsigned>(seconds / 60 % 60),
                      static_cast<unsigned>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(seconds / 60),
                      static_cast<unsigned>(seconds % 60));
    }
    return text;
}

// Time left, or "--:--" when it cannot be told yet.
std::string TimeLeft(const ProgressFigures& f) {
    if (f.total == 0 || f.rate == 0 || f.done > f.total) return "--:--";
    return Clock((f.total - f.done + f.rate - 1) / f.rate);
}

int Percent(const ProgressFigures& f) {
    if (f.total == 0) return -1;
    if (f.done >= f.total) return 100;
    return static_cast<int>(f.done * 100 / f.total);
}

std::string Fit(const std::string& text, std::size_t width) {
    if (text.size() <= width) return text + std::string(width - text.size(), ' ');
    if (width <= 3) return text.substr(0, width);
    return text.substr(0, width - 3) + "...";
}

}  // namespace

std::string HumanBytes(std::uint64_t bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    }
    return text;
}

std::string RenderBar(const ProgressFigures& f, int width) {
    int percent = Percent(f);
    // The fixed right part: " 100% [bar] 1023.9 MiB 1023.9 MiB/s ETA 12:34"
    char figures[96];
    std::snprintf(figures, sizeof figures, " %10s %10s/s ETA %5s", HumanBytes(f.done).c_str(),
                  HumanBytes(f.rate).c_str(), TimeLeft(f).c_str());
    std::string right = figures;
    std::string pct = percent < 0 ? "   -"
                                  : (percent < 10    ? "  "
                                     : percent < 100 ? " "
                                                     : "") +
                                        std::to_string(percent) + "%";
    int usable = width - 1;
    int name_width = std::min<int>(static_cast<int>(f.name.size()), 24);
    int bar_width =
        usable - name_width - 1 - static_cast<int>(pct.size()) - 3 - static_cast<int>(right.size());
    if (bar_width < 10) {
        // Narrow terminal: give up the name first, then the bar.
        bar_width += name_width;
        name_width = 0;
    }
    std::string line;
    if (name_width > 0) line = Fit(f.name, name_width) + " ";
    line += pct;
    if (bar_width >= 10) {
        int filled = percent < 0 ? 0 : bar_width * percent / 100;
        std::string bar(bar_width, ' ');
        for (int i = 0; i < filled; ++i) bar[i] = '=';
        if (filled < bar_width && percent >= 0) bar[filled] = '>';
        line += " [" + bar + "]";
    }
    line += right;
    if (static_cast<int>(line.size()) > usable) line.resize(usable > 0 ? usable : 0);
    return line;
}

std::string RenderLine(const ProgressFigures& f) {
    std::string line = f.name + ": ";
    int percent = Percent(f);
    if (percent >= 0) line += std::to_string(percent) + "% ";
    line += HumanBytes(f.done);
    if (f.total > 0) line += " of " + HumanBytes(f.total);
    if (f.rate > 0) line += ", " + HumanBytes(f.rate) + "/s";
    if (percent >= 0 && percent < 100 && f.rate > 0) line += ", " + TimeLeft(f) + " left";
    return line;
}

ProgressStyle ChooseProgressStyle(bool quiet) {
    if (quiet) return ProgressStyle::kNone;
    return isatty(STDERR_FILENO) == 1 ? ProgressStyle::kBar : ProgressStyle::kLines;
}

Progress::Progress(HCLIENT client, ProgressStyle style, std::string name, std::uint64_t offset,
                   std::uint64_t known_total)
    : client_(client),
      style_(style),
      name_(std::move(name)),
      offset_(offset),
      known_total_(known_total),
      started_(std::chrono::steady_clock::now()) {
    if (style_ != ProgressStyle::kNone) {
        FtpRegisterEvent(client_, kTransferEvents, OnEvent, reinterpret_cast<DWORD_PTR>(this));
    }
}

Progress::~Progress() {
    if (style_ == ProgressStyle::kNone) return;
    FtpRegisterEvent(client_, kTransferEvents, nullptr, 0);
    EndStatusLine();
}

void Progress::OnEvent(HCLIENT, UINT, DWORD, DWORD_PTR param) {
    reinterpret_cast<Progress*>(param)->Show(false);
}

void Progress::Advance(std::uint64_t bytes) {
    counted_ = true;
    count_ += bytes;
    if (style_ == ProgressStyle::kNone) return;
    auto now = std::chrono::steady_clock::now();
    if (now - last_shown_ < std::chrono::seconds(1)) return;
    last_shown_ = now;
    Show(false);
}

ProgressFigures Progress::Figures() const {
    ProgressFigures figures;
    figures.name = name_;
    if (counted_) {
        figures.done = offset_ + count_;
        figures.total = known_total_;
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_);
        if (elapsed.count() > 0.05) {
            figures.rate =
                static_cast<std::uint64_t>(static_cast<double>(count_) / elapsed.count());
        }
        return figures;
    }
    FTPTRANSFERSTATUSEX status{};
    if (FtpGetTransferStatusExA(client_, &status)) {
        figures.done = offset_ + status.qwBytesCopied;
        figures.rate = status.qwBytesPerSecond;
        // On a resumed download the library's expected length may or may not count the
        // bytes already here; the caller's figure for the whole file is unambiguous.
        figures.total = known_total_ != 0 ? known_total_ : status.qwBytesTotal;
    }
    return figures;
}

void Progress::Show(bool final) {
    if (style_ == ProgressStyle::kNone) return;
    ProgressFigures figures = Figures();
    if (style_ == ProgressStyle::kBar) {
        DrawStatusLine(RenderBar(figures, TerminalWidth()));
    } else if (!final && std::chrono::steady_clock::now() - started_ >= std::chrono::seconds(1)) {
        // Logs get a line a second; a short transfer only its summary.
        PrintLine("qnftp: " + RenderLine(figures));
    }
}

void Progress::Finish(const char* verb) {
    if (style_ == ProgressStyle::kNone) return;
    Show(true);
    EndStatusLine();
    ProgressFigures figures = Figures();
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_);
    char summary[64];
    std::snprintf(summary, sizeof summary, " in %.1f s", elapsed.count());
    std::string line = "qnftp: " + std::string(verb) + " " + name_ + ": " +
                       std::to_string(figures.done - offset_) + " bytes" + summary;
    if (offset_ > 0) line += " (resumed at byte " + std::to_string(offset_) + ")";
    PrintLine(line);
}

}  // namespace qnftp
