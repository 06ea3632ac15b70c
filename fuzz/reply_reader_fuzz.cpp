// Feeds arbitrary server bytes to the reply reader the way a socket delivers them: in pieces
// that end anywhere, followed by a close, a reset or silence. Either in the clear or through
// the TLS record reader, both by way of the control channel's line reader, with the bytes
// cut into records of any size. Several replies are read from one stream, and each time the
// reader must have taken nothing beyond the reply's last LF, kept a terminated text of at
// most 2047 characters and reported a code or an error it can report.
//
// Input: byte 0 flags (bit 0 TLS; bits 1-2 the end: close, silence, reset; bit 3 a time-out
// of 1 s with a clock that jumps, so that the bound of a whole reply is reached), bytes 1-2
// the seed that cuts the pieces and records, then the server's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/control_io.h"
#include "control/control_state.h"
#include "event_delivery/raise_event.h"
#include "frame/client.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/release.h"
#include "net/channel.h"
#include "net/sockets.h"
#include "net/trace.h"
#include "net/wait.h"
#include "platform/kernel.h"
#include "security/channel_buffers.h"
#include "security/provider.h"
#include "security/secure_io.h"

namespace {

namespace sp = qnf::sp;

#define FUZZ_CHECK(condition)                                                           \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__); \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

constexpr HCLIENT kHandle = 7;
constexpr SOCKET kControlSocket = 3;

enum class End { kClose, kSilence, kReset };

// A small generator, so that one seed always cuts the stream the same way.
struct Cutter {
    std::uint32_t state;
    std::uint32_t Next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    // Mostly short pieces, now and then a long one.
    std::size_t Piece() {
        std::uint32_t r = Next();
        return (r & 7) == 0 ? 1 + r % 20000 : 1 + r % 24;
    }
};

struct Wire {
    std::string bytes;  // what the socket delivers (records, for TLS)
    std::size_t pos = 0;
    std::size_t arrived = 0;  // bytes up to here have arrived
    End end = End::kClose;
    Cutter cutter{1};
    bool jumpingClock = false;
    std::uint32_t clock = 0;
};

Wire g_wire;
std::string g_plaintext;     // TLS: the plaintext behind the records
std::size_t g_produced = 0;  // TLS: plaintext bytes the provider has decrypted
qnf::FtpClient g_client;
qnf::TlsState g_tls;
qnf::ControlState g_control;
qnf::ChannelPart g_channels;
sp::CtxtHandle g_context;
thread_local DWORD g_lastError;

void Arrive() {
    if (g_wire.arrived <= g_wire.pos && g_wire.arrived < g_wire.bytes.size()) {
        g_wire.arrived = g_wire.pos + g_wire.cutter.Piece();
        if (g_wire.arrived > g_wire.bytes.size()) g_wire.arrived = g_wire.bytes.size();
    }
}

// Records of the fake provider: a type (0 data, 1 close notification, 2 broken), a 16-bit
// big-endian length, the plaintext.
constexpr std::size_t kRecordHeader = 3;

std::string Seal(const std::string& plaintext, Cutter& cutter) {
    std::string out;
    std::size_t at = 0;
    while (at < plaintext.size()) {
        std::uint32_t r = cutter.Next();
        std::size_t n = (r & 3) == 0 ? 1 + r % 16384 : 1 + r % 200;
        if (n > plaintext.size() - at) n = plaintext.size() - at;
        if ((r & 0x3F0) == 0) out += std::string("\0\0\0", 3);  // a record without data
        out += '\0';
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xFF);
        out.append(plaintext, at, n);
        at += n;
    }
    return out;
}

sp::SECURITY_STATUS FakeDecrypt(sp::PCtxtHandle, sp::SecBufferDesc* message, sp::ULONG,
                                sp::ULONG*) {
    sp::SecBuffer* b = message->pBuffers;
    auto* data = static_cast<unsigned char*>(b[0].pvBuffer);
    sp::ULONG size = b[0].cbBuffer;
    if (size < kRecordHeader || size < kRecordHeader + (data[1] << 8 | data[2]) + 0u) {
        b[1].BufferType = sp::SECBUFFER_MISSING;
        b[1].cbBuffer = 0;
        return sp::SEC_E_INCOMPLETE_MESSAGE;
    }
    if (data[0] == 1) return sp::SEC_I_CONTEXT_EXPIRED;
    if (data[0] != 0) return sp::SEC_E_DECRYPT_FAILURE;
    // Decrypted in place, as the real provider does: the same bytes never decrypt twice.
    data[0] = 3;
    sp::ULONG length = static_cast<sp::ULONG>(data[1] << 8 | data[2]);
    b[0] = {static_cast<sp::ULONG>(kRecordHeader), sp::SECBUFFER_STREAM_HEADER, data};
    b[1] = {length, sp::SECBUFFER_DATA, data + kRecordHeader};
    b[2] = {0, sp::SECBUFFER_STREAM_TRAILER, data + kRecordHeader + length};
    sp::ULONG rest = size - kRecordHeader - length;
    if (rest > 0) b[3] = {rest, sp::SECBUFFER_EXTRA, data + kRecordHeader + length};
    g_produced += length;
    return sp::SEC_E_OK;
}

sp::SecurityFunctionTableA MakeTable() {
    sp::SecurityFunctionTableA table{};
    table.DecryptMessage = FakeDecrypt;
    return table;
}
const sp::SecurityFunctionTableA g_table = MakeTable();

bool Known(DWORD error) {
    switch (error) {
        case ERROR_FTP_RESYNC:
        case ERROR_FTP_TIMEOUT:
        case ERROR_FTP_CLOSED:
        case ERROR_FTP_READ:
        case ERROR_FTP_NOTREADY:
        case ERROR_FTP_NOTAVAIL:
        case ERROR_FTP_OPENFAIL:
        case ERROR_FTP_CANCELED:
        case ERROR_FTP_FILEBUSY:
        case ERROR_FTP_NOSPACE:
        case ERROR_FTP_COMMAND:
        case ERROR_FTP_ARGUMENT:
        case ERROR_FTP_CMDIMP:
        case ERROR_FTP_CMDSEQ:
        case ERROR_FTP_BAD_PROT_LEVEL:
        case ERROR_FTP_CACHED_TLS_REQUIRED:
        case ERROR_FTP_NOLOGIN:
        case ERROR_FTP_NOACCOUNT:
        case ERROR_FTP_ACCESS:
        case ERROR_FTP_FILEALLOC:
        case ERROR_FTP_FILENAME:
        case ERROR_FTP_UNEXPECTED:
            return true;
        default:
            return false;
    }
}

// The reply reader's view of what it has taken: a reply that ended must end at an LF. What
// the channel's line reader holds back is not taken.
bool EndsAtLineFeed(bool tls) {
    std::size_t held = g_channels.channel[0].inCount;
    if (!tls) {
        std::size_t taken = g_wire.pos - held;
        return taken > 0 && g_wire.bytes[taken - 1] == '\n';
    }
    std::size_t taken = g_produced - g_tls.channel[0].plainCount - held;
    return taken > 0 && taken <= g_plaintext.size() && g_plaintext[taken - 1] == '\n';
}

const qnf::ChannelLayer g_tlsLayer{qnf::SecureRecv, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// ---- What the reply reader calls, in place of the frame, the sockets and the provider.
namespace qnf {

void SetLastError(DWORD error) {
    g_lastError = error;
}
DWORD GetLastError() {
    return g_lastError;
}
FtpClient* GetClientRecord(HCLIENT hClient) {
    if (hClient == kHandle) return &g_client;
    SetLastError(ERROR_FTP_HANDLE);
    return nullptr;
}
// One client on one thread: nothing can release it during a read.
bool ClientGone(const FtpClient&) {
    return false;
}
ClientUse::ClientUse(HCLIENT hClient) : client_(GetClientRecord(hClient)) {}
ClientUse::~ClientUse() = default;
LONG RaiseEvent(HCLIENT, DWORD, DWORD) {
    return 0;
}
void AttachRecordPart(FtpClient*, RecordPart, const RecordPartHooks*) {}
void PauseUntilWritable(SOCKET) {}
WaitResult WaitForSocket(FtpClient&, SOCKET, WaitDirection, const WaitRules& rules) {
    if (g_wire.jumpingClock) g_wire.clock += g_wire.cutter.Next() % 3000;
    if (g_wire.pos < g_wire.bytes.size() || g_wire.end != End::kSilence) return WaitResult::kReady;
    SetLastError(rules.timeoutError);
    return WaitResult::kTimedOut;
}
bool WaitForTlsSocket(FtpClient& client, SOCKET s, WaitDirection direction,
                      const WaitRules& rules) {
    return WaitForSocket(client, s, direction, rules) == WaitResult::kReady;
}
bool SecurityReady() {
    return true;
}
const sp::SecurityFunctionTableA& Sspi() {
    return g_table;
}

}  // namespace qnf

namespace platform {
std::uint32_t TickCount() {
    return g_wire.clock;
}
void SecureZeroMemory(void* data, std::size_t size) {
    std::memset(data, 0, size);
}
}  // namespace platform

namespace net {

int recv(SOCKET, char* buffer, int length, int flags) {
    if (g_wire.pos == g_wire.bytes.size()) {
        if (g_wire.end == End::kReset) {
            WSASetLastError(ws::WSAECONNRESET);
            return -1;
        }
        return 0;
    }
    Arrive();
    std::size_t n = g_wire.arrived - g_wire.pos;
    if (n > static_cast<std::size_t>(length)) n = static_cast<std::size_t>(length);
    std::memcpy(buffer, g_wire.bytes.data() + g_wire.pos, n);
    if (!(flags & ws::MSG_PEEK)) g_wire.pos += n;
    return static_cast<int>(n);
}
int send(SOCKET, const char*, int, int) {
    return -1;
}
int ioctlsocket(SOCKET, long, unsigned long*) {
    return 0;
}
int closesocket(SOCKET) {
    return 0;
}
namespace {
int g_socketError;
}
// Tracing is off.
int TraceText(std::uint32_t, const char*, ...) {
    return 0;
}
int TraceData(std::uint32_t, const void*, int) {
    return 0;
}
int WSAGetLastError() {
    return g_socketError;
}
void WSASetLastError(int error) {
    g_socketError = error;
}

}  // namespace net

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const bool tls = data[0] & 1;
    g_wire = Wire{};
    g_wire.end = static_cast<End>((data[0] >> 1) % 3);
    g_wire.jumpingClock = (data[0] & 8) != 0;
    g_wire.cutter.state = static_cast<std::uint32_t>(data[1] << 8 | data[2]) + 1;
    std::string server(reinterpret_cast<const char*>(data + 3), size - 3);

    std::memset(&g_client, 0, sizeof g_client);
    g_client.handle = kHandle;
    g_client.controlSocket = kControlSocket;
    g_client.dataSocket = -1;
    g_client.timeout = g_wire.jumpingClock ? 1 : 60;
    g_control = qnf::ControlState{};
    g_client.controlPart = &g_control;
    g_channels = qnf::ChannelPart{};
    g_client.channelPart = &g_channels;
    g_produced = 0;
    if (tls) {
        g_plaintext = server;
        g_wire.bytes = Seal(server, g_wire.cutter);
        if (data[0] & 0x10) g_wire.bytes += std::string("\1\0\0", 3);  // close notification
        if (data[0] & 0x20) g_wire.bytes += std::string("\2\0\0", 3);  // a broken record
        g_client.options = FTP_OPTION_SECURE;
        g_channels.channel[0].layer = &g_tlsLayer;
        g_tls = qnf::TlsState{};
        g_client.tlsPart = &g_tls;
        qnf::SecureChannel& ch = g_tls.channel[0];
        ch.context = &g_context;
        ch.maxMessage = 16384;
        ch.headerSize = kRecordHeader;
        // Its buffers are made (and given back) by the channel, as it needs them.
    } else {
        g_wire.bytes = server;
    }

    for (int reply = 0; reply < 64; ++reply) {
        std::size_t before = g_wire.pos;
        std::size_t producedBefore = g_produced;
        g_client.replyPending = 1;
        qnf::SetLastError(ERROR_FTP_NONE);
        int code = FtpGetResultCode(kHandle);
        FUZZ_CHECK(std::memchr(g_control.replyText, '\0', qnf::kReplyWidth) != nullptr);
        FUZZ_CHECK(g_client.replyPending == 0);
        if (code != FTP_ERROR) {
            FUZZ_CHECK(code >= 100 && code <= 399);
            FUZZ_CHECK(code == g_control.lastReplyCode);
            FUZZ_CHECK(EndsAtLineFeed(tls));
        } else {
            DWORD error = qnf::GetLastError();
            FUZZ_CHECK(Known(error));
            // A failure to read more must not leave a whole line unread behind it.
            bool lost = error == ERROR_FTP_READ || error == ERROR_FTP_CLOSED ||
                        (error == ERROR_FTP_TIMEOUT && !g_client.outOfStep);
            const qnf::SecureChannel& ch = g_tls.channel[0];
            const qnf::ChannelState& held = g_channels.channel[0];
            if (lost)
                FUZZ_CHECK(std::memchr(held.in + held.inStart, '\n', held.inCount) == nullptr);
            if (tls && lost && ch.plainCount > 0)
                FUZZ_CHECK(std::memchr(ch.plainBuffer, '\n', ch.plainCount) == nullptr);
        }
        char text[40];
        int copied =
            FtpGetResultStringA(kHandle, text, 1 + static_cast<int>(g_wire.cutter.Next() % 40));
        FUZZ_CHECK(copied >= 0 && copied < 40 && text[copied] == '\0');
        WCHAR wide[16];
        FtpGetResultStringW(kHandle, wide, 16);
        // Nothing more to read, or a stream that no longer moves: done.
        bool moved = g_wire.pos != before || g_produced != producedBefore;
        if (code == FTP_ERROR && !moved) break;
    }
    if (tls) qnf::FreeChannelBuffers(g_tls.channel[0]);
    return 0;
}
