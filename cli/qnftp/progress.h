// Progress of FtpGetFile and FtpPutFile on standard error: a bar redrawn in place when it is
// a terminal, a plain line a second otherwise, nothing with -q. Driven by the library's
// progress events and its transfer status; the rate and time left come from our own clock
// (the library's rate counts whole seconds only).
#pragma once

#include <qnfcli32.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "progress_rate.h"

namespace qnftp {

enum class ProgressStyle { kNone, kBar, kLines };

// kBar when standard error is a terminal, kLines otherwise, kNone when quiet.
ProgressStyle ChooseProgressStyle(bool quiet);

struct ProgressFigures {
    std::string name;
    std::uint64_t done = 0;
    std::uint64_t total = 0;  // 0: unknown
    std::uint64_t rate = 0;   // bytes a second, 0: not known yet
};

// One frame of the bar, at most `width` - 1 columns so that the terminal never wraps it:
// name, percentage, bar, bytes, rate, time left. Parts are dropped from the right when the
// terminal is narrow.
std::string RenderBar(const ProgressFigures& figures, int width);
// The plain form: "name: 45% 1.2 MiB of 2.6 MiB, 300 KiB/s, 0:05 left".
std::string RenderLine(const ProgressFigures& figures);
// 1536 -> "1.5 KiB"
std::string HumanBytes(std::uint64_t bytes);

class Progress {
  public:
    // Registers for the client's transfer events. `offset`: bytes already present locally
    // (resume), added to the library's count; `known_total`: the file's whole length when
    // the caller knows it (0: take the library's figure).
    Progress(HCLIENT client, ProgressStyle style, std::string name, std::uint64_t offset,
             std::uint64_t known_total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // For the library's calls that copy a directory's files: each file the client copies
    // gets its own bar, named `directory`/NAME, and its own summary as it ends. `verb`:
    // "got" or "put".
    void EachFile(const std::string& directory, const char* verb);

    // The last frame and a summary ("verb name: bytes in seconds, rate"), after a success.
    void Finish(const char* verb);

    // For the library's calls that copy several files, after the call failed: the file
    // under way on the client's own connection is ended as copied when the library went on
    // to another since, or when the failure was a refusal (`refused`), which comes before
    // any data; otherwise it is the one that failed and gets no line.
    void EndAfterFailure(const char* verb, bool refused);

    // Streams (FtpRead / FtpWrite) raise no progress events: their caller counts the bytes
    // instead, and the first call turns the library's figures off.
    void Advance(std::uint64_t bytes);

  private:
    using Clock = RateMeter::Clock;

    static void OnEvent(HCLIENT client, UINT event, DWORD error, DWORD_PTR param);
    void NextFile();
    void EndFile(const char* verb);
    ProgressFigures Figures(bool final);
    void Show(bool final);

    HCLIENT client_;
    ProgressStyle style_;
    std::string name_;
    std::uint64_t offset_;
    std::uint64_t known_total_;
    Clock::time_point started_;
    RateMeter meter_;
    bool counted_ = false;
    std::uint64_t count_ = 0;
    Clock::time_point last_shown_{};
    // EachFile: where the files go, and whether one is under way.
    std::string directory_;
    const char* verb_ = nullptr;
    bool file_open_ = false;
    bool after_the_fact_ = false;  // an extra session's file, told of once it is copied
    std::string open_remote_;      // the remote name of the file under way
};

// The files and bytes of the whole run, for its closing line.
void PrintRunTotal(bool quiet, int failed);

}  // namespace qnftp
