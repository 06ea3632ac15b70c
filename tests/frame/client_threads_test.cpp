// Clients in threads of their own, all at once: each thread connects, logs in, downloads,
// uploads and lists on its own client and server, every other one over TLS, and must see
// only its own bytes. Under
// ThreadSanitizer this is where shared state of the library (the handle table, the last
// error, the socket layer, the trace and TLS bindings) meets several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qnfcli32.h"
#include "support/fake_ftp_server.h"
#include "support/fake_ftp_tls.h"
#include "support/temp_dir.h"

namespace qnf::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 4;

// Bytes that differ from thread to thread, so that a mix-up shows.
std::string Payload(int thread) {
    std::string bytes(48 * 1024 + thread * 1000, '\0');
    unsigned state = 2654435761u * static_cast<unsigned>(thread + 1);
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

std::string NameOf(int thread) {
    return "file-of-thread-" + std::to_string(thread);
}

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What went wrong in one thread, each with the last error at that point.
using Problems = std::vector<std::string>;

bool OverTls(int thread) {
    return thread % 2 == 1;
}

void Work(int thread, int port, const TempDir& dir, Problems& problems) {
    auto fail = [&](const std::string& what) {
        problems.push_back(what + " (error " + std::to_string(FtpGetLastError()) + ")");
    };
    DWORD options = OverTls(thread) ? FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH : 0;
    HCLIENT h = FtpConnectExA("127.0.0.1", static_cast<UINT>(port), 10, options);
    if (h == INVALID_CLIENT) return fail("connect");
    if (FtpLoginA(h, "bob", "secret", nullptr) != 230) fail("login");
    FtpSetPassiveMode(h, 1);
    if (FtpSetFileType(h, FILE_TYPE_IMAGE) != 200) fail("type");
    for (int round = 0; round < kRounds; ++round) {
        const std::string local = dir / (NameOf(thread) + "." + std::to_string(round));
        if (FtpGetFileA(h, local.c_str(), "data", 0) != 0)
            fail("get");
        else if (Contents(local) != Payload(thread))
            fail("the downloaded bytes");
        if (FtpPutFileA(h, local.c_str(), "up", 0) != 0) fail("put");

        if (FtpOpenDirectoryA(h, nullptr) != 150) {
            fail("listing");
        } else {
            FTPFILESTATUSA entry;
            if (!FtpGetFirstFileA(h, &entry))
                fail("first entry");
            else if (NameOf(thread) != entry.szFileName)
                fail(std::string("the entry's name ") + entry.szFileName);
            FtpCloseDirectory(h);
        }
        if (FtpCommandA(h, "NOOP", nullptr) != 200) fail("NOOP");
    }
    FtpDisconnect(h);
}

TEST(ClientThreads, EachThreadSeesOnlyItsOwnClient) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    TempDir dir;
    FakeTls tls;
    std::vector<std::unique_ptr<FakeFtpServer>> servers;
    for (int i = 0; i < kThreads; ++i) {
        auto server = std::make_unique<FakeFtpServer>();
        server->On("RETR", Download{.chunks = {Payload(i)}});
        server->On("LIST",
                   Download{.chunks = {"-rw-r--r-- 1 bob bob 5 Mar 1 2002 " + NameOf(i) + "\r\n"}});
        if (OverTls(i)) {
            server->On("AUTH", tls.Auth());
            server->On("PBSZ", "200 PBSZ=0");
            server->On("PROT", tls.Prot());
        }
        servers.push_back(std::move(server));
    }
    std::vector<Problems> problems(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(Work, i, servers[i]->port(), std::cref(dir), std::ref(problems[i]));
    for (std::thread& t : threads) t.join();

    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE("thread " + std::to_string(i));
        EXPECT_EQ(problems[i], Problems{});
        if (OverTls(i)) {
            const std::vector<std::string> commands = servers[i]->Commands();
            EXPECT_NE(std::find(commands.begin(), commands.end(), "PROT P"), commands.end());
        }
        ASSERT_TRUE(servers[i]->WaitForUploads(kRounds));
        for (const std::string& upload : servers[i]->Uploads())
            EXPECT_TRUE(upload == Payload(i)) << "an upload of " << upload.size() << " bytes";
    }
    FtpUninitialize();
}

}  // namespace
}  // namespace qnf::test
