// Whole-file downloads and uploads between local files and the fake server, and the
// transfer status they leave behind.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "data/data_state.h"
#include "frame/handles.h"
#include "platform/kernel.h"
#include "qnfwin.h"
#include "support/portable.h"
#include "support/stream_fixture.h"
#include "support/wide_text.h"
#include "transfers/transfer_state.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

// An event as the callback saw it, with the status figures at that moment.
struct Seen {
    UINT event;
    DWORD total;
    DWORD copied;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> g_seen;
HWND g_windowDuringTransfer = nullptr;

void Record(HCLIENT h, UINT event, DWORD, DWORD_PTR) {
    FTPTRANSFERSTATUS status;
    ASSERT_TRUE(FtpGetTransferStatusA(h, &status));
    g_seen.push_back({event, status.dwBytesTotal, status.dwBytesCopied});
    if (FtpClient* client = GetClientRecord(h)) g_windowDuringTransfer = client->notifyWindow;
}

std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

class WholeFileTest : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        g_seen.clear();
        g_windowDuringTransfer = nullptr;
        dir = MakeTempDirectory("qnf-whole-file");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        fs::remove_all(dir);
        StreamTest::TearDown();
    }

    // A logged-in client in image type whose transfer events are recorded.
    HCLIENT ImageClient(bool passive = true) {
        HCLIENT h = Login(passive);
        EXPECT_EQ(FtpRegisterEvent(h, FTP_EVENT_GETFILE | FTP_EVENT_PUTFILE | FTP_EVENT_PROGRESS,
                                   Record, 0),
                  0);
        EXPECT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
        return h;
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    static std::optional<std::string> Contents(const std::string& path) {
        std::ifstream in(Utf8Path(path), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const std::string& path, const std::string& data) {
        std::ofstream(path, std::ios::binary) << data;
    }

    // Whether this process still has a descriptor open on `path`.
    static bool HeldOpen(const std::string& path) {
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ignored;
            if (fs::read_symlink(entry.path(), ignored) == path) return true;
        }
        return false;
    }

    static bool Contains(const Lines& lines, const std::string& prefix) {
        for (const auto& line : lines)
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::string dir;
};

using WholeFiles = OverEachChannel<WholeFileTest>;
QNF_OVER_EACH_CHANNEL(WholeFiles);

struct LengthCase {
    const char* sizeReply;
    DWORD totalWhileCopying;
};

// The expected length comes from SIZE; without one it stays 0 during the copy and becomes
// the bytes copied at the end. FtpRead fills the whole 4096-byte buffer each time, so
// 10,000 bytes take three chunks: progress after the first, then once at the end.
TEST_P(WholeFiles, ImageDownloadInBufferSizedChunks) {
    const std::string data = Pattern(10000);
    const LengthCase cases[] = {{"213 10000", 10000}, {"550 SIZE not allowed", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeReply);
        server.On("SIZE", c.sizeReply);
        server.On("STAT", "502 No STAT");
        server.On("RETR", Download{.chunks = {data}});
        g_seen.clear();
        HCLIENT h = ImageClient();
        const std::string target = Path("image.bin");
        ASSERT_EQ(FtpGetFileA(h, target.c_str(), "dir/image.bin", 0), 0) << LastError();
        EXPECT_EQ(Contents(target), data);
        const DWORD during = c.totalWhileCopying;
        EXPECT_EQ(g_seen, (std::vector<Seen>{{FTP_EVENT_GETFILE, during, 0},
                                             {FTP_EVENT_PROGRESS, during, 4096},
                                             {FTP_EVENT_PROGRESS, 10000, 10000}}));

        FTPTRANSFERSTATUS status;
        ASSERT_TRUE(FtpGetTransferStatusA(h, &status));
        EXPECT_STREQ(status.szLocalFile, target.c_str());
        EXPECT_STREQ(status.szRemoteFile, "dir/image.bin");
        EXPECT_EQ(status.dwBytesTotal, 10000u);
        EXPECT_EQ(status.dwBytesCopied, 10000u);
        EXPECT_EQ(status.dwTimeEstimated, 0u);
        FtpDisconnect(h);
        ASSERT_TRUE(server.WaitForDisconnect(server.Connections() - 1));
        Lines lines = server.Commands(server.Connections() - 1);
        auto size = std::find(lines.begin(), lines.end(), "SIZE dir/image.bin");
        auto retr = std::find(lines.begin(), lines.end(), "RETR dir/image.bin");
        EXPECT_TRUE(size < retr) << "the length is asked for before the transfer";
    }
}

TEST_P(WholeFiles, ProgressAtMostOnceASecondPlusOnceAtTheEnd) {
    const std::string block = Pattern(4096);
    server.On("SIZE", "213 12288");
    server.On("RETR", Download{.chunks = {block, block, block}, .pause = Millis(700)});
    HCLIENT h = ImageClient();
    ASSERT_EQ(FtpGetFileA(h, Path("slow").c_str(), "slow", 0), 0) << LastError();
    // Chunks arrive at about 0, 0.7 and 1.4 s: the second is too close to the first.
    EXPECT_EQ(g_seen, (std::vector<Seen>{{FTP_EVENT_GETFILE, 12288, 0},
                                         {FTP_EVENT_PROGRESS, 12288, 4096},
                                         {FTP_EVENT_PROGRESS, 12288, 12288},
                                         {FTP_EVENT_PROGRESS, 12288, 12288}}));
    FtpDisconnect(h);
}

TEST_P(WholeFiles, UploadsWithStorOrAppe) {
    const std::string data = Pattern(10000);
    const std::string source = Path("source.bin");
    Write(source, data);
    HCLIENT h = ImageClient();
    for (BOOL append : {0, 1}) {
        g_seen.clear();
        ASSERT_EQ(FtpPutFileA(h, source.c_str(), "up.bin", append), 0) << LastError();
        EXPECT_EQ(g_seen, (std::vector<Seen>{{FTP_EVENT_PUTFILE, 10000, 0},
                                             {FTP_EVENT_PROGRESS, 10000, 4096},
                                             {FTP_EVENT_PROGRESS, 10000, 10000}}));
        FTPTRANSFERSTATUS status;
        ASSERT_TRUE(FtpGetTransferStatusA(h, &status));
        EXPECT_STREQ(status.szLocalFile, source.c_str());
        EXPECT_STREQ(status.szRemoteFile, "up.bin");
        EXPECT_EQ(status.dwBytesCopied, 10000u);
    }
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(server.Uploads(), (std::vector<std::string>{data, data}));
    Lines lines = CommandsAfterLogin();
    EXPECT_TRUE(Contains(lines, "STOR up.bin"));
    EXPECT_TRUE(Contains(lines, "APPE up.bin"));
    EXPECT_FALSE(Contains(lines, "SIZE")) << "an upload's length is the local file's";
}

// Where the downloaded bytes land in the local file.
struct PlacementCase {
    const char* name;
    std::optional<std::string> before;  // nullopt: no local file
    BOOL append;
    std::optional<DWORD> restart;
    std::optional<std::string> after;  // nullopt: the call fails and no file is made
};

TEST_P(WholeFiles, LocalFilePlacement) {
    server.On("RETR", Download{.chunks = {"0123456789"}});
    const PlacementCase cases[] = {
        {"create truncates", "an older and longer file", 0, {}, "0123456789"},
        {"append to existing", "abc", 1, {}, "abc0123456789"},
        {"append creates", std::nullopt, 1, {}, "0123456789"},
        // The stale tail beyond the offset is cut off: the file is the remote file.
        {"restart overwrites from the offset", "01234XXXXXXXXXXXXX", 0, 5, "0123456789"},
        {"restart needs the local file", std::nullopt, 0, 5, std::nullopt},
    };
    HCLIENT h = ImageClient();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Path("placed");
        fs::remove(target);
        if (c.before) Write(target, *c.before);
        if (c.restart) {
            ASSERT_EQ(FtpRestart(h, *c.restart), 0);
        }
        int result = FtpGetFileA(h, target.c_str(), "remote", c.append);
        if (c.after) {
            EXPECT_EQ(result, 0) << LastError();
        } else {
            EXPECT_EQ(result, FTP_ERROR);
            EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_OPENFILE));
        }
        EXPECT_EQ(Contents(target), c.after);
        EXPECT_FALSE(HeldOpen(target));
    }
    // The failed restart closed its stream and is forgotten: the next transfer starts at 0.
    ASSERT_EQ(FtpGetFileA(h, Path("plain").c_str(), "remote", 0), 0);
    EXPECT_EQ(Contents(Path("plain")), "0123456789");
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    Lines lines = CommandsAfterLogin();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "REST 5"), 2);
    EXPECT_EQ(lines[lines.size() - 3], "PASV");
    EXPECT_EQ(lines[lines.size() - 2], "RETR remote");
    EXPECT_TRUE(server.Failures().empty());
}

TEST_P(WholeFiles, RestartedUploadSendsFromTheOffset) {
    const std::string source = Path("source");
    Write(source, "abcdefghij");
    HCLIENT h = ImageClient();
    ASSERT_EQ(FtpRestart(h, 4), 0);
    ASSERT_EQ(FtpPutFileA(h, source.c_str(), "target", 0), 0) << LastError();
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(server.Uploads(), (std::vector<std::string>{"efghij"}));
    Lines lines = CommandsAfterLogin();
    auto rest = std::find(lines.begin(), lines.end(), "REST 4");
    EXPECT_TRUE(rest < std::find(lines.begin(), lines.end(), "STOR target"));
}

struct LocalFailureCase {
    const char* name;
    bool upload;
    std::string local;
    DWORD error;
    bool serverContacted;  // a data connection was opened before the local file failed
};

// A local file that cannot be used fails the call; any stream that was opened is closed and
// the client goes on working.
TEST_P(WholeFiles, LocalFileFailures) {
    const std::string data = Pattern(10000);
    server.On("RETR", Download{.chunks = {data}});
    fs::create_directory(Path("a directory"));
    const LocalFailureCase cases[] = {
        {"download into a missing directory", false, Path("missing/file"), ERROR_FTP_CREATEFILE,
         true},
        {"download into a full device", false, "/dev/full", ERROR_FTP_WRITEFILE, true},
        {"upload of a missing file", true, Path("absent"), ERROR_FTP_OPENFILE, false},
        {"upload of a directory", true, Path("a directory"), ERROR_FTP_OPENFILE, false},
    };
    HCLIENT h = ImageClient();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t before = server.Commands().size();
        int result = c.upload ? FtpPutFileA(h, c.local.c_str(), "remote", 0)
                              : FtpGetFileA(h, c.local.c_str(), "remote", 0);
        EXPECT_EQ(result, FTP_ERROR);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_FALSE(HeldOpen(c.local));
        Lines all = server.Commands();
        Lines sent(all.begin() + static_cast<long>(before), all.end());
        EXPECT_EQ(Contains(sent, "PASV"), c.serverContacted);
        // Nothing is left open: the next transfer works on the same client.
        ASSERT_EQ(FtpGetFileA(h, Path("after").c_str(), "remote", 0), 0) << LastError();
        EXPECT_EQ(Contents(Path("after")), data);
    }
    EXPECT_TRUE(server.Uploads().empty());
    FtpDisconnect(h);
}

// The local write fails while the server is still sending: closing the unfinished stream
// makes the server refuse the transfer and the client rebuild its control connection, and
// the call still reports the local failure.
TEST_P(WholeFiles, WriteFailureWinsOverTheRebuildItCauses) {
    std::vector<std::string> chunks(64, Pattern(65536));
    server.On("RETR", Download{.chunks = chunks, .pause = Millis(5)});
    HCLIENT h = ImageClient();
    EXPECT_EQ(FtpGetFileA(h, "/dev/full", "big", 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_WRITEFILE));
    EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "the client is usable";
    FtpDisconnect(h);
}

struct FinalReplyCase {
    const char* name;
    bool upload;
    std::string done;
    DWORD error;
};

// A final reply that reports failure fails the whole-file call, downloads included: the
// data may have ended early. The partial local file stays.
TEST_P(WholeFiles, RefusedFinalReplyFailsTheTransfer) {
    const std::string data = Pattern(5000);
    const std::string source = Path("source");
    Write(source, data);
    const FinalReplyCase cases[] = {
        {"download", false, "426 Connection closed; transfer aborted.", ERROR_FTP_CANCELED},
        {"upload", true, "452 Insufficient storage space.", ERROR_FTP_NOSPACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.upload)
            server.Once("STOR", Upload{.done = c.done});
        else
            server.Once("RETR", Download{.chunks = {data}, .done = c.done});
        HCLIENT h = ImageClient();
        const std::string target = Path("partial");
        int result = c.upload ? FtpPutFileA(h, source.c_str(), "remote", 0)
                              : FtpGetFileA(h, target.c_str(), "remote", 0);
        EXPECT_EQ(result, FTP_ERROR);
        EXPECT_EQ(LastError(), c.error);
        if (!c.upload) {
            EXPECT_EQ(Contents(target), data);
        }
        EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "the client is usable";
        FtpDisconnect(h);
    }
}

struct ShortCase {
    const char* name;
    DWORD type;
    const char* sizeReply;
    BOOL append;
    bool restart;
    bool fails;
};

// An image download that ends, cleanly and with 226, short of the size the server announced
// lost data: the call fails and the partial file stays for a resume. Where the count may
// rightly differ (text type, a restart or an append, a length from a listing) it does not.
TEST_P(WholeFiles, DownloadShortOfTheAnnouncedSizeFails) {
    const std::string data = Pattern(500);
    const ShortCase cases[] = {
        {"image, short", FILE_TYPE_IMAGE, "213 1000", 0, false, true},
        {"image, whole", FILE_TYPE_IMAGE, "213 500", 0, false, false},
        {"text type", FILE_TYPE_ASCII, "213 1000", 0, false, false},
        {"append", FILE_TYPE_IMAGE, "213 1000", 1, false, false},
        {"restart", FILE_TYPE_IMAGE, "213 1000", 0, true, false},
        {"size unknown", FILE_TYPE_IMAGE, "550 No SIZE", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.On("SIZE", c.sizeReply);
        server.On("STAT", "502 No STAT");
        server.Once("RETR", Download{.chunks = {data}});
        HCLIENT h = ImageClient();
        ASSERT_EQ(FtpSetFileType(h, c.type), 200);
        const std::string target = Path("short");
        Write(target, c.restart ? data.substr(0, 100) : "");
        if (c.restart) {
            ASSERT_EQ(FtpRestart(h, 100), 0);
        }
        FtpSetLastError(ERROR_FTP_NONE);
        int result = FtpGetFileA(h, target.c_str(), "remote", c.append);
        if (c.fails) {
            EXPECT_EQ(result, FTP_ERROR);
            EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_DATACLOSED));
        } else {
            EXPECT_EQ(result, 0) << LastError();
        }
        EXPECT_EQ(Contents(target), data) << "what came stays";
        EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "the client is usable";
        FtpDisconnect(h);
    }
}

struct RefusalCase {
    const char* reply;
    int result;
    DWORD error;
};

// Without a data connection nothing local is made; a positive answer is passed back.
TEST_P(WholeFiles, ServerAnswersWithoutDataConnection) {
    const RefusalCase cases[] = {{"550 No such file.", FTP_ERROR, ERROR_FTP_ACCESS},
                                 {"250 Nothing to send.", 250, ERROR_FTP_NONE}};
    HCLIENT h = ImageClient();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        server.Once("RETR", c.reply);
        FtpSetLastError(ERROR_FTP_NONE);
        EXPECT_EQ(FtpGetFileA(h, Path("never").c_str(), "remote", 0), c.result);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_FALSE(fs::exists(Path("never")));
        EXPECT_TRUE(g_seen.empty()) << "no copy, no events";
    }
    FtpDisconnect(h);
}

TEST_P(WholeFiles, ArgumentAndStateChecks) {
    Write(Path("source"), "x");
    HCLIENT h = ImageClient();
    EXPECT_EQ(FtpGetFileA(h, nullptr, "remote", 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(FtpPutFileA(h, "", "remote", 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(FtpGetFileA(h, Path("x").c_str(), nullptr, 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));

    ASSERT_EQ(FtpOpenFileA(h, "open", FTP_FILE_READ), 150);
    EXPECT_EQ(FtpGetFileA(h, Path("x").c_str(), "remote", 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_DATAOPEN));
    EXPECT_EQ(FtpPutFileA(h, Path("source").c_str(), "remote", 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_DATAOPEN));
    EXPECT_EQ(FtpCloseFile(h), 226);
    EXPECT_FALSE(fs::exists(Path("x")));

    // A successful call leaves the error it found.
    FtpSetLastError(ERROR_FTP_TIMEOUT);
    EXPECT_EQ(FtpPutFileA(h, Path("source").c_str(), "remote", 0), 0);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));

    FTPTRANSFERSTATUS narrow;
    FTPTRANSFERSTATUSW wide;
    EXPECT_FALSE(FtpGetTransferStatusA(h, nullptr));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_FALSE(FtpGetTransferStatusW(h, nullptr));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    FtpDisconnect(h);
    EXPECT_FALSE(FtpGetTransferStatusA(h, &narrow));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    EXPECT_FALSE(FtpGetTransferStatusW(h, &wide));
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    EXPECT_EQ(FtpGetFileA(h, Path("x").c_str(), "remote", 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
}

struct StatusCase {
    const char* name;
    DWORD total, copied;
    std::uint32_t start, end;  // ticks; start 0: no data connection yet
    DWORD elapsed, rate, estimate;
};

// The figures from the record's counters and times.
TEST_P(WholeFiles, TransferStatusFigures) {
    const StatusCase cases[] = {
        {"nothing yet", 0, 0, 0, 0, 0, 0, 0},
        {"5000 bytes in 2.5 s", 5000, 5000, 100000, 102500, 2, 2500, 0},
        {"half-way", 10000, 5000, 100000, 105000, 5, 1000, 5},
        {"no byte in 10 s", 10000, 0, 100000, 110000, 10, 0, 3600},
        {"a rate below 1 byte a second", 10000, 5, 100000, 110000, 10, 0, 3600},
        {"under a second", 10000, 5000, 100000, 100999, 0, 0, 0},
        {"total unknown", 0, 5000, 100000, 105000, 5, 1000, 0},
        {"more copied than expected", 4000, 5000, 100000, 105000, 5, 1000, 0},
        {"tick counter wrapped", 9000, 7000, 0xFFFFF000u, 0x00000F00u, 7, 1000, 2},
    };
    HCLIENT h = Login();
    FtpClient* client = GetClientRecord(h);
    ASSERT_NE(client, nullptr);
    TransferState* transfer = TransferOf(client);
    std::snprintf(transfer->localFileName, sizeof transfer->localFileName, "local name");
    std::snprintf(transfer->remoteFileName, sizeof transfer->remoteFileName, "remote name");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transfer->bytesTotal = c.total;
        DataOf(client)->bytesCopied = c.copied;
        DataOf(client)->transferStartTime = c.start;
        DataOf(client)->transferEndTime = c.end;
        FTPTRANSFERSTATUS status;
        std::memset(&status, 0xA5, sizeof status);
        ASSERT_TRUE(FtpGetTransferStatusA(h, &status));
        EXPECT_EQ(status.dwBytesTotal, c.total);
        EXPECT_EQ(status.dwBytesCopied, c.copied);
        EXPECT_EQ(status.dwTimeElapsed, c.elapsed);
        EXPECT_EQ(status.dwBytesPerSecond, c.rate);
        EXPECT_EQ(status.dwTimeEstimated, c.estimate);
        EXPECT_STREQ(status.szLocalFile, "local name");
        EXPECT_STREQ(status.szRemoteFile, "remote name");
        EXPECT_EQ(status.szLocalFile[511], '\0');
        EXPECT_EQ(status.szRemoteFile[100], '\0') << "the record is cleared first";
    }
    // While the connection is open the time runs on.
    transfer->bytesTotal = 9000;
    DataOf(client)->bytesCopied = 3000;
    DataOf(client)->transferStartTime = platform::TickCount() - 3000;
    DataOf(client)->transferEndTime = 0;
    FTPTRANSFERSTATUS status;
    ASSERT_TRUE(FtpGetTransferStatusA(h, &status));
    EXPECT_GE(status.dwTimeElapsed, 3u);
    EXPECT_LE(status.dwTimeElapsed, 4u);
    FtpDisconnect(h);
}

// Text is UTF-8 on the 8-bit side: the local file gets the UTF-8 name, the server sees UTF-8,
// and the wide status gives both names back.
TEST_P(WholeFiles, WideFormsWithNonAsciiNames) {
    server.On("RETR", Download{.chunks = {"wide"}});
    const std::string local = Path(
        "donn\xC3\xA9"
        "es-\xE2\x82\xAC.bin");
    std::u16string wideLocal(dir.begin(), dir.end());  // the directory's name is ASCII
    wideLocal += u"/donn\u00E9es-\u20AC.bin";
    const std::u16string wideRemote = u"fichier-\u00E9\U0001F600.bin";
    HCLIENT h = ImageClient();
    ASSERT_EQ(FtpGetFileW(h, reinterpret_cast<LPCWSTR>(wideLocal.c_str()),
                          reinterpret_cast<LPCWSTR>(wideRemote.c_str()), 0),
              0)
        << LastError();
    EXPECT_EQ(Contents(local), "wide");

    FTPTRANSFERSTATUSW status;
    ASSERT_TRUE(FtpGetTransferStatusW(h, &status));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(status.szLocalFile)), wideLocal);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(status.szRemoteFile)), wideRemote);
    EXPECT_EQ(status.dwBytesCopied, 4u);
    EXPECT_EQ(status.dwBytesTotal, 4u);

    ASSERT_EQ(FtpPutFileW(h, reinterpret_cast<LPCWSTR>(wideLocal.c_str()), W(u"back"), 0), 0)
        << LastError();
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(server.Uploads(), (std::vector<std::string>{"wide"}));
    EXPECT_TRUE(Contains(CommandsAfterLogin(), "RETR fichier-\xC3\xA9\xF0\x9F\x98\x80.bin"));
}

// What a window procedure does between chunks.
enum class HandlerAction { kCancel, kDisconnect };
HCLIENT g_client = INVALID_CLIENT;
HandlerAction g_action = HandlerAction::kCancel;
constexpr uint32_t kBetweenChunks = QNF_WM_USER + 1;

QNFLRESULT BetweenChunks(QNFHWND, uint32_t msg, QNFWPARAM, QNFLPARAM) {
    if (msg != kBetweenChunks) return 0;
    if (g_action == HandlerAction::kCancel)
        FtpCancel(g_client);
    else
        FtpDisconnect(g_client);
    return 0;
}

void PostWhenCopyStarts(HCLIENT, UINT, DWORD, DWORD_PTR window) {
    QnfWinPostMessage(reinterpret_cast<QNFHWND>(window), kBetweenChunks, 0, 0);
}

struct HandlerCase {
    const char* name;
    HandlerAction action;
    DWORD error;
};

// The thread's messages run after each chunk (an upload's sends never wait, so only the
// copy loop can run them): a handler can cancel the transfer or even release the client.
TEST_P(WholeFiles, WindowMessagesRunBetweenChunks) {
    const std::string data = Pattern(10000);
    const std::string source = Path("source");
    Write(source, data);
    const HandlerCase cases[] = {{"cancel", HandlerAction::kCancel, ERROR_FTP_CANCELED},
                                 {"disconnect", HandlerAction::kDisconnect, ERROR_FTP_HANDLE}};
    QNFHWND window = QnfWinCreateWindow(BetweenChunks, nullptr);
    ASSERT_NE(window, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t uploads = server.Uploads().size();
        HCLIENT h = ImageClient();
        ASSERT_EQ(FtpRegisterEvent(h, FTP_EVENT_PUTFILE, PostWhenCopyStarts,
                                   reinterpret_cast<DWORD_PTR>(window)),
                  0);
        g_client = h;
        g_action = c.action;
        EXPECT_EQ(FtpPutFileA(h, source.c_str(), "remote", 0), FTP_ERROR);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_FALSE(HeldOpen(source));
        ASSERT_TRUE(server.WaitForUploads(uploads + 1));
        EXPECT_EQ(server.Uploads().back(), data.substr(0, 4096)) << "one chunk went out";
        if (c.action == HandlerAction::kCancel) {
            EXPECT_EQ(FtpCommandA(h, "NOOP", nullptr), 200) << "the client is usable";
            FtpDisconnect(h);
        }
    }
    QnfWinDestroyWindow(window);
}

QNFLRESULT NotificationWindow(QNFHWND, uint32_t, QNFWPARAM, QNFLPARAM) {
    return 0;
}

// An asynchronous client copies on the waiting paths: its notification window is taken
// away for the call and given back afterwards.
TEST_P(WholeFiles, AsynchronousClientKeepsItsNotificationWindow) {
    const std::string data = Pattern(10000);
    server.On("RETR",
              Download{.chunks = {data.substr(0, 3000), data.substr(3000)}, .pause = Millis(50)});
    const std::string source = Path("source");
    Write(source, data);
    QNFHWND window = QnfWinCreateWindow(NotificationWindow, nullptr);
    ASSERT_NE(window, nullptr);
    HCLIENT h = ImageClient();
    // As asynchronous mode leaves it; set directly so that only the transfer is under test.
    GetClientRecord(h)->notifyWindow = window;
    GetClientRecord(h)->notifyMessage = QNF_WM_USER + 2;
    g_windowDuringTransfer = window;
    ASSERT_EQ(FtpGetFileA(h, Path("async").c_str(), "remote", 0), 0) << LastError();
    EXPECT_EQ(Contents(Path("async")), data);
    EXPECT_EQ(g_windowDuringTransfer, nullptr);
    EXPECT_EQ(GetClientRecord(h)->notifyWindow, window);
    g_windowDuringTransfer = window;
    ASSERT_EQ(FtpPutFileA(h, source.c_str(), "up", 0), 0) << LastError();
    EXPECT_EQ(g_windowDuringTransfer, nullptr);
    EXPECT_EQ(GetClientRecord(h)->notifyWindow, window);
    FtpDisconnect(h);
    ASSERT_TRUE(server.WaitForDisconnect());
    EXPECT_EQ(server.Uploads(), (std::vector<std::string>{data}));
    QnfWinDestroyWindow(window);
}

}  // namespace
}  // namespace qnf::test
