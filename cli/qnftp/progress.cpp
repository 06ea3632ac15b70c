#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "status_line.h"

namespace qnftp {
namespace {

constexpr DWORD kTransferEvents = FTP_EVENT_GETFILE | FTP_EVENT_PUTFILE | FTP_EVENT_PROGRESS;

int TerminalWidth() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::string ClockText(std::uint64_t seconds) {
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
    std::optional<std::uint64_t> seconds = SecondsLeft(f.done, f.total, f.rate);
    return seconds ? ClockText(*seconds) : "--:--";
}

// What the run's closing line adds up: every file that ended well, from the start of the
// first to the end of the last.
struct RunTotal {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::chrono::steady_clock::time_point first_start{};
    std::chrono::steady_clock::time_point last_end{};
} run_total;

void CountInTotal(std::uint64_t bytes, std::chrono::steady_clock::time_point start,
                  std::chrono::steady_clock::time_point end) {
    if (run_total.files == 0 || start < run_total.first_start) run_total.first_start = start;
    ++run_total.files;
    run_total.bytes += bytes;
    run_total.last_end = end;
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
                  f.rate == 0 ? "-- B" : HumanBytes(f.rate).c_str(), TimeLeft(f).c_str());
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
      started_(Clock::now()),
      meter_(started_) {
    if (style_ != ProgressStyle::kNone) {
        FtpRegisterEvent(client_, kTransferEvents, OnEvent, reinterpret_cast<DWORD_PTR>(this));
    }
}

Progress::~Progress() {
    if (style_ == ProgressStyle::kNone) return;
    FtpRegisterEvent(client_, kTransferEvents, nullptr, 0);
    EndStatusLine();
}

void Progress::EachFile(const std::string& directory, const char* verb) {
    directory_ = directory;
    verb_ = verb;
}

void Progress::OnEvent(HCLIENT, UINT event, DWORD, DWORD_PTR param) {
    auto* self = reinterpret_cast<Progress*>(param);
    if (self->verb_ != nullptr && (event == FTP_EVENT_GETFILE || event == FTP_EVENT_PUTFILE))
        self->NextFile();
    self->Show(false);
}

// A directory copy starts its next file: the one before it ended well, or the library would
// not have gone on.
void Progress::NextFile() {
    if (file_open_) EndFile(verb_);
    FTPTRANSFERSTATUSEX status{};
    FtpGetTransferStatusExA(client_, &status);
    std::string name = status.szRemoteFile;
    open_remote_ = name;
    if (std::size_t slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    name_ = directory_.empty() ? name : directory_ + "/" + name;
    // The library tells of an extra session's file once it is copied, its bytes all there.
    after_the_fact_ = status.qwBytesCopied > 0;
    started_ = Clock::now();
    meter_.Restart(started_);
    last_shown_ = {};
    file_open_ = true;
}

void Progress::Advance(std::uint64_t bytes) {
    counted_ = true;
    count_ += bytes;
    if (style_ == ProgressStyle::kNone) return;
    auto now = Clock::now();
    if (now - last_shown_ < std::chrono::seconds(1)) return;
    last_shown_ = now;
    Show(false);
}

ProgressFigures Progress::Figures(bool final) {
    ProgressFigures figures;
    figures.name = name_;
    auto now = Clock::now();
    if (counted_) {
        meter_.Note(now, count_);
        figures.done = offset_ + count_;
        figures.total = known_total_;
    } else {
        FTPTRANSFERSTATUSEX status{};
        if (FtpGetTransferStatusExA(client_, &status)) {
            meter_.Note(now, status.qwBytesCopied);
            figures.done = offset_ + status.qwBytesCopied;
            // On a resumed download the library's expected length may or may not count the
            // bytes already here; the caller's figure for the whole file is unambiguous.
            figures.total = known_total_ != 0 ? known_total_ : status.qwBytesTotal;
        }
    }
    figures.rate = final ? meter_.Average(now) : meter_.Recent(now);
    return figures;
}

void Progress::Show(bool final) {
    if (style_ == ProgressStyle::kNone) return;
    ProgressFigures figures = Figures(final);
    if (style_ == ProgressStyle::kBar) {
        DrawStatusLine(RenderBar(figures, TerminalWidth()));
    } else if (!final && Clock::now() - started_ >= std::chrono::seconds(1)) {
        // Logs get a line a second; a short transfer only its summary.
        PrintLine("qnftp: " + RenderLine(figures));
    }
}

void Progress::EndFile(const char* verb) {
    EndStatusLine();
    auto now = Clock::now();
    std::uint64_t moved = meter_.moved();
    file_open_ = false;
    if (after_the_fact_) {
        // Its time is the library's, in whole seconds: no rate to tell from it.
        PrintLine("qnftp: " + std::string(verb) + " " + name_ + ": " + std::to_string(moved) +
                  " bytes, over another connection");
        CountInTotal(moved, now, now);
        return;
    }
    char summary[64];
    std::snprintf(summary, sizeof summary, " in %.1f s, ", meter_.Seconds(now));
    std::string line = "qnftp: " + std::string(verb) + " " + name_ + ": " + std::to_string(moved) +
                       " bytes" + summary + HumanBytes(meter_.Average(now)) + "/s";
    if (offset_ > 0) line += " (resumed at byte " + std::to_string(offset_) + ")";
    PrintLine(line);
    CountInTotal(moved, started_, now);
}

void Progress::Finish(const char* verb) {
    if (style_ == ProgressStyle::kNone) return;
    if (verb_ != nullptr) {
        // Each file's last frame was drawn at its closing event; the status describes the
        // client's own last file now, which need not be the last one told of.
        if (file_open_) EndFile(verb);
        return;
    }
    Show(true);
    EndFile(verb);
}

void Progress::EndAfterFailure(const char* verb, bool refused) {
    if (verb_ == nullptr || !file_open_) return;
    FTPTRANSFERSTATUSEX status{};
    FtpGetTransferStatusExA(client_, &status);
    if (refused || open_remote_ != status.szRemoteFile) {
        if (style_ != ProgressStyle::kNone) EndFile(verb);
        return;
    }
    file_open_ = false;
    EndStatusLine();
}

void PrintRunTotal(bool quiet, int failed) {
    if (quiet || run_total.files + static_cast<std::uint64_t>(failed) < 2) return;
    auto seconds = std::chrono::duration<double>(run_total.last_end - run_total.first_start);
    char line[160];
    std::snprintf(line, sizeof line, "qnftp: %llu file%s, %llu bytes (%s) in %.1f s, %s/s",
                  static_cast<unsigned long long>(run_total.files), run_total.files == 1 ? "" : "s",
                  static_cast<unsigned long long>(run_total.bytes),
                  HumanBytes(run_total.bytes).c_str(), seconds.count(),
                  HumanBytes(BytesPerSecond(run_total.bytes, seconds.count())).c_str());
    std::string text = line;
    if (failed > 0) text += ", " + std::to_string(failed) + " failed";
    PrintLine(text);
}

}  // namespace qnftp
