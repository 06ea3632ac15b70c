// Each operation again and again, with its 1st, 2nd, 3rd ... socket or file call going wrong,
// until it runs through without reaching the failing call. Every run must end in success or
// a clean error: no crash, no leak, no hang, a control connection still in step, and never a
// transfer reported complete that is not. A short transfer, a spurious "not ready" and an
// interrupted file call are no errors at all: those runs must succeed.
//
// The socket layer is bound once per process, hence a program of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "qnfcli32.h"
#include "support/fake_ftp_server.h"
#include "support/fake_ftp_tls.h"
#include "support/fault_injection.h"
#include "support/test_data.h"

namespace qnf::test {
namespace {

namespace fs = std::filesystem;

enum class Operation { kLogin, kListing, kDownload, kUpload };
// Plain and explicit TLS in passive mode, and plain in active mode (PORT, accept).
enum class Link { kPlain, kTls, kActive };

// Long enough to need several blocks, short enough to keep the loop quick.
const std::string kRemoteFile = RandomBytes(20000, 7);
const std::vector<std::string> kListing = {
    "-rw-r--r--   1 ftp      ftp          1024 Mar 01 10:00 alpha.txt\r\n",
    "drwxr-xr-x   2 ftp      ftp          4096 Mar 02 11:00 beta\r\n",
    "-rw-r--r--   1 ftp      ftp        200000 Mar 03 12:00 gamma.bin\r\n",
};
const std::vector<std::string> kListedNames = {"alpha.txt", "beta", "gamma.bin"};

bool MustSucceed(Fault fault, const std::string& call) {
    if (fault == Fault::kShort || fault == Fault::kWouldBlock) return true;
    return fault == Fault::kInterrupted && (call == "open" || call == "read" || call == "write");
}

// A local file that could not be created or written whole (a late error from close
// included) is no complete download: the error it must end in, or 0.
DWORD DiskError(Operation operation, Fault fault, const std::string& call) {
    if (operation != Operation::kDownload || fault != Fault::kNoSpace) return ERROR_FTP_NONE;
    return call == "open" ? ERROR_FTP_CREATEFILE : ERROR_FTP_WRITEFILE;
}

using Param = std::tuple<Operation, Link, Fault>;

class FaultLoop : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override {
        static const bool installed = (FaultInjector::Install(), true);
        ASSERT_TRUE(installed);
        ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
        char pattern[] = "/tmp/qnf-faults-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        FaultInjector::Disarm();
        FtpUninitialize();
        fs::remove_all(dir_);
    }

    Operation operation() const { return std::get<0>(GetParam()); }
    bool secure() const { return std::get<1>(GetParam()) == Link::kTls; }
    bool passive() const { return std::get<1>(GetParam()) != Link::kActive; }
    Fault fault() const { return std::get<2>(GetParam()); }

    void Serve(FakeFtpServer& server) {
        if (secure()) {
            server.On("AUTH", tls_.Auth());
            server.On("PBSZ", "200 PBSZ=0");
            server.On("PROT", tls_.Prot());
        }
        server.On("SIZE", "213 " + std::to_string(kRemoteFile.size()));
        std::vector<std::string> chunks;
        for (std::size_t at = 0; at < kRemoteFile.size(); at += 7000)
            chunks.push_back(kRemoteFile.substr(at, 7000));
        server.On("RETR", Download{.chunks = chunks});
        server.On("LIST", Download{.chunks = kListing, .mark = "150 Here comes the listing."});
        server.On("STOR", Upload{});
    }

    HCLIENT Connect(FakeFtpServer& server) {
        DWORD options = secure() ? FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH : 0;
        return FtpConnectExA("127.0.0.1", server.port(), kTimeoutSeconds, options);
    }

    // One run with the nth call failing; false once the operation never reached it.
    bool RunOnce(long nth) {
        FakeFtpServer server;
        Serve(server);
        std::string local = dir_ + "/local-" + std::to_string(nth);
        if (operation() == Operation::kUpload)
            std::ofstream(local, std::ios::binary) << kRemoteFile;

        HCLIENT h = INVALID_CLIENT;
        if (operation() == Operation::kLogin) {
            FaultInjector::Arm(fault(), nth);
            h = Connect(server);
            INT login = FTP_ERROR;
            if (h != INVALID_CLIENT) login = FtpLoginA(h, "bob", "secret", nullptr);
            FaultInjector::Disarm();
            Outcome(login == 230, login == 230 || login == FTP_ERROR);
        } else {
            h = Connect(server);
            EXPECT_NE(h, INVALID_CLIENT);
            if (h == INVALID_CLIENT) return false;
            EXPECT_EQ(FtpLoginA(h, "bob", "secret", nullptr), 230);
            EXPECT_EQ(FtpSetPassiveMode(h, passive() ? 1 : 0), 0);
            FaultInjector::Arm(fault(), nth);
            switch (operation()) {
                case Operation::kListing:
                    ListAll(h);
                    break;
                case Operation::kDownload:
                    DownloadTo(h, local);
                    break;
                default:
                    UploadFrom(h, local, server);
                    break;
            }
            FaultInjector::Disarm();
        }
        if (h != INVALID_CLIENT) {
            // A later command gets its own reply or fails: never one left over from the
            // exchange that went wrong.
            INT noop = FtpCommandA(h, "NOOP", nullptr);
            EXPECT_TRUE(noop == 200 || noop == FTP_ERROR) << noop;
        }
        if (h != INVALID_CLIENT) FtpDisconnect(h);
        if (::testing::Test::HasFailure()) {
            std::string commands;
            for (const auto& c : server.Commands()) commands += c + "; ";
            ADD_FAILURE() << "the server saw: " << commands;
        }
        server.TakeFailures();
        return FaultInjector::Fired();
    }

    // `complete`: the operation reported success; `clean`: it reported either success or an
    // error the way its contract says.
    void Outcome(bool complete, bool clean) {
        std::string call = FaultInjector::FiredAt();
        EXPECT_TRUE(clean);
        if (!complete) {
            EXPECT_NE(FtpGetLastError(), ERROR_FTP_NONE);
        }
        if (DWORD error = DiskError(operation(), fault(), call); FaultInjector::Fired() && error) {
            EXPECT_FALSE(complete) << "reported complete after " << call << " failed";
            EXPECT_EQ(FtpGetLastError(), error);
        }
        if (FaultInjector::Fired() && MustSucceed(fault(), call)) {
            EXPECT_TRUE(complete) << "failed by a harmless fault in " << call << ", error "
                                  << FtpGetLastError();
        }
    }

    void ListAll(HCLIENT h) {
        INT opened = FtpOpenDirectoryA(h, nullptr);
        std::vector<std::string> names;
        DWORD end = ERROR_FTP_NONE;
        if (opened != FTP_ERROR) {
            FTPFILESTATUS status;
            for (BOOL more = FtpGetFirstFileA(h, &status); more; more = FtpGetNextFileA(h, &status))
                names.push_back(status.szFileName);
            end = FtpGetLastError();
        }
        INT closed = FtpCloseDirectory(h);
        bool complete = opened != FTP_ERROR && end == ERROR_FTP_ENDOFLIST && closed != FTP_ERROR;
        if (complete) {
            EXPECT_EQ(names, kListedNames);
        }
        Outcome(complete, opened == FTP_ERROR || opened == 150);
    }

    void DownloadTo(HCLIENT h, const std::string& local) {
        INT result = FtpGetFileA(h, local.c_str(), "remote.bin", 0);
        if (result == 0) {
            EXPECT_EQ(ReadFile(local), kRemoteFile) << "reported complete";
        }
        Outcome(result == 0, result == 0 || result == FTP_ERROR);
    }

    void UploadFrom(HCLIENT h, const std::string& local, FakeFtpServer& server) {
        INT result = FtpPutFileA(h, local.c_str(), "up.bin", 0);
        if (result == 0) {
            std::vector<std::string> uploads = server.Uploads();
            EXPECT_FALSE(uploads.empty());
            if (!uploads.empty()) {
                EXPECT_EQ(uploads.back(), kRemoteFile) << "reported complete";
            }
        }
        Outcome(result == 0, result == 0 || result == FTP_ERROR);
    }

    static constexpr UINT kTimeoutSeconds = 3;
    FakeTls tls_;
    std::string dir_;
};

TEST_P(FaultLoop, EveryRunEndsCleanly) {
    long nth = 1;
    for (; nth < 5000; ++nth) {
        SCOPED_TRACE("call " + std::to_string(nth) + " failed");
        if (!RunOnce(nth)) break;
        if (HasFailure()) {  // the first broken run says enough
            ADD_FAILURE() << "the failing call was " << FaultInjector::FiredAt();
            break;
        }
    }
    if (!HasFailure()) {
        EXPECT_GT(nth, 1) << "the operation made no call this fault applies to";
    }
}

std::string Name(const ::testing::TestParamInfo<Param>& info) {
    static const char* const kOperations[] = {"Login", "Listing", "Download", "Upload"};
    static const char* const kLinks[] = {"Plain", "Tls", "Active"};
    const auto& [operation, link, fault] = info.param;
    return std::string(kOperations[static_cast<int>(operation)]) + kLinks[static_cast<int>(link)] +
           FaultName(fault);
}

constexpr Fault kSocketFaults[] = {Fault::kInterrupted, Fault::kWouldBlock, Fault::kShort,
                                   Fault::kReset};

INSTANTIATE_TEST_SUITE_P(Login, FaultLoop,
                         ::testing::Combine(::testing::Values(Operation::kLogin),
                                            ::testing::Values(Link::kPlain, Link::kTls),
                                            ::testing::ValuesIn(kSocketFaults)),
                         Name);

// Interrupted and short calls reach the local files of whole-file transfers too.
INSTANTIATE_TEST_SUITE_P(
    Transfers, FaultLoop,
    ::testing::Combine(::testing::Values(Operation::kListing, Operation::kDownload,
                                         Operation::kUpload),
                       ::testing::Values(Link::kPlain, Link::kTls, Link::kActive),
                       ::testing::ValuesIn(kSocketFaults)),
    Name);

INSTANTIATE_TEST_SUITE_P(
    FullDisk, FaultLoop,
    ::testing::Combine(::testing::Values(Operation::kDownload, Operation::kUpload),
                       ::testing::Values(Link::kPlain), ::testing::Values(Fault::kNoSpace)),
    Name);

}  // namespace
}  // namespace qnf::test
