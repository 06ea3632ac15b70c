// The handle-taking entry points of the parser.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frame/errors.h"
#include "frame/handles.h"
#include "listing/client_parsing.h"
#include "listing/listing_state.h"
#include "listing_fixture.h"

namespace qnf::test {
namespace {

// Exercises the entry points that take a client handle instead of a listing state. A bad handle
// gives no entry and ERROR_FTP_HANDLE; a valid one supplies its own server type and listing state.
// The library must be initialized before a client is allocated, and the client is released before
// the library is shut down.
TEST(ListingHandle, BadHandleYieldsNoEntry) {
    SetLastError(ERROR_FTP_NONE);
    EXPECT_EQ(ParseListingLine(INVALID_CLIENT, "-rw-r--r-- 1 a b 1 Mar 1 2002 x"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FTP_HANDLE));
}

TEST(ListingHandle, ParsesWithTheClientsStateAndKeepsTheFormat) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    HCLIENT handle = AllocateClient();
    ASSERT_NE(handle, INVALID_CLIENT);
    FtpClient* client = GetClientRecord(handle);
    ASSERT_NE(client, nullptr);
    client->serverType = FTP_SERVER_WINDOWS;

    EntryPtr entry(ParseListingLine(handle, "03-14-03 04:12PM 100 tool.exe"));
    ASSERT_NE(entry, nullptr);
    // The format recognised in the line is written back to the client's listing state, where the
    // next line will find it.
    EXPECT_EQ(ListingView(client).directoryFormat, static_cast<DWORD>(FTP_DIRECTORY_MSDOS));
    EXPECT_EQ(entry->dwFilePerms, 0x555u);

    // Default permissions only for entries that have none yet.
    entry->dwFilePerms = 0;
    // A directory gets 0x666 here, while the parsed tool.exe had 0x555.
    entry->bIsDirectory = 1;
    SetDosPermissions(handle, entry.get());
    EXPECT_EQ(entry->dwFilePerms, 0x666u);
    SetDosPermissions(handle, entry.get());
    EXPECT_EQ(entry->dwFilePerms, 0x666u);
    SetDosPermissions(handle, nullptr);  // no entry: nothing to do

    // The server type counts as well: for a UNIX server, missing permissions stay 0.
    client->serverType = FTP_SERVER_UNIX;
    entry->dwFilePerms = 0;
    SetDosPermissions(handle, entry.get());
    EXPECT_EQ(entry->dwFilePerms, 0u);

    ReleaseClient(handle);
    FtpUninitialize();
}

}  // namespace
}  // namespace qnf::test
