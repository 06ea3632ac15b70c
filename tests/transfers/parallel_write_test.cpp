// How a download over several connections writes its local file: the file's blocks asked
// for up front where the file system gains from it, a refusal changing nothing, and what a
// cut download leaves for the next call to finish.
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/module.h"
#include "support/parallel_get_fixture.h"
#include "transfers/part_record.h"

namespace qnf::test {
namespace {

namespace files = platform::files;

// The local files with the file system's kind and the preallocation of the test's choosing;
// every other call is the system's own.
struct FakeFileSystem {
    std::mutex lock;
    long kind = files::kExtFileSystem;
    int refusal = 0;             // errno of a refused preallocation; 0 grants it
    bool recordRefused = false;  // no part record can be created (a full disk)
    std::vector<std::pair<off_t, off_t>> asked;

    static FakeFileSystem& Shared() {
        static FakeFileSystem shared;
        return shared;
    }
    static long Kind(int) {
        std::lock_guard<std::mutex> guard(Shared().lock);
        return Shared().kind;
    }
    static int Open(const char* path, int flags, mode_t mode) {
        std::string name = path;
        {
            std::lock_guard<std::mutex> guard(Shared().lock);
            if (Shared().recordRefused && name.ends_with(".qnfpart") && (flags & O_CREAT)) {
                errno = ENOSPC;
                return -1;
            }
        }
        static const platform::Module real = files::FileModule();
        return reinterpret_cast<files::open_fn>(platform::GetProcAddress(&real, "open"))(
            path, flags, mode);
    }
    static int Allocate(int fd, off_t offset, off_t length) {
        FakeFileSystem& self = Shared();
        std::lock_guard<std::mutex> guard(self.lock);
        self.asked.emplace_back(offset, length);
        if (self.refusal != 0) {
            errno = self.refusal;
            return -1;
        }
        static const platform::Module real = files::FileModule();
        auto allocate =
            reinterpret_cast<files::fallocate_fn>(platform::GetProcAddress(&real, "fallocate"));
        // Where the system has none (Windows), a granted preallocation changes nothing.
        return allocate != nullptr ? allocate(fd, offset, length) : 0;
    }
};

template <typename F>
void* Proc(F* f) {
    return reinterpret_cast<void*>(f);
}

class ParallelWriteTest : public ParallelGetTest {
  protected:
    void SetUp() override {
        ParallelGetTest::SetUp();
        const platform::Module real = files::FileModule();
        exports_.clear();
        for (std::size_t i = 0; i < real.count; ++i) {
            std::string name = real.exports[i].name;
            if (name != "fallocate" && name != "fstatfs_type" && name != "open")
                exports_.push_back(real.exports[i]);
        }
        exports_.push_back({"open", Proc(&FakeFileSystem::Open)});
        exports_.push_back({"fallocate", Proc(&FakeFileSystem::Allocate)});
        exports_.push_back({"fstatfs_type", Proc(&FakeFileSystem::Kind)});
        module_ = {files::kModuleName, exports_.data(), exports_.size()};
        Set(files::kExtFileSystem, 0);
        platform::OverrideModule(files::kModuleName, &module_);
    }
    void TearDown() override {
        platform::OverrideModule(files::kModuleName, nullptr);
        ParallelGetTest::TearDown();
    }

    static void Set(long kind, int refusal, bool recordRefused = false) {
        FakeFileSystem& fake = FakeFileSystem::Shared();
        std::lock_guard<std::mutex> guard(fake.lock);
        fake.kind = kind;
        fake.refusal = refusal;
        fake.recordRefused = recordRefused;
        fake.asked.clear();
    }
    static std::vector<std::pair<off_t, off_t>> Asked() {
        FakeFileSystem& fake = FakeFileSystem::Shared();
        std::lock_guard<std::mutex> guard(fake.lock);
        return fake.asked;
    }

  private:
    std::vector<platform::ModuleExport> exports_;
    platform::Module module_{};
};

// Preallocated on ext4 only (on tmpfs it would zero the memory first); granted or refused,
// the download is whole and the file exactly the remote file's length.
TEST_F(ParallelWriteTest, PreallocationWhereItPaysAndARefusalChangesNothing) {
    struct Case {
        const char* name;
        long kind;
        int refusal;
        bool asked;
    };
    const Case cases[] = {
        {"ext4, granted", files::kExtFileSystem, 0, true},
        {"ext4, not supported", files::kExtFileSystem, EOPNOTSUPP, true},
        {"ext4, no space", files::kExtFileSystem, ENOSPC, true},
        {"tmpfs", files::kMemoryFileSystem, 0, false},
        {"unknown", -1, 0, false},
    };
    const std::string data = Pattern(4 * kMiB + 12345);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.kind, c.refusal);
        Serve(data, Millis(1));
        HCLIENT h = Client(4);
        ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), 0) << LastError();
        EXPECT_EQ(Contents(), data);
        EXPECT_EQ(std::filesystem::file_size(target), data.size());
        std::vector<std::pair<off_t, off_t>> asks;
        if (c.asked) asks.emplace_back(0, static_cast<off_t>(data.size()));
        EXPECT_EQ(Asked(), asks);
        FtpDisconnect(h);
    }
}

// The server cuts every data connection at one offset in the last range: the call fails and
// leaves the file at its full length, its record naming only bytes that are the remote
// file's, and zeros, not stale or preallocated garbage, everywhere else. A resumed call on a
// fresh server finishes it byte-exact, preallocating again over the bytes already there.
TEST_F(ParallelWriteTest, CutDownloadLeavesWhatAResumeFinishes) {
    const std::string data = Pattern(4 * kMiB);
    const std::size_t cut = 3 * kMiB + 128 * 1024;
    server.On("SIZE", "213 " + std::to_string(data.size()));
    Download cutShort = Paced(data.substr(0, cut), Millis(1));
    cutShort.end = DataEnd::kReset;
    cutShort.done = "426 Connection reset.";
    // The data flows once each connection has asked for its range: a session that logged in
    // late would still be inside its range when the last range is cut and the call fails.
    // And the last range is cut only once the three below it are in: its failures end the
    // call, which would stop them half-way on a slow machine.
    Handler cutting = ToHandler(cutShort);
    auto arrivals = std::make_shared<RetrArrivals>();
    auto below = std::make_shared<RetrArrivals>();
    server.On("RETR", [cutting, arrivals, below, cut](FakeFtpConnection& connection,
                                                      const std::string& line) {
        std::uint64_t offset = connection.TakeRestart();
        connection.set_restart(offset);
        arrivals->Arrive();
        arrivals->WaitFor(4);
        if (offset + kMiB > cut) below->WaitFor(3);
        cutting(connection, line);
        if (offset + kMiB <= cut) below->Arrive();
    });
    // A file of the same name is there before: none of its bytes may survive as data.
    {
        std::ofstream old(target, std::ios::binary);
        old << std::string(5 * kMiB, '\x5a');
    }
    HCLIENT h = Client(4);
    EXPECT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), FTP_ERROR);
    EXPECT_NE(LastError(), static_cast<DWORD>(ERROR_FTP_NONE));
    std::optional<std::string> left = Contents();
    ASSERT_TRUE(left.has_value());
    ASSERT_EQ(left->size(), data.size());
    std::vector<Span> done;
    ASSERT_TRUE(ReadPartRecord(target.c_str(), data.size(), &done));
    ASSERT_FALSE(done.empty());
    std::string expected(data.size(), '\0');
    std::uint64_t recorded = 0;
    for (const Span& span : done) {
        EXPECT_LE(span.end, cut);
        expected.replace(span.start, span.end - span.start, data, span.start,
                         span.end - span.start);
        recorded += span.end - span.start;
    }
    EXPECT_GE(recorded, 3 * kMiB);
    // Bytes written past a range's recorded progress are the remote file's too.
    for (std::size_t i = 0; i < data.size(); ++i) {
        if ((*left)[i] == expected[i]) continue;
        ASSERT_TRUE(i < cut && (*left)[i] == data[i]) << "byte " << i;
    }
    EXPECT_EQ(Asked().size(), 1u);

    Serve(data, Millis(0));
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", FTP_PARALLEL_RESUME), 0)
        << LastError();
    EXPECT_EQ(Contents(), data);
    EXPECT_FALSE(std::filesystem::exists(target + ".qnfpart"));
    EXPECT_EQ(Asked().size(), 2u);
    DisconnectAll(h, false);
}

// The same cut where the disk has no room for the record: the file keeps only its bytes from
// the start up to the first gap, which is what a resume without a record takes as done, not
// its full length of which a resume would fetch nothing.
TEST_F(ParallelWriteTest, CutDownloadWithoutARecordKeepsOnlyItsDonePrefix) {
    const std::string data = Pattern(4 * kMiB);
    const std::size_t cut = 2 * kMiB + 128 * 1024;
    server.On("SIZE", "213 " + std::to_string(data.size()));
    Download cutShort = Paced(data.substr(0, cut), Millis(1));
    cutShort.end = DataEnd::kReset;
    cutShort.done = "426 Connection reset.";
    server.On("RETR", cutShort);
    Set(files::kExtFileSystem, 0, true);
    HCLIENT h = Client(4);
    EXPECT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", 0), FTP_ERROR);
    EXPECT_FALSE(std::filesystem::exists(target + ".qnfpart"));
    std::optional<std::string> left = Contents();
    ASSERT_TRUE(left.has_value());
    EXPECT_LE(left->size(), cut);
    EXPECT_EQ(*left, data.substr(0, left->size()));

    Set(files::kExtFileSystem, 0, false);
    Serve(data, Millis(0));
    ASSERT_EQ(FtpGetFileParallelA(h, target.c_str(), "file.bin", FTP_PARALLEL_RESUME), 0)
        << LastError();
    EXPECT_EQ(Contents(), data);
    DisconnectAll(h, false);
}

}  // namespace
}  // namespace qnf::test
