// Client settings: transfer parameters, time-out, transfer buffer and the counters.
#include <climits>
#include <cstring>
#include <string>

#include "control/session_fixture.h"
#include "data/data_state.h"

namespace qnf::test {
namespace {

// One table drives all three setters, through a function pointer and a pointer to member, so each
// verb gets the same checks. The steps build on each other: the stored value left by one is what
// the next compares with.
TEST_F(SessionTest, TransferParameters) {
    LogIn();
    struct Parameter {
        const char* verb;
        INT (*set)(HCLIENT, INT);
        DWORD FtpClient::*field;
        const char* letters;
    } parameters[] = {
        {"TYPE", FtpSetFileType, &FtpClient::fileType, "AEI"},
        {"STRU", FtpSetFileStructure, &FtpClient::fileStructure, "FRP"},
        {"MODE", FtpSetFileMode, &FtpClient::fileMode, "SBC"},
    };
    for (const Parameter& p : parameters) {
        SCOPED_TRACE(p.verb);
        // Counting down makes 0 the last accepted value, and the 0u check after the refusals
        // relies on that. For TYPE the lines are "TYPE I", "TYPE E", "TYPE A", since the value
        // indexes letters.
        for (INT value = 2; value >= 0; --value) {
            Mark();
            EXPECT_EQ(p.set(h, value), 200);
            EXPECT_EQ(Sent(), Lines{std::string(p.verb) + " " + p.letters[value]});
            EXPECT_EQ(Record()->*p.field, static_cast<DWORD>(value));
        }
        // Only 200 stores: 202 and a refusal keep the old value.
        server.Once(p.verb, "202 Superfluous");
        // The caller does get the 202 back; only the stored field ignores it. The field is checked
        // once, after the 504 as well, because both must leave it at 0.
        EXPECT_EQ(p.set(h, 2), 202);
        server.Once(p.verb, "504 Not for that parameter");
        EXPECT_EQ(p.set(h, 1), FTP_ERROR);
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_CMDIMP));
        EXPECT_EQ(Record()->*p.field, 0u);
        // Values outside the table go nowhere.
        Mark();
        // 3 is one past the last letter and -1 one before the first. The last error is cleared
        // each time so that an error left by an earlier call cannot pass for this one.
        for (INT bad : {3, -1}) {
            FtpSetLastError(0);
            EXPECT_EQ(p.set(h, bad), FTP_ERROR);
            EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
        }
        EXPECT_EQ(SentThenFence(), Lines{"NOOP"});
    }
}

// Open() without a login is enough because these settings live in the client. It also lets the
// last check demand an empty command list, which USER and PASS would fill.
TEST_F(SessionTest, TimeoutAndPassiveMode) {
    Open();
    EXPECT_EQ(FtpGetTimeout(h), 5);  // as connected
    // 900 is cut to the upper limit of 600, while 0 is kept as 0. The setter returns 0 for
    // success, so the stored value has to be read back.
    struct Case {
        INT set, stored;
    } cases[] = {{900, 600}, {600, 600}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(FtpSetTimeout(h, c.set), 0);
        EXPECT_EQ(FtpGetTimeout(h), c.stored) << c.set;
    }
    // A negative time-out would become a huge unsigned one: every wait unbounded.
    ASSERT_EQ(FtpSetTimeout(h, 7), 0);
    for (INT bad : {-1, -5, INT_MIN}) {
        FtpSetLastError(0);
        EXPECT_EQ(FtpSetTimeout(h, bad), FTP_ERROR) << bad;
        EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER)) << bad;
        EXPECT_EQ(FtpGetTimeout(h), 7) << bad;
    }
    EXPECT_EQ(FtpSetPassiveMode(h, 7), 0);
    EXPECT_EQ(Record()->passive, 7);  // stored as given
    EXPECT_EQ(FtpSetPassiveMode(h, 0), 0);
    EXPECT_EQ(Record()->passive, 0);
    EXPECT_TRUE(server.Commands().empty());
}

// Unlike the time-out setter, this one returns the size it really set: 100 is raised to 256,
// 5000000 is cut to 1048576, and 0 with nothing buffered gives 4096.
TEST_F(SessionTest, BufferSizeLimits) {
    Open();
    EXPECT_EQ(FtpGetBufferSize(h), 4096);
    struct Case {
        INT asked, result;
    } cases[] = {{100, 256},         {256, 256},   {5000000, 1048576},
                 {1048576, 1048576}, {5000, 5000}, {0, 4096}};
    for (const Case& c : cases) {
        EXPECT_EQ(FtpSetBufferSize(h, c.asked), c.result) << c.asked;
        EXPECT_EQ(FtpGetBufferSize(h), c.result) << c.asked;
        // With nothing buffered the cursor must stand at the start of the current buffer; one kept
        // from a replaced buffer would dangle.
        EXPECT_EQ(DataOf(Record())->bufferCursor, DataOf(Record())->transferBuffer);
    }
    // The last case asked for 0, so the size is 4096 here, and the refused call must leave both
    // that and the pointer alone.
    char* before = DataOf(Record())->transferBuffer;
    FtpSetLastError(0);
    EXPECT_EQ(FtpSetBufferSize(h, -1), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(DataOf(Record())->transferBuffer, before);
    EXPECT_EQ(FtpGetBufferSize(h), 4096);
}

// Fills the buffer with "0123456789..." and marks `count` bytes from `offset` as buffered.
void Buffer(DataState* c, DWORD kind, std::uint32_t offset, std::uint32_t count) {
    // The byte at index i is the digit i % 10, so a test can tell from the contents which offset a
    // byte came from.
    for (std::uint32_t i = 0; i < c->bufferSize; ++i) c->transferBuffer[i] = char('0' + i % 10);
    c->dataKind = kind;
    c->bufferedCount = count;
    // For a download the cursor is the next byte to hand out, so it stands at offset. For an
    // upload it is the next free place, after the count waiting bytes, and offset is not used.
    c->bufferCursor = c->transferBuffer + (kind == FTP_FILE_READ ? offset : count);
}

TEST_F(SessionTest, BufferedBytesSurviveAResize) {
    Open();
    DataState* c = DataOf(Record());
    // A download with "34567" still to hand out.
    Buffer(c, FTP_FILE_READ, 3, 5);
    EXPECT_EQ(FtpSetBufferSize(h, 0), 4096);
    EXPECT_EQ(std::string(c->bufferCursor, 5), "34567");
    EXPECT_EQ(c->bufferedCount, 5u);

    // An upload with "01234" waiting: the next byte goes after them.
    Buffer(c, FTP_FILE_WRITE, 0, 5);
    EXPECT_EQ(FtpSetBufferSize(h, 300), 300);
    EXPECT_EQ(c->bufferCursor, c->transferBuffer + 5);
    EXPECT_EQ(std::string(c->transferBuffer, 5), "01234");

    // 0 asks for room for what is buffered, in steps of 4096.
    ASSERT_EQ(FtpSetBufferSize(h, 10000), 10000);
    // The offset is 4903, so the bytes run up to index 8999 of 10000. 4097 bytes need two steps of
    // 4096, hence 8192, and they move to the front: the first digit is 4903 % 10, or 3.
    Buffer(c, FTP_FILE_READ, 9000 - 4097, 4097);
    EXPECT_EQ(FtpSetBufferSize(h, 0), 8192);
    EXPECT_EQ(c->bufferCursor, c->transferBuffer);
    EXPECT_EQ(c->bufferCursor[0], char('0' + (9000 - 4097) % 10));

    // Too small for the buffered bytes: refused, nothing changes.
    char* before = c->transferBuffer;
    char* cursor = c->bufferCursor;
    FtpSetLastError(0);
    // 4096 is one byte less than the 4097 still buffered.
    EXPECT_EQ(FtpSetBufferSize(h, 4096), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(c->transferBuffer, before);
    EXPECT_EQ(c->bufferCursor, cursor);
    EXPECT_EQ(FtpGetBufferSize(h), 8192);
    c->bufferedCount = 0;
}

TEST_F(SessionTest, CountersAndProxyType) {
    Open();
    EXPECT_EQ(FtpGetProxyType(h), FTP_PROXY_NONE);
    EXPECT_EQ(FtpGetBytesCopied(h), 0u);
    EXPECT_EQ(FtpGetTransferTime(h), 0u);  // no data connection yet

    FtpClient* c = Record();
    DataState* d = DataOf(c);
    // Unsigned subtraction carries the time over the wrap: 0x100 ticks up to it and 0x100 after it
    // make 0x200.
    d->transferStartTime = 0xFFFFFF00u;  // a closed connection across the tick wrap
    d->transferEndTime = 0x100u;
    d->bytesCopied = 1234;
    EXPECT_EQ(FtpGetTransferTime(h), 0x200u);
    EXPECT_EQ(FtpGetBytesCopied(h), 1234u);

    // While it is open the time runs on.
    d->transferStartTime = platform::TickCount() - 1500;
    d->transferEndTime = 0;
    // A value other than -1 marks the data connection as open. This number is no real socket, so
    // it is taken back right after the reading, before TearDown() disconnects.
    c->dataSocket = 12345;
    DWORD running = FtpGetTransferTime(h);
    c->dataSocket = -1;
    EXPECT_GE(running, 1500u);
    EXPECT_LT(running, 60000u);
}

TEST(Settings, InvalidHandles) {
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    struct Case {
        const char* what;
        DWORD (*call)();
        DWORD result;
    } cases[] = {
        {"timeout", [] { return DWORD(FtpGetTimeout(0)); }, DWORD(FTP_ERROR)},
        {"set timeout", [] { return DWORD(FtpSetTimeout(0, 5)); }, DWORD(FTP_ERROR)},
        {"buffer", [] { return DWORD(FtpGetBufferSize(0)); }, DWORD(FTP_ERROR)},
        {"set buffer", [] { return DWORD(FtpSetBufferSize(0, -1)); }, DWORD(FTP_ERROR)},
        {"proxy", [] { return DWORD(FtpGetProxyType(0)); }, DWORD(FTP_ERROR)},
        {"passive", [] { return DWORD(FtpSetPassiveMode(0, 1)); }, DWORD(FTP_ERROR)},
        {"type", [] { return DWORD(FtpSetFileType(0, 9)); }, DWORD(FTP_ERROR)},
        {"bytes", [] { return FtpGetBytesCopied(0); }, DWORD(FTP_ERROR)},
        {"time", [] { return FtpGetTransferTime(0); }, 0u},
    };
    for (const Case& c : cases) {
        FtpSetLastError(0);
        // Where the argument is bad too, as in the buffer size -1 or the type 9, the handle error
        // is still the one reported. The transfer time returns 0 on failure, so there only the
        // last error tells.
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(FtpGetLastError(), static_cast<DWORD>(ERROR_FTP_HANDLE)) << c.what;
    }
    FtpUninitialize();
}

}  // namespace
}  // namespace qnf::test
