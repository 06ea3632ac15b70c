// ls: the parsed listing (FtpGetFirstFile / FtpGetNextFile), or the server's own lines;
// with a wildcard, the entries of the directory that match.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "file_status_text.h"
#include "ls_format.h"
#include "printable.h"
#include "remote_glob.h"
#include "remote_paths.h"
#include "session.h"
#include "transfer_end.h"

namespace qnftp {
namespace {

// The listing's lines without their line ends; a listing stream hands out a line a read.
std::vector<std::string> ReadRawLines(const Session& session) {
    std::vector<std::string> lines;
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
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.remove_suffix(1);
        }
        lines.emplace_back(text);
    }
    return lines;
}

std::vector<FTPFILESTATUSEX> ReadEntries(const Session& session) {
    std::vector<FTPFILESTATUSEX> entries;
    FTPFILESTATUSEX status{};
    bool more = FtpGetFirstFileExA(session.client(), &status);
    while (more) {
        entries.push_back(status);
        more = FtpGetNextFileExA(session.client(), &status);
    }
    DWORD error = FtpGetLastError();
    if (error != ERROR_FTP_ENDOFLIST && error != ERROR_FTP_NOFILELIST) {
        session.Fail("cannot read the listing");
    }
    return entries;
}

// The parsed records drop a link's target; UNIX listings show it as "name -> target".
std::map<std::string, std::string> LinkTargets(const std::vector<FTPFILESTATUSEX>& entries,
                                               const std::vector<std::string>& lines) {
    std::map<std::string, std::string> targets;
    for (const FTPFILESTATUSEX& entry : entries) {
        if ((entry.dwFilePerms & FILE_SYMBOLIC_LINK) == 0) continue;
        std::string marker = std::string(" ") + entry.szFileName + " -> ";
        for (const std::string& line : lines) {
            std::size_t at = line.find(marker);
            if (at != std::string::npos) {
                targets[entry.szFileName] = line.substr(at + marker.size());
                break;
            }
        }
    }
    return targets;
}

int Width(const std::vector<std::string>& column) {
    std::size_t width = 0;
    for (const std::string& text : column) width = std::max(width, text.size());
    return static_cast<int>(width);
}

void PrintEntries(const std::vector<FTPFILESTATUSEX>& entries, const Options& options, bool exact,
                  const std::map<std::string, std::string>& targets) {
    bool long_form = options.long_listing;
    std::vector<std::string> links, owners, groups, sizes;
    for (const FTPFILESTATUSEX& entry : entries) {
        links.push_back(LinkCountText(entry.dwFileLinks));
        owners.push_back(entry.szFileOwner[0] ? Printable(entry.szFileOwner) : "-");
        groups.push_back(entry.szFileGroup[0] ? Printable(entry.szFileGroup) : "-");
        sizes.push_back(options.human_sizes ? HumanSize(entry.qwFileSize)
                                            : std::to_string(entry.qwFileSize));
    }
    int links_width = Width(links), owner_width = Width(owners), group_width = Width(groups),
        size_width = Width(sizes);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FTPFILESTATUSEX& entry = entries[i];
        std::printf("%s ", PermissionText(entry).c_str());
        if (long_form) {
            std::printf("%*s %-*s %-*s ", links_width, links[i].c_str(), owner_width,
                        owners[i].c_str(), group_width, groups[i].c_str());
        }
        std::string name = Printable(entry.szFileName);
        if (auto target = targets.find(entry.szFileName); target != targets.end()) {
            name += " -> " + Printable(target->second);
        }
        std::printf("%*s %s %s\n", size_width, sizes[i].c_str(),
                    DateText(entry.stFileDate, exact).c_str(), name.c_str());
    }
}

// The parsed listing is MLSD's where the server has it; the server's own lines (--raw, link
// targets) are always LIST's.
void OpenListing(const Session& session, const char* directory, const std::string& shown,
                 bool serverLines) {
    FtpSetDirectoryFormat(session.client(), serverLines ? FTP_DIRECTORY_UNIX : FTP_DIRECTORY_AUTO);
    session.Check(FtpOpenDirectoryA(session.client(), directory), "cannot list " + shown);
    FtpSetDirectoryFormat(session.client(), FTP_DIRECTORY_AUTO);
}

}  // namespace

// Some servers (vsftpd) answer LIST of a missing directory with an empty listing and 226;
// an empty listing of a directory that cannot be entered is the error it stands for.
void CheckListed(const Session& session, const std::string& path) {
    if (path.empty() || IsRemoteDirectory(session, path)) return;
    throw Failure(kExitRemote, session.Describe("cannot list " + path +
                                                ": no such directory (the listing was empty "
                                                "and CWD refused)"));
}

void RunLs(const Options& options, Urls& urls, SessionCache& sessions) {
    FtpUrl& url = urls.front();
    std::optional<RemotePattern> pattern = FindPattern(url.path);
    if (pattern && options.raw_listing) {
        throw UsageError("--raw prints the server's lines as they are: it takes no wildcards");
    }
    std::string path = pattern ? pattern->directory : Unquote(url.path);
    Session& session = sessions.For(url);
    const char* directory = path.empty() ? nullptr : path.c_str();
    std::string shown = path.empty() ? "the login directory" : path;
    std::vector<FTPFILESTATUSEX> entries;
    std::vector<std::string> lines;
    if (pattern) {
        entries = ExpandPattern(session, *pattern);
    } else {
        OpenListing(session, directory, shown, options.raw_listing);
        if (options.raw_listing) {
            lines = ReadRawLines(session);
        } else {
            entries = ReadEntries(session);
        }
        CheckTransferEnd(session, FtpCloseDirectory(session.client()), "listing of " + shown);
        if (entries.empty() && lines.empty()) CheckListed(session, path);
    }
    if (options.raw_listing) {
        for (const std::string& line : lines) std::printf("%s\n", Printable(line).c_str());
    } else {
        std::map<std::string, std::string> targets;
        bool has_links = std::any_of(entries.begin(), entries.end(), [](const FTPFILESTATUSEX& e) {
            return (e.dwFilePerms & FILE_SYMBOLIC_LINK) != 0;
        });
        if (options.long_listing && has_links) {
            // A second listing, read as the server's lines, for the targets.
            OpenListing(session, directory, shown, true);
            lines = ReadRawLines(session);
            CheckTransferEnd(session, FtpCloseDirectory(session.client()), "listing of " + shown);
            targets = LinkTargets(entries, lines);
        }
        SortEntries(entries, options.sort);
        PrintEntries(entries, options, session.ExactTimes(), targets);
    }
    if (std::fflush(stdout) != 0) throw Failure(kExitLocal, "cannot write to standard output");
}

}  // namespace qnftp
