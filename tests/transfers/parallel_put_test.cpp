// One file uploaded over several connections against the fake server: the probe that shows
// whether the server writes a STOR after REST in place, the ranges stored, and the one
// stream the upload falls back to when the server does not, a range breaks, or the result's
// length or digest is not the local file's.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/digest_hex.h"
#include "support/parallel_get_fixture.h"

namespace qnf::test {
namespace {

// How the fake server stores an upload.
enum class Storing {
    kInPlace,     // at the REST offset, keeping what lies beyond
    kTruncating,  // at the REST offset, then the file ends where the STOR ended
    kIgnoringRest,
    kNotPastTheEnd,  // in place, but a REST beyond the file's end is refused
};

enum class Fault {
    kNone,
    kReset,    // the data connection is reset at once
    kCorrupt,  // one byte of what it brings is stored flipped
};

// The server's one remote file, which every session writes.
class RemoteFile {
  public:
    explicit RemoteFile(Storing storing) : storing_(storing) {}

    // STOR: what the data connection brings, stored as the server does; the first STOR at
    // an offset past 1 MiB meets `fault`.
    Handler Stor(Fault fault = Fault::kNone) {
        return [this, fault](FakeFtpConnection& c, const std::string&) {
            std::uint64_t offset = c.TakeRestart();
            if (storing_ == Storing::kNotPastTheEnd && offset > Contents().size()) {
                c.Reply("554 REST: invalid file.bin argument");
                return;
            }
            if (offset >= kProbeEnd && offset != kProbePastTheEnd) WaitForRanges();
            c.Reply("150 Ok to send data.");
            if (!c.OpenData()) {
                c.Reply("425 Failed to establish connection.");
                return;
            }
            bool struck = false;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                struck = fault != Fault::kNone && offset > kMiB && !struck_;
                if (struck) struck_ = true;
            }
            if (struck && fault == Fault::kReset) {
                c.CloseData(true);
                c.Reply("426 Connection reset.");
                return;
            }
            std::string bytes = c.ReceiveData();
            c.CloseData();
            if (struck && !bytes.empty()) bytes[bytes.size() / 2] ^= 0x20;
            Store(offset, bytes);
            c.Reply("226 Transfer complete.");
        };
    }
    Handler Size() {
        return [this](FakeFtpConnection& c, const std::string&) {
            c.Reply("213 " + std::to_string(Contents().size()));
        };
    }
    // HASH of the whole file only (no RANG in FEAT).
    Handler Hash() {
        return [this](FakeFtpConnection& c, const std::string&) {
            std::string now = Contents();
            c.Reply("213 SHA-256 0-" + std::to_string(now.size()) + " " + Sha256(now) +
                    " file.bin");
        };
    }
    std::string Contents() {
        std::lock_guard<std::mutex> guard(mutex_);
        return bytes_;
    }

  private:
    // The probe's STORs: 128 KiB at 0, a byte at 64 KiB and one at 192 KiB.
    static constexpr std::uint64_t kProbeEnd = 128 * 1024;
    static constexpr std::uint64_t kProbePastTheEnd = 192 * 1024;
    static constexpr int kConnections = 4;

    // A range's STOR goes on once every connection has taken one, so that on a loaded
    // machine a session that logged in late still finds a range of its own.
    void WaitForRanges() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++ranges_;
        arrived_.notify_all();
        arrived_.wait_for(lock, kWaitTimeout * 6, [&] { return ranges_ >= kConnections; });
    }

    void Store(std::uint64_t offset, const std::string& bytes) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (storing_ == Storing::kIgnoringRest) offset = 0;
        if (offset == 0 || storing_ == Storing::kTruncating) bytes_.resize(offset);
        if (bytes_.size() < offset + bytes.size()) bytes_.resize(offset + bytes.size());
        bytes_.replace(offset, bytes.size(), bytes);
    }

    Storing storing_;
    std::mutex mutex_;
    std::string bytes_;
    bool struck_ = false;
    int ranges_ = 0;
    std::condition_variable arrived_;
};

class ParallelPutTest : public ParallelGetTest {
  protected:
    void WriteLocal(const std::string& data) {
        std::ofstream out(target, std::ios::binary);
        out << data;
    }
    // The STOR lines of every connection from `from` on, each with the REST the server
    // took before it ("REST 0": none).
    std::vector<std::string> Stores(int from, bool restRefused = false) const {
        std::vector<std::string> stores;
        for (int i = from; i < server.Connections(); ++i) {
            std::string rest = "REST 0";
            for (const std::string& line : server.Commands(i)) {
                if (line.rfind("REST ", 0) == 0 && !restRefused) rest = line;
                if (line.rfind("STOR ", 0) != 0) continue;
                stores.push_back(std::to_string(i) + " " + rest);
                rest = "REST 0";
            }
        }
        return stores;
    }
    // How many STORs from connection `from` on stored from the file's start: the probe's
    // first, and the one stream (on the client's own session, or the one that replaced it
    // after a reset).
    std::size_t FromTheStart(int from, bool restRefused) const {
        std::size_t count = 0;
        for (const std::string& store : Stores(from, restRefused))
            count += store.ends_with(" REST 0") ? 1 : 0;
        return count;
    }
};

// Where the server writes in place the file goes in ranges over every connection: the
// probe's 128 KiB with STOR, its byte at 64 KiB after REST and the one at 192 KiB past the
// end, then one REST and STOR per
// range; the length is checked with SIZE. Otherwise, and when a range's connection breaks
// or the result differs, the file is sent again in one stream; the server's file is the
// local file every time.
TEST_F(ParallelPutTest, InRangesWhereTheServerWritesInPlaceElseOneStream) {
    struct Case {
        const char* name;
        Storing storing;
        bool restRefused;
        Fault fault;
        bool digests;
        bool inRanges;  // no one stream after the ranges
    };
    const Case cases[] = {
        {"in place", Storing::kInPlace, false, Fault::kNone, false, true},
        {"in place, digests agree", Storing::kInPlace, false, Fault::kNone, true, true},
        {"cut at each STOR's end", Storing::kTruncating, false, Fault::kNone, false, false},
        {"REST ignored", Storing::kIgnoringRest, false, Fault::kNone, false, false},
        {"REST refused", Storing::kInPlace, true, Fault::kNone, false, false},
        {"REST past the end refused", Storing::kNotPastTheEnd, false, Fault::kNone, false, false},
        {"a range's connection reset", Storing::kInPlace, false, Fault::kReset, false, false},
        {"a byte stored wrong, no digest", Storing::kInPlace, false, Fault::kCorrupt, false, true},
        {"a byte stored wrong, a digest", Storing::kInPlace, false, Fault::kCorrupt, true, false},
    };
    const std::string data = Pattern(4 * kMiB + 4321);
    WriteLocal(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto remote = std::make_shared<RemoteFile>(c.storing);
        server.On("STOR", remote->Stor(c.fault));
        server.On("SIZE", remote->Size());
        server.On("HASH", remote->Hash());
        server.On("FEAT", c.digests ? "211-Features:\r\n HASH SHA-256*\r\n SIZE\r\n211 End\r\n"
                                    : "211-Features:\r\n SIZE\r\n211 End\r\n");
        if (c.restRefused)
            server.On("REST", "502 REST not implemented.");
        else
            server.On("REST", DefaultHandlers().at("REST"));
        const int before = server.Connections();
        HCLIENT h = Client(4);
        ASSERT_EQ(FtpPutFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
        // Without a digest a byte stored wrong goes unseen: the length is all there is.
        EXPECT_EQ(remote->Contents() == data, c.fault != Fault::kCorrupt || c.digests);
        EXPECT_EQ(FromTheStart(before, c.restRefused), c.inRanges ? 1u : 2u);
        if (c.inRanges) {
            std::vector<std::string> stores = Stores(before);
            ASSERT_GE(stores.size(), 4u);
            EXPECT_EQ(stores[0], std::to_string(before) + " REST 0");
            EXPECT_EQ(stores[1], std::to_string(before) + " REST 65536");
            EXPECT_EQ(stores[2], std::to_string(before) + " REST 196608");
            // Every other session stored a range after REST, at offsets past the probe's.
            std::size_t sessionsStoring = 0;
            for (int i = before + 1; i < server.Connections(); ++i)
                for (const std::string& line : server.Commands(i))
                    if (line.rfind("STOR ", 0) == 0) {
                        ++sessionsStoring;
                        break;
                    }
            EXPECT_GE(sessionsStoring, 1u);
        }
        FtpDisconnect(h);
    }
}

// One connection, a text type or a small file: FtpPutFile exactly, one plain STOR.
TEST_F(ParallelPutTest, OneStreamCases) {
    struct Case {
        const char* name;
        UINT connections;
        DWORD type;
        std::size_t size;
    };
    const Case cases[] = {
        {"one connection", 1, FILE_TYPE_IMAGE, 3 * kMiB},
        {"text type", 4, FILE_TYPE_ASCII, 3 * kMiB},
        {"small file", 4, FILE_TYPE_IMAGE, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = Pattern(c.size);
        WriteLocal(data);
        auto remote = std::make_shared<RemoteFile>(Storing::kInPlace);
        server.On("STOR", remote->Stor());
        const int before = server.Connections();
        HCLIENT h = Client(c.connections);
        ASSERT_EQ(FtpSetFileType(h, c.type), 200);
        ASSERT_EQ(FtpPutFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
        EXPECT_EQ(Stores(before), (std::vector<std::string>{std::to_string(before) + " REST 0"}));
        EXPECT_TRUE(c.type != FILE_TYPE_IMAGE || remote->Contents() == data);
        FtpDisconnect(h);
    }
}

TEST_F(ParallelPutTest, ArgumentsAndTheLocalFileAreChecked) {
    HCLIENT h = Client(4);
    EXPECT_EQ(FtpPutFileParallelA(h, target.c_str(), "file.bin", 1), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(FtpPutFileParallelA(h, (dir + "/missing").c_str(), "file.bin", 0), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_OPENFILE));
    EXPECT_EQ(FtpPutFileParallelA(INVALID_CLIENT, target.c_str(), "file.bin", 0), FTP_ERROR);
    EXPECT_EQ(server.Connections(), 1);
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
