// Listing lines parsed per second, per layout, on one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "listing/client_parsing.h"
#include "listing/listing_state.h"

namespace {

// Realistic lines as the listing reader hands them over (line feed dropped).
const std::vector<const char*> kUnixLines = {
    "-rw-r--r--    1 1001     1001     5368709120 Feb 29  2020 big-5GiB.sparse\r",
    "-rw-r--r--    1 1001     1001           15 Dec 22 15:28 file with spaces.txt\r",
    "lrwxrwxrwx    1 1001     1001           10 Dec 22 15:28 link-to-normal -> normal.txt\r",
    "-rw-r--r--    1 1001       ftptest          2048 Jun 15  2001 old-2001.bin\r",
    "drwxr-xr-x    2 1001       ftptest            60 Jan  2  2019 subdir\r",
    "-rw-r--r--   1 ftptest  ftptest      4096 Dec 22 13:28 recent.bin\r",
    "-rwxr-x---   1 alice    staff       10240 Nov  3 09:41 report final.txt\r",
    "drwxrwsr-t   5 root     staff        4096 Mar  1  2002 shared\r",
};

// Covers two-digit and four-digit years, the 12 AM and 12 PM ends of the clock, and directories
// that show <DIR> where files show a size.
const std::vector<const char*> kMsdosLines = {
    "03-14-03  04:12PM       <DIR>          Old Reports\r",
    "12-01-1999  12:05AM                73728 SETUP.EXE\r",
    "07-22-21  09:15AM              1048576 archive-2021.zip\r",
    "11-30-20  11:59PM       <DIR>          Program Files\r",
    "01-05-22  01:00PM                  512 readme.txt\r",
    "02-28-19  06:45AM             20480000 backup.bak\r",
};

// Varies the optional parts: a size given as a pair (12/14), days padded with a space, empty
// protection groups, and a last line that stops after the time with no owner or protection.
const std::vector<const char*> kVmsLines = {
    "BACKUP.DIR;1          3  12-MAR-2002 17:05:33  [STAFF,JONES]  (RWE,RWE,RE,E)\r",
    "LOGIN.COM;3           2   5-JAN-2003 11:20:00  [STAFF,JONES]  (RWED,RWED,RE,)\r",
    "REPORT.TXT;12     12/14  28-FEB-2001 08:00:12  [SYSTEM]       (RWED,RWED,,RE)\r",
    "DATA.DAT;1          128   1-DEC-1999 23:59:59  [USERS,SMITH]  (RWED,RWED,R,R)\r",
    "NOTES.TXT;4           1  15-JUL-2004 10:10:10\r",
};

// Mixes entries that carry a time of day with entries that carry a year, and flag columns that are
// set with ones that are all dashes.
const std::vector<const char*> kSterlingLines = {
    "-ART------TCP B MAILBOX1 ACCT7 20480 Mar 10 16:12 PAYROLL.DAT\r",
    "-A-T------FTP B MAILBOX2 ACCT7  1024 Jan  2  2002 ORDERS.DAT\r",
    "----------BSC B MAILBOX1 SALES 81920 Nov 30 09:00 INVOICES.DAT\r",
    "-ART------ASC B MAILBOX3 ACCT9   512 Feb 14  2003 NOTES.TXT\r",
};

// Shared body of the benchmarks below. One iteration parses the whole set of lines, so the result
// is an average over the mix and not the cost of one line.
void ParseLines(benchmark::State& state, DWORD format, int serverType,
                const std::vector<const char*>& lines) {
    // Allocated once, before the timed loop, so that building the state is not measured.
    auto listing = std::make_unique<qnf::ListingState>();
    for (auto _ : state) {
        for (const char* line : lines) {
            // Set again before each line because the state is shared between lines. With
            // FTP_DIRECTORY_AUTO this puts every line back to an undetected layout, not only the
            // first.
            listing->directoryFormat = format;
            qnf::LISTENTRY* entry = qnf::ParseListingLine(*listing, serverType, line);
            // Keeps the compiler from dropping the parse as unused work. The entry belongs to the
            // caller and is released with free, so the allocation and its release are part of the
            // measured time.
            benchmark::DoNotOptimize(entry);
            std::free(entry);
        }
    }
    // Turns iterations into lines for the items-per-second figure: 1000 iterations over the 8 Unix
    // lines count as 8000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

void BM_Unix(benchmark::State& s) {
    ParseLines(s, FTP_DIRECTORY_UNIX, FTP_SERVER_UNIX, kUnixLines);
}
void BM_Msdos(benchmark::State& s) {
    ParseLines(s, FTP_DIRECTORY_MSDOS, FTP_SERVER_WINDOWS, kMsdosLines);
}
void BM_Vms(benchmark::State& s) {
    ParseLines(s, FTP_DIRECTORY_VMS, FTP_SERVER_VMS, kVmsLines);
}
void BM_Sterling(benchmark::State& s) {
    ParseLines(s, FTP_DIRECTORY_STERLING_1, FTP_SERVER_UNKNOWN, kSterlingLines);
}
// The first line of a listing also detects the layout.
void BM_UnixDetected(benchmark::State& s) {
    // Uses the same lines and server type as BM_Unix, so the gap between the two results is the
    // cost of detecting the layout.
    ParseLines(s, FTP_DIRECTORY_AUTO, FTP_SERVER_UNIX, kUnixLines);
}

}  // namespace

BENCHMARK(BM_Unix);
BENCHMARK(BM_Msdos);
BENCHMARK(BM_Vms);
BENCHMARK(BM_Sterling);
BENCHMARK(BM_UnixDetected);
BENCHMARK_MAIN();
