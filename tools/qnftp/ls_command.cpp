// ls: the parsed listing (FtpGetFirstFile / FtpGetNextFile), or the server's own lines.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "file_status_text.h"
#include "session.h"
#include "transfer_end.h"

namespace qnftp {
namespace {

void PrintRawListing(const Session& session) {
    char line[4096];
    for (;;) {
        int n = FtpRead(session.client(), line, sizeof line);
        if (n == FTP_ERROR) {
            if (FtpGetLastError() == ERROR_FTP_EOF) break;
            session.Fail("cannot read the listing");
        }
        if (n == 0) {
            if (FtpEndOfFile(session.client())) break;
            continue;
        }
        std::string_view text(line, n);
        // The server's lines as they are, but with the local line end.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.remove_suffix(1);
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
}

std::vector<FTPFILESTATUS> ReadEntries(const Session& session) {
    std::vector<FTPFILESTATUS> entries;
    FTPFILESTATUS status{};
    bool more = FtpGetFirstFileA(session.client(), &status);
    while (more) {
        entries.push_back(status);
        more = FtpGetNextFileA(session.client(), &status);
    }
    DWORD error = FtpGetLastError();
    if (error != ERROR_FTP_ENDOFLIST && error != ERROR_FTP_NOFILELIST) {
        session.Fail("cannot read the listing");
    }
    return entries;
}

// Widths count bytes and are returned as int because printf's * takes an int. An empty column
// gives 0.
int Width(const std::vector<std::string>& column) {
    std::size_t width = 0;
    for (const std::string& text : column) width = std::max(width, text.size());
    return static_cast<int>(width);
}

void PrintEntries(const std::vector<FTPFILESTATUS>& entries, bool long_form) {
    std::vector<std::string> links, owners, groups, sizes;
    for (const FTPFILESTATUS& entry : entries) {
        links.push_back(std::to_string(entry.dwFileLinks));
        owners.push_back(entry.szFileOwner[0] ? entry.szFileOwner : "-");
        groups.push_back(entry.szFileGroup[0] ? entry.szFileGroup : "-");
        sizes.push_back(std::to_string(entry.dwFileSize));
    }
    int links_width = Width(links), owner_width = Width(owners), group_width = Width(groups),
        size_width = Width(sizes);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FTPFILESTATUS& entry = entries[i];
        std::printf("%s ", PermissionText(entry).c_str());
        if (long_form) {
            std::printf("%*s %-*s %-*s ", links_width, links[i].c_str(), owner_width,
                        owners[i].c_str(), group_width, groups[i].c_str());
        }
        std::printf("%*s %s %s\n", size_width, sizes[i].c_str(), DateText(entry.stFileDate).c_str(),
                    entry.szFileName);
    }
}

}  // namespace

void RunLs(const Options& options, const FtpUrl& url, Credentials credentials) {
    Session session(options, url, std::move(credentials));
    const char* directory = url.path.empty() ? nullptr : url.path.c_str();
    std::string shown = url.path.empty() ? "the login directory" : url.path;
    session.trace().Command(
        std::string(options.active ? "TYPE A, PORT, LIST" : "TYPE A, PASV, LIST") +
        (directory ? " " + url.path : ""));
    session.Check(FtpOpenDirectoryA(session.client(), directory), "cannot list " + shown);
    std::vector<FTPFILESTATUS> entries;
    if (options.raw_listing) {
        PrintRawListing(session);
    } else {
        entries = ReadEntries(session);
    }
    CheckTransferEnd(session, FtpCloseDirectory(session.client()), "listing of " + shown);
    if (!options.raw_listing) PrintEntries(entries, options.long_listing);
    if (std::fflush(stdout) != 0) throw Failure(kExitLocal, "cannot write to standard output");
}

}  // namespace qnftp
