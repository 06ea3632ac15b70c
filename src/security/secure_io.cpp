// Encrypted input of a channel: TLS records through the provider's
// DecryptMessage.
#include <cstdlib>
#include <cstring>

#include "frame/errors.h"
#include "net/sockets.h"
#include "net/trace.h"
#include "net/wait.h"
#include "security/channel_buffers.h"
#include "security/credentials.h"
#include "security/secure_io.h"

namespace qnf {
namespace {

// The data channel of a client with a notification window reads as the
// window is told; everything else waits for the socket first.
bool WaitsFirst(const FtpClient* client, int channel) {
    return channel == kControlChannel || client->notifyWindow == nullptr;
}

enum class Produced { kPlaintext, kEnd, kFailed };

// Where decrypted bytes go: into the caller's buffer when a record's plaintext
// fits (decrypted straight there when any record would), which saves copying
// them through the channel's plaintext buffer; otherwise, or when (to) is
// null, they wait in that buffer.
struct Sink {
    char* to = nullptr;
    std::uint32_t room = 0;
    std::uint32_t count = 0;
    bool fillsOnArrival = false;  // see KeepsFilling
};

// Reads more ciphertext into the channel's buffer. The data channel does not
// block, so bytes that have arrived are taken without a wait first. With
// `mayWait` false only bytes already there are taken: kEnd then means none.
Produced ReadCiphertext(FtpClient& client, int channel, bool mayWait = true) {
    SOCKET s = ChannelSocket(&client, channel);
    SecureChannel& ch = TlsChannel(&client, channel);
    if (!MakeCipherBuffer(ch, channel)) {
        SetLastError(ERROR_FTP_MEMORY);
        return Produced::kFailed;
    }
    if (ch.cipherCount == ch.cipherSize && !GrowCipherBuffer(ch, channel, ch.cipherCount)) {
        // Larger than any record.
        SetLastError(ERROR_FTP_READ);
        return Produced::kFailed;
    }
    bool waits = WaitsFirst(&client, channel);
    bool tried = false;
    int n = -1;
    if (waits && channel == kDataChannel) {
        n = net::recv(s, ch.cipherBuffer + ch.cipherCount,
                      static_cast<int>(ch.cipherSize - ch.cipherCount), 0);
        bool wouldBlock = n < 0 && net::WSAGetLastError() == ws::WSAEWOULDBLOCK;
        tried = !wouldBlock;
        // Nothing there yet, or a close that the next call sees again.
        if (!mayWait && (wouldBlock || n == 0)) return Produced::kEnd;
    }
    if (!tried) {
        if (waits && !WaitForTlsSocket(client, s, WaitDirection::kRead, kSecureReadWait))
            return Produced::kFailed;
        n = net::recv(s, ch.cipherBuffer + ch.cipherCount,
                      static_cast<int>(ch.cipherSize - ch.cipherCount), 0);
    }
    if (n < 0) {
        // Without a wait (read notifications) nothing there yet is no failure.
        bool early = !waits && net::WSAGetLastError() == ws::WSAEWOULDBLOCK;
        SetLastError(early ? ERROR_FTP_RETRY : ERROR_FTP_READ);
        return Produced::kFailed;
    }
    if (n == 0) {
        if (ch.cipherCount == 0) return Produced::kEnd;
        // Closed in the middle of a record: those bytes can never be
        // decrypted, and a cut-off transfer must not look complete.
        SetLastError(ERROR_FTP_READ);
        return Produced::kFailed;
    }
    ch.cipherCount += static_cast<std::uint32_t>(n);
    NoteCipherUsed(ch, ch.cipherCount);
    return Produced::kPlaintext;
}

// Keeps the `left` undecrypted bytes at `next` for the next call, at the
// start of the buffer.
void KeepCiphertext(SecureChannel& ch, const char* next, std::uint32_t left) {
    if (left > 0 && next != ch.cipherBuffer) std::memmove(ch.cipherBuffer, next, left);
    ch.cipherCount = left;
    ch.leftoverCiphertext = left > 0 ? 1 : 0;
}

std::uint32_t MaxPlaintext(const SecureChannel& ch) {
    return ch.maxMessage ? ch.maxMessage : 16384;
}

// Is there room for one more record's plaintext?
bool HasRoom(const SecureChannel& ch, int channel, const Sink& sink) {
    if (sink.to != nullptr) return sink.count + MaxPlaintext(ch) <= sink.room;
    return ch.plainCount + MaxPlaintext(ch) <= PlainRoom(channel);
}

bool HasPlaintext(const SecureChannel& ch, const Sink& sink) {
    return sink.count > 0 || ch.plainCount > 0;
}

// Into a caller's buffer on a data channel that is read as it comes, whatever
// arrives while there is room is taken too: fewer, larger reads.
bool KeepsFilling(const SecureChannel& ch, int channel, const Sink& sink) {
    return sink.fillsOnArrival && HasRoom(ch, channel, sink);
}

// What DecryptRecords leaves for its caller.
enum class Decrypted {
    kHandOut,   // plaintext is ready (the end may be noted for later, peerClosed)
    kNeedMore,  // the records buffered are used up: read more ciphertext first
    kEnd,       // the peer ended its TLS side, and nothing is left to hand out
    kBroken,    // a record could not be decrypted, or memory ran out (error set)
};

// One record off `next`: decrypted straight into the sink when `intoSink`.
sp::SECURITY_STATUS DecryptOne(SecureChannel& ch, char* next, std::uint32_t left, const Sink& sink,
                               bool intoSink, sp::SecBuffer (&buffers)[4]) {
    buffers[0] = {left, sp::SECBUFFER_DATA, next};
    buffers[1] =
        intoSink ? sp::SecBuffer{sink.room - sink.count, sp::SECBUFFER_EMPTY, sink.to + sink.count}
                 : sp::SecBuffer{0, sp::SECBUFFER_EMPTY, nullptr};
    buffers[2] = buffers[3] = {0, sp::SECBUFFER_EMPTY, nullptr};
    if (left == 0) return sp::SEC_E_INCOMPLETE_MESSAGE;
    sp::SecBufferDesc message{sp::SECBUFFER_VERSION, 4, buffers};
    return Sspi().DecryptMessage(static_cast<sp::CtxtHandle*>(ch.context), &message, 0, nullptr);
}

const sp::SecBuffer* Find(const sp::SecBuffer (&buffers)[4], sp::ULONG type) {
    for (int i = 1; i < 4; ++i)
        if (buffers[i].BufferType == type) return &buffers[i];
    return nullptr;
}

// TLS's content type of an alert record, which up to TLS 1.2 shows outside
// the encryption.
constexpr unsigned char kAlertRecord = 21;

// A provider may report the peer's close notification as a record without
// data instead of as the context's end. A peer sends no other alert before
// its end, and never one that leaves the connection of use.
bool IsQuietEnd(unsigned char recordType, const sp::SecBuffer (&buffers)[4]) {
    if (recordType != kAlertRecord) return false;
    const sp::SecBuffer* data = Find(buffers, sp::SECBUFFER_DATA);
    return data == nullptr || data->cbBuffer == 0;
}

// A record's plaintext: where it was decrypted (the sink), into the sink
// when it fits and nothing waits before it, else behind what waits in the
// plaintext buffer. False when that buffer could not grow.
bool PlacePlaintext(SecureChannel& ch, int channel, Sink& sink, const sp::SecBuffer& data) {
    net::TraceText(TRACE_INFO, "Decrypted buffer of %ld bytes", static_cast<long>(data.cbBuffer));
    net::TraceData(TRACE_HEXDUMP, data.pvBuffer, static_cast<int>(data.cbBuffer));
    if (sink.to != nullptr && data.pvBuffer == sink.to + sink.count) {
        sink.count += data.cbBuffer;
        return true;
    }
    if (sink.to != nullptr && ch.plainCount == 0 && data.cbBuffer <= sink.room - sink.count) {
        std::memcpy(sink.to + sink.count, data.pvBuffer, data.cbBuffer);
        sink.count += data.cbBuffer;
        return true;
    }
    if (!MakePlainBuffer(ch, channel, ch.plainCount + data.cbBuffer)) return false;
    std::memcpy(ch.plainBuffer + ch.plainCount, data.pvBuffer, data.cbBuffer);
    ch.plainCount += data.cbBuffer;
    NotePlainUsed(ch, ch.plainCount);
    return true;
}

// Decrypts the whole records buffered, in one go while their plaintext
// fits, and moves what is left once, not after every record.
Decrypted DecryptRecords(SecureChannel& ch, int channel, Sink& sink) {
    ch.leftoverCiphertext = 0;
    char* next = ch.cipherBuffer;
    std::uint32_t left = ch.cipherCount;
    for (;;) {
        // With room for any record in the caller's buffer, the record is
        // decrypted straight into it.
        bool intoSink = sink.to != nullptr && ch.plainCount == 0 && HasRoom(ch, channel, sink);
        sp::SecBuffer buffers[4];
        auto recordType = static_cast<unsigned char>(left > 0 ? next[0] : 0);
        sp::SECURITY_STATUS status = DecryptOne(ch, next, left, sink, intoSink, buffers);
        if (status == sp::SEC_E_OK && IsQuietEnd(recordType, buffers))
            status = sp::SEC_I_CONTEXT_EXPIRED;
        if (status == sp::SEC_E_INCOMPLETE_MESSAGE) {
            KeepCiphertext(ch, next, left);
            ch.leftoverCiphertext = 0;  // a part of a record: read more first
            bool handOut = HasPlaintext(ch, sink) && !KeepsFilling(ch, channel, sink);
            return handOut ? Decrypted::kHandOut : Decrypted::kNeedMore;
        }
        if (status == sp::SEC_I_CONTEXT_EXPIRED) {
            KeepCiphertext(ch, next, 0);
            if (!HasPlaintext(ch, sink)) return Decrypted::kEnd;
            // Decrypted together with the last data: the end must still be
            // reported once that data has been handed out.
            ch.peerClosed = 1;
            return Decrypted::kHandOut;
        }
        // The provider never asks for a renegotiation (TLS 1.3 has none and
        // TLS 1.2 refuses it), so any other status is a broken record. What
        // was decrypted before it is handed out first; the broken record
        // stays and fails the next read.
        if (status != sp::SEC_E_OK) {
            if (!HasPlaintext(ch, sink)) {
                SetLastError(ERROR_FTP_READ);
                return Decrypted::kBroken;
            }
            KeepCiphertext(ch, next, left);
            return Decrypted::kHandOut;
        }
        const sp::SecBuffer* data = Find(buffers, sp::SECBUFFER_DATA);
        const sp::SecBuffer* extra = Find(buffers, sp::SECBUFFER_EXTRA);
        if (data != nullptr && data->cbBuffer > 0 && !PlacePlaintext(ch, channel, sink, *data)) {
            SetLastError(ERROR_FTP_MEMORY);
            return Decrypted::kBroken;
        }
        if (extra == nullptr || extra->cbBuffer == 0) {
            KeepCiphertext(ch, next, 0);
            // A record without application data (a session ticket), or room
            // for what has arrived since: read more.
            bool handOut = HasPlaintext(ch, sink) && !KeepsFilling(ch, channel, sink);
            return handOut ? Decrypted::kHandOut : Decrypted::kNeedMore;
        }
        next = static_cast<char*>(extra->pvBuffer);
        left = extra->cbBuffer;
        // Room for one more record's plaintext? Otherwise hand out first.
        if (HasPlaintext(ch, sink) &&
            (!HasRoom(ch, channel, sink) || (ch.plainCount > 0 && sink.to != nullptr))) {
            KeepCiphertext(ch, next, left);
            return Decrypted::kHandOut;
        }
    }
}

// Decrypts records until there is plaintext, the peer ended its TLS side or
// the connection closed. Called only when no plaintext is pending. Into a
// caller's buffer, bytes that have arrived since are taken as well while it
// has room (see KeepsFilling).
Produced ProducePlaintext(FtpClient& client, int channel, Sink& sink) {
    SecureChannel& ch = TlsChannel(&client, channel);
    sink.fillsOnArrival =
        sink.to != nullptr && channel == kDataChannel && WaitsFirst(&client, channel);
    bool needMore = false;
    for (;;) {
        if (ch.peerClosed) return Produced::kEnd;
        if ((needMore || ch.cipherCount == 0) && !ch.leftoverCiphertext) {
            bool some = HasPlaintext(ch, sink);
            Produced read = ReadCiphertext(client, channel, !some);
            if (read == Produced::kFailed) return read;
            if (read == Produced::kEnd) return some ? Produced::kPlaintext : Produced::kEnd;
        }
        switch (DecryptRecords(ch, channel, sink)) {
            case Decrypted::kHandOut:
                return Produced::kPlaintext;
            case Decrypted::kNeedMore:
                needMore = true;
                break;
            case Decrypted::kEnd:
                return Produced::kEnd;
            case Decrypted::kBroken:
                return Produced::kFailed;
        }
    }
}

// Ensures plaintext is pending: true, or false with *result set (0 at the
// end, -1 on failure). With nothing pending, decrypts into the sink where
// the plaintext fits.
bool Pending(FtpClient& client, int channel, int* result, Sink& sink) {
    *result = -1;
    if (!SecurityReady() || ChannelContext(&client, channel) == nullptr) {
        SetLastError(ERROR_FTP_SECURE_INITIALIZE);
        return false;
    }
    SecureChannel& ch = TlsChannel(&client, channel);
    if (ch.plainCount == 0) {
        Produced produced = ProducePlaintext(client, channel, sink);
        if (produced == Produced::kFailed) return false;
        if (produced == Produced::kEnd && ch.plainCount == 0 && sink.count == 0) {
            *result = 0;
            return false;
        }
    } else {
        sink.to = nullptr;
    }
    return true;
}

int HandOut(SecureChannel& ch, char* buffer, std::uint32_t n) {
    std::memcpy(buffer, ch.plainBuffer, n);
    ch.plainCount -= n;
    if (ch.plainCount > 0) std::memmove(ch.plainBuffer, ch.plainBuffer + n, ch.plainCount);
    return static_cast<int>(n);
}

std::uint32_t Limit(const SecureChannel& ch, int size) {
    auto n = static_cast<std::uint32_t>(size);
    return n < ch.plainCount ? n : ch.plainCount;
}

}  // namespace

int SecureRecv(FtpClient& client, int channel, char* buffer, int size) {
    int result;
    Sink sink{buffer, size > 0 ? static_cast<std::uint32_t>(size) : 0, 0};
    if (!Pending(client, channel, &result, sink)) return result;
    SecureChannel& ch = TlsChannel(&client, channel);
    ReleaseIdleBuffers(ch, channel);
    if (sink.to != nullptr && sink.count > 0) return static_cast<int>(sink.count);
    int n = HandOut(ch, buffer, Limit(ch, size));
    ReleaseIdleBuffers(ch, channel);  // the last of a long reply's plaintext is out
    return n;
}

}  // namespace qnf
