// Every matching file of a directory in one call: what is listed and copied,
// what is skipped, where the files land, and the remote directory restored on
// every way out.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "frame/handles.h"
#include "platform/local_directory.h"
#include "support/portable.h"
#include "support/stream_fixture.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

// Tests the multiple-file calls against a scripted server, where listings, refusals and the
// starting directory are chosen by the test. ListWith sets the reply to LIST, ServeFiles answers
// each RETR with text made from the name, and the calls write into a temporary directory.
// CommandsOf then ends the session and returns the commands that matter, so a test can check their
// exact order as well as the files. Replies must be set before the call that triggers them, and
// anything needing the connection must come before CommandsOf.
std::string Listing(const Lines& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// The size column is fixed at 12 and does not follow the data served: "data of a.txt" has 13
// bytes.
std::string UnixFile(const std::string& name, bool directory = false) {
    return std::string(directory ? "drwxr-xr-x" : "-rw-r--r--") +
           "    1 1000     1000           12 Jan 02  2019 " + name;
}

// RETR answers with "data of NAME"; a name listed in `refused` gets a 550.
Handler ServeFiles(std::vector<std::string> refused = {}) {
    // The list is captured by copy because the handler runs long after ServeFiles has returned.
    return [refused](FakeFtpConnection& conn, const std::string& line) {
        // Skips the five characters of "RETR " and keeps the rest whole, so "RETR b c.txt" gives
        // "b c.txt".
        std::string name = line.substr(5);
        if (std::find(refused.begin(), refused.end(), name) != refused.end()) {
            conn.Reply("550 Permission denied.");
            return;
        }
        conn.Reply("150 Opening BINARY mode data connection.");
        conn.OpenData();
        conn.SendData("data of " + name);
        // In stream mode the closed data connection marks the end of the file, so it comes before
        // the 226.
        conn.CloseData();
        conn.Reply("226 Transfer complete.");
    };
}

class MultipleFilesTest : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        dir = MakeTempDirectory("qnf-multiple");
        ASSERT_FALSE(dir.empty());
        server.On("SIZE", "550 No SIZE here");
        server.On("STAT", "502 No STAT");
        server.On("RETR", ServeFiles());
        server.Once("PWD", "257 \"/home/bob\" is the current directory");
    }
    void TearDown() override {
        fs::remove_all(dir);
        StreamTest::TearDown();
    }

    // The same lines are sent whatever mask follows LIST, so a test must list what a server would
    // have selected.
    void ListWith(const Lines& lines) { server.On("LIST", Download{.chunks = {Listing(lines)}}); }

    static std::optional<std::string> Contents(const std::string& path) {
        std::ifstream in(Utf8Path(path), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> LocalNames(const std::string& where) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(where))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The commands of the call, from the first after the login on.
    Lines CommandsOf(HCLIENT h) {
        FtpDisconnect(h);
        EXPECT_TRUE(server.WaitForDisconnect());
        Lines lines = CommandsAfterLogin();
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string& l) {
                                       return l == "SYST" || l == "QUIT" ||
                                              l.rfind("TYPE", 0) == 0 || l == "PASV" ||
                                              l.rfind("SIZE", 0) == 0 || l.rfind("STAT", 0) == 0;
                                   }),
                    lines.end());
        return lines;
    }

    std::string dir;
};

TEST_F(MultipleFilesTest, DownloadsTheListedFilesIntoTheLocalDirectory) {
    // The directory is passed over, and the link counts under the name before its arrow, l.txt.
    ListWith({"total 3", UnixFile("a.txt"), UnixFile("docs", true), UnixFile("b c.txt"),
              "lrwxrwxrwx    1 1000     1000            5 Jan 02  2019 l.txt -> a.txt"});
    HCLIENT h = Login();
    ASSERT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/pub", "*.txt"), 0) << LastError();
    EXPECT_EQ(Contents(dir + "/a.txt"), "data of a.txt");
    EXPECT_EQ(Contents(dir + "/b c.txt"), "data of b c.txt");
    EXPECT_EQ(Contents(dir + "/l.txt"), "data of l.txt") << "links are not skipped";
    EXPECT_FALSE(fs::exists(dir + "/docs"));
    FTPFILESTATUS first;
    EXPECT_FALSE(FtpGetFirstFileA(h, &first)) << "the entry list is cleared";
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_NOFILELIST));
    // The first PWD finds the directory to return to, /home/bob; after the transfers the call goes
    // back there and asks again.
    EXPECT_EQ(CommandsOf(h), (Lines{"PWD", "CWD /pub", "PWD", "LIST *.txt", "RETR a.txt",
                                    "RETR b c.txt", "RETR l.txt", "CWD /home/bob", "PWD"}));
}

TEST_F(MultipleFilesTest, ALocalDirectoryEndingInASlashGetsNoSecondOne) {
    ListWith({UnixFile("a.txt")});
    HCLIENT h = Login();
    ASSERT_EQ(FtpGetMultipleFilesA(h, (dir + "/").c_str(), nullptr, nullptr), 0) << LastError();
    // The path of the last transfer shows how directory and name were joined; a file check would
    // not, since the system accepts a doubled slash.
    FTPTRANSFERSTATUS status;
    ASSERT_TRUE(FtpGetTransferStatusA(h, &status));
    EXPECT_EQ(std::string(status.szLocalFile), dir + "/a.txt");
    FtpDisconnect(h);
}

TEST_F(MultipleFilesTest, WithoutDirectoriesNamesStayAsTheyAreAndNothingIsChanged) {
    ListWith({UnixFile("one")});
    fs::path before = fs::current_path();
    // With an empty local directory the names are relative to the process's current directory, so
    // the test moves into dir for the call. The result is checked with EXPECT, not ASSERT, so that
    // the way back is taken even after a failure.
    fs::current_path(dir);
    HCLIENT h = Login();
    EXPECT_EQ(FtpGetMultipleFilesA(h, "", nullptr, nullptr), 0) << LastError();
    fs::current_path(before);
    EXPECT_EQ(Contents(dir + "/one"), "data of one");
    EXPECT_EQ(CommandsOf(h), (Lines{"PWD", "LIST", "RETR one"}))
        << "no directory change, and LIST without a mask";
}

TEST_F(MultipleFilesTest, NamesThatAreNotPlainFileNamesAreSkipped) {
    // A hostile listing tries to write outside the local directory.
    ListWith({UnixFile("../../escaped"), UnixFile("/tmp/qnf-absolute-escape"), UnixFile("sub/file"),
              UnixFile("back\\slash"), UnixFile("."), UnixFile(".."), UnixFile("good")});
    fs::create_directory(dir + "/inner");
    std::string local = dir + "/inner";
    HCLIENT h = Login();
    // Unusable names do not fail the call; they are passed over and "good" is still fetched.
    ASSERT_EQ(FtpGetMultipleFilesA(h, local.c_str(), nullptr, nullptr), 0) << LastError();
    EXPECT_EQ(LocalNames(local), std::vector<std::string>{"good"});
    EXPECT_EQ(LocalNames(dir), std::vector<std::string>{"inner"});
    EXPECT_FALSE(fs::exists("/tmp/qnf-absolute-escape"));
    // No RETR goes out for the other names, so they are dropped before the server is asked and not
    // merely before writing.
    EXPECT_EQ(CommandsOf(h), (Lines{"PWD", "LIST", "RETR good"}));
}

TEST_F(MultipleFilesTest, ListingsWithNothingToCopyFail) {
    // Nothing at all, no entry after the total line, and entries whose names are all rejected: the
    // three must end in the same error.
    const Lines listings[] = {
        {},
        {"total 0"},
        {UnixFile("../x"), UnixFile(".."), UnixFile("a/b")},
    };
    for (const auto& listing : listings) {
        SCOPED_TRACE(listing.size());
        ListWith(listing);
        HCLIENT h = Login();
        // Clears the error of the previous round, which is the same code and would otherwise
        // satisfy the check.
        FtpSetLastError(0);
        EXPECT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), nullptr, nullptr), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_NOFILELIST));
        FtpDisconnect(h);
    }
    EXPECT_TRUE(LocalNames(dir).empty());
}

TEST_F(MultipleFilesTest, FirstFailureEndsTheCallAndTheDirectoryIsRestored) {
    ListWith({UnixFile("one"), UnixFile("two"), UnixFile("three")});
    // Replaces the handler from SetUp, so that only "two" is refused.
    server.On("RETR", ServeFiles({"two"}));
    HCLIENT h = Login();
    EXPECT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/pub", nullptr), FTP_ERROR);
    // The 550 must still be the reported error although the CWD and PWD that restore the directory
    // come after it.
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    EXPECT_EQ(Contents(dir + "/one"), "data of one") << "copied files stay";
    EXPECT_FALSE(fs::exists(dir + "/three"));
    EXPECT_EQ(CommandsOf(h), (Lines{"PWD", "CWD /pub", "PWD", "LIST", "RETR one", "RETR two",
                                    "CWD /home/bob", "PWD"}));
}

TEST_F(MultipleFilesTest, ALocalFileThatCannotBeCreatedEndsTheCall) {
    ListWith({UnixFile("one"), UnixFile("two"), UnixFile("three")});
    fs::create_directory(dir + "/two");  // in the way of the second download
    HCLIENT h = Login();
    EXPECT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), nullptr, nullptr), FTP_ERROR);
    EXPECT_NE(LastError(), static_cast<DWORD>(ERROR_FTP_NONE));
    EXPECT_EQ(Contents(dir + "/one"), "data of one");
    EXPECT_FALSE(fs::exists(dir + "/three"));
    Lines commands = CommandsOf(h);
    // Only the third request is ruled out; whether "RETR two" was sent before the local file
    // failed is left open.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "RETR three"), 0);
}

TEST_F(MultipleFilesTest, CommonStartFailures) {
    HCLIENT h = Login();
    // A local directory that is missing or a file.
    std::ofstream(dir + "/plain") << "x";
    for (std::string local : {dir + "/missing", dir + "/plain"}) {
        EXPECT_EQ(FtpGetMultipleFilesA(h, local.c_str(), "/pub", nullptr), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_LOCALPATH));
        EXPECT_EQ(FtpPutMultipleFilesA(h, local.c_str(), "/pub", nullptr), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_LOCALPATH));
    }
    // A remote directory that cannot be entered: no listing is asked for.
    server.Once("CWD", "550 No such directory.");
    EXPECT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), "/nowhere", nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_ACCESS));
    // A data connection already open.
    ASSERT_EQ(FtpOpenFileA(h, "x", FTP_FILE_READ), 150);
    EXPECT_EQ(FtpGetMultipleFilesA(h, dir.c_str(), nullptr, nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_DATAOPEN));
    EXPECT_EQ(FtpPutMultipleFilesA(h, dir.c_str(), nullptr, nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_DATAOPEN));
    // The calls refused with ERROR_FTP_DATAOPEN leave the opened file as it was, so it is closed
    // here before the session ends.
    FtpCloseFile(h);
    Lines commands = CommandsOf(h);
    // Matches the beginning because a mask may follow LIST.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& l) { return l.rfind("LIST", 0) == 0; }),
              0);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "CWD /pub"), 0)
        << "the local directory is checked first";
}

TEST_F(MultipleFilesTest, LocalPathsLongerThanTheSystemTakesAreRefused) {
    // A name a file system takes (250 bytes) in a local directory that is itself within the
    // system's limit, but too deep for the two together. The limit is the system's own: a few
    // hundred bytes on one, thousands on another.
    const std::string longName(250, 'n');
    const std::size_t longest = platform::LongestLocalPath();
    std::string deep = dir;
    while (deep.size() + 1 + longName.size() <= longest) deep += "/" + std::string(50, 'd');
    ASSERT_LE(deep.size(), longest);
    fs::create_directories(deep);
    ListWith({UnixFile(longName)});
    HCLIENT h = Login();
    EXPECT_EQ(FtpGetMultipleFilesA(h, deep.c_str(), nullptr, nullptr), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_LOCALPATH));
    EXPECT_EQ(FtpPutMultipleFilesA(h, deep.c_str(), nullptr, longName.c_str()), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_LOCALPATH));
    FtpDisconnect(h);
}

TEST_F(MultipleFilesTest, UploadsMatchingLocalFilesAndSkipsDirectories) {
    std::ofstream(dir + "/a.txt") << "alpha";
    std::ofstream(dir + "/README") << "read me";
    std::ofstream(dir + "/b.bin") << "beta";
    // The name matches "*.txt", so only its being a directory keeps it out of the uploads.
    fs::create_directory(dir + "/sub.txt");
    struct Case {
        const char* mask;
        std::vector<std::string> stored;
    } cases[] = {
        {nullptr, {"README", "a.txt", "b.bin"}},  // "*.*": every file, dotted or not
        {"*.*", {"README", "a.txt", "b.bin"}},
        {"*.txt", {"a.txt"}},
        {"[ab].*", {"a.txt", "b.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask ? c.mask : "(null)");
        // A new server for each mask, so that its commands and uploads belong to this case alone.
        FakeFtpServer s;
        s.Once("PWD", "257 \"/home/bob\"");
        HCLIENT h = FtpConnectA("127.0.0.1", s.port(), 5);
        ASSERT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
        ASSERT_EQ(FtpPutMultipleFilesA(h, (dir + "/").c_str(), "/in", c.mask), 0) << LastError();
        FtpDisconnect(h);
        ASSERT_TRUE(s.WaitForDisconnect());
        std::vector<std::string> stored;
        for (const auto& line : s.Commands())
            if (line.rfind("STOR ", 0) == 0) stored.push_back(line.substr(5));
        // The order of uploads is not part of the check. Upper case sorts first, which puts README
        // ahead of a.txt.
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, c.stored);
        Lines commands = s.Commands();
        // Keeps the index below from wrapping around when too few commands were recorded.
        ASSERT_GE(commands.size(), 3u);
        EXPECT_EQ(commands[commands.size() - 3], "CWD /home/bob") << "then PWD and QUIT";
        std::vector<std::string> uploads = s.Uploads();
        std::sort(uploads.begin(), uploads.end());
        // Only the "*.txt" row stores a single file, whose contents must be those of a.txt.
        if (c.stored.size() == 1) {
            EXPECT_EQ(uploads, std::vector<std::string>{"alpha"});
        }
    }
}

TEST_F(MultipleFilesTest, UploadOfNothingFails) {
    fs::create_directory(dir + "/only-a-directory");
    HCLIENT h = Login();
    EXPECT_EQ(FtpPutMultipleFilesA(h, (dir + "/only-a-directory").c_str(), nullptr, nullptr),
              FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_NOFILELIST));
    // Here dir holds just the subdirectory and the mask matches nothing, which gives the same
    // error as the empty directory above.
    EXPECT_EQ(FtpPutMultipleFilesA(h, dir.c_str(), nullptr, "*.none"), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_NOFILELIST));
    FtpDisconnect(h);
}

TEST_F(MultipleFilesTest, WideFormsConvertTheirTexts) {
    ListWith({UnixFile("\xCE\xB1.txt")});
    std::u16string local(dir.begin(), dir.end());
    HCLIENT h = Login();
    ASSERT_EQ(FtpGetMultipleFilesW(h, W(local.c_str()), W(u"/p\u00fcb"), W(u"*.txt")), 0)
        << LastError();
    EXPECT_EQ(Contents(dir + "/\xCE\xB1.txt"), "data of \xCE\xB1.txt");
    Lines commands = CommandsOf(h);
    EXPECT_NE(std::find(commands.begin(), commands.end(),
                        "CWD /p\xC3\xBC"
                        "b"),
              commands.end());
}

}  // namespace
}  // namespace qnf::test
