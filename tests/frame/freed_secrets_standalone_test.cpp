// No block the library frees on the caller's thread still holds a password or an account
// given to a W form. The process's operator new and delete are replaced so that every
// freed block can be searched before it goes back to the heap.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "qnfcli32.h"
#include "support/fake_ftp_server.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

// A prefix before each block keeps its size, so that unsized deletes can search it too.
constexpr std::size_t kPrefix = alignof(std::max_align_t);

thread_local bool t_watching = false;
thread_local const char* t_secret = nullptr;
std::atomic<int> g_found{0};

void* Allocate(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kPrefix));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    return block + kPrefix;
}

void Release(void* p) noexcept {
    if (p == nullptr) return;
    auto* block = static_cast<unsigned char*>(p) - kPrefix;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    if (t_watching && t_secret != nullptr) {
        std::size_t n = std::strlen(t_secret);
        for (std::size_t i = 0; i + n <= size; ++i) {
            if (std::memcmp(static_cast<unsigned char*>(p) + i, t_secret, n) == 0) {
                ++g_found;
                break;
            }
        }
    }
    std::free(block);
}

// Watches the calling thread's frees for `secret` while it lives.
class Watch {
  public:
    explicit Watch(const char* secret) {
        g_found = 0;
        t_secret = secret;
        t_watching = true;
    }
    ~Watch() { t_watching = false; }
};

TEST(FreedSecrets, SearchSeesAFreedCopy) {
    Watch watch("Marker-aB3xQ9-long-enough");
    delete new std::string("Marker-aB3xQ9-long-enough, on the heap");
    EXPECT_EQ(g_found, 1) << "the search itself works";
}

TEST(FreedSecrets, WideLoginLeavesNoCopyInFreedMemory) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    {
        qnf::test::FakeFtpServer server;
        server.Once("PASS", "332 Account required.");
        server.On("ACCT", "230 Logged in.");
        HCLIENT h = FtpConnectA("127.0.0.1", server.port(), 5);
        ASSERT_NE(h, INVALID_CLIENT);
        {
            Watch watch("pW-7k2Lq");
            EXPECT_EQ(FtpLoginW(h, W(u"bob"), W(u"pW-7k2Lq"), W(u"pW-7k2Lq-acct")), 230);
            EXPECT_EQ(FtpPasswordW(h, W(u"pW-7k2Lq")), 230);
            EXPECT_EQ(FtpAccountW(h, W(u"pW-7k2Lq-acct")), 230);
            FtpDisconnect(h);
            EXPECT_EQ(g_found, 0);
        }
    }
    FtpUninitialize();
}

TEST(FreedSecrets, WideProxyConnectLeavesNoCopyInFreedMemory) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    {
        qnf::test::FakeFtpServer server;  // the proxy: USER and PASS for it, then the login
        Watch watch("pxY-4r9Lm");
        HCLIENT h = FtpProxyConnectExW(FTP_PROXY_LOGIN, W(u"127.0.0.1"), server.port(), W(u"puser"),
                                       W(u"pxY-4r9Lm"), W(u"remote.example"), 5, 0);
        ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
        FtpDisconnect(h);
        EXPECT_EQ(g_found, 0);
    }
    FtpUninitialize();
}

}  // namespace
}  // namespace qnf::test

using qnf::test::Allocate;
using qnf::test::Release;

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
