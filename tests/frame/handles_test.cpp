// Handle numbering, owner threads and the initialisation count, through the
// internal allocator (clients cannot connect at this level).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "frame/handles.h"
#include "frame/socket_library.h"
#include "platform/winsock.h"
#include "qnfcli32.h"

namespace qnf::test {
namespace {

using qnf::AllocateClient;
using qnf::GetClientRecord;
using qnf::HandleBase;
using qnf::ReleaseClient;

class HandleTable : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FtpInitializeA(nullptr, nullptr)); }
    void TearDown() override { FtpUninitialize(); }
};

TEST_F(HandleTable, LowestFreeSlotIsTakenAndReused) {
    HCLIENT first = AllocateClient();
    HCLIENT second = AllocateClient();
    EXPECT_EQ(first, HandleBase());
    EXPECT_EQ(second, HandleBase() + 1);
    EXPECT_GE(HandleBase(), 128);
    EXPECT_LE(HandleBase(), 383);

    ReleaseClient(first);
    EXPECT_EQ(GetClientRecord(first), nullptr);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
    EXPECT_EQ(AllocateClient(), first);
}

TEST_F(HandleTable, NewRecordHasItsDefaults) {
    HCLIENT h = AllocateClient();
    qnf::FtpClient* c = GetClientRecord(h);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->controlSocket, -1);
    EXPECT_EQ(c->dataSocket, -1);
    EXPECT_EQ(c->serverType, -1);
    EXPECT_EQ(c->timeout, 60u);
    EXPECT_EQ(FtpGetBufferSize(h), 4096);
    EXPECT_EQ(c->passive, 0);
    EXPECT_EQ(FtpGetDirectoryFormat(h), FTP_DIRECTORY_AUTO);
    // An idle plain client carries no TLS state, nor a transfer buffer yet.
    EXPECT_EQ(c->tlsPart, nullptr);
    EXPECT_EQ(c->dataPart, nullptr);
}

TEST_F(HandleTable, HandleOfAnotherThreadIsRejectedThereOnly) {
    HCLIENT h = AllocateClient();
    DWORD errorThere = 0;
    bool foundThere = true;
    std::thread([&] {
        foundThere = GetClientRecord(h) != nullptr;
        errorThere = FtpGetLastError();
        ReleaseClient(h);  // not the owner: nothing happens
    }).join();
    EXPECT_FALSE(foundThere);
    EXPECT_EQ(errorThere, static_cast<DWORD>(ERROR_FTP_HANDLE));
    EXPECT_NE(GetClientRecord(h), nullptr);
}

TEST_F(HandleTable, HandlesOutsideTheTableAreInvalid) {
    for (HCLIENT h : {INVALID_CLIENT, 0, HandleBase() - 1, HandleBase() + 256}) {
        FtpSetLastError(0);
        EXPECT_EQ(GetClientRecord(h), nullptr) << h;
        EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_HANDLE)) << h;
    }
}

TEST_F(HandleTable, The257thClientFails) {
    std::vector<HCLIENT> handles;
    for (int i = 0; i < 256; ++i) handles.push_back(AllocateClient());
    EXPECT_EQ(handles.back(), HandleBase() + 255);
    EXPECT_EQ(AllocateClient(), INVALID_CLIENT);
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_NOHANDLES));
    for (HCLIENT h : handles) ReleaseClient(h);
}

TEST(Initialization, SecondUninitializeReleasesClientsOfEveryThread) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    HCLIENT mine = AllocateClient();
    HCLIENT theirs = INVALID_CLIENT;
    std::thread([&] { theirs = AllocateClient(); }).join();
    ASSERT_NE(theirs, INVALID_CLIENT);

    FtpUninitialize();
    EXPECT_NE(GetClientRecord(mine), nullptr) << "first uninitialise keeps clients";

    // The last uninitialise may come from any thread and releases them all.
    std::thread([] { FtpUninitialize(); }).join();
    EXPECT_EQ(GetClientRecord(mine), nullptr);
    EXPECT_EQ(AllocateClient(), INVALID_CLIENT) << "not initialised any more";

    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    EXPECT_EQ(AllocateClient(), HandleBase()) << "the other thread's slot was freed too";
    FtpUninitialize();
}

int NoHook() {
    return 0;
}

// The socket layer's blocking hook, read without changing it.
ws::FARPROC CurrentHook() {
    ws::FARPROC hook = ws::WSASetBlockingHook(&NoHook);
    ws::WSASetBlockingHook(hook);
    return hook;
}

TEST(Initialization, NestedUninitializeGivesTheSocketLayerBack) {
    ws::WSADATA data;
    ASSERT_EQ(ws::WSAStartup(0x0101, &data), 0);  // so that the hook can be read
    const ws::FARPROC before = CurrentHook();
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    EXPECT_EQ(CurrentHook(), &qnf::PumpMessages);
    FtpUninitialize();
    EXPECT_EQ(CurrentHook(), &qnf::PumpMessages) << "still initialised once";
    FtpUninitialize();
    // A hook left behind would pump, and so take, the messages of every
    // thread's blocking calls for the rest of the process.
    EXPECT_EQ(CurrentHook(), before);
    ws::WSACleanup();
}

TEST(Initialization, UninitializeWithoutInitializeDoesNothing) {
    FtpSetLastError(ERROR_FTP_TIMEOUT);
    FtpUninitialize();
    EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_TIMEOUT));
}

}  // namespace
}  // namespace qnf::test
