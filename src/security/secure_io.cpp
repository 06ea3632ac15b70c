// Encrypted input and output of a channel: TLS records through the
// provider's EncryptMessage and DecryptMessage.
#include <cstdlib>
#include <cstring>

#include "frame/deadline.h"
#include "frame/errors.h"
#include "net/nonblocking_send.h"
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

// Into a caller's buffer on a data channel that is read as it comes, whatever
// arrives while there is room is taken too: fewer, larger reads.
bool KeepsFilling(const FtpClient& client, int channel, const Sink& sink) {
    return sink.to != nullptr && channel == kDataChannel && WaitsFirst(&client, channel) &&
           HasRoom(TlsChannel(&client, channel), channel, sink);
}

// Decrypts records until there is plaintext, the peer ended its TLS side or
// the connection closed. Called only when no plaintext is pending. All the
// whole records already received are decrypted in one go (while their
// plaintext fits), and what is left is moved once, not after every record.
// Into a caller's buffer, bytes that have arrived since are taken as well
// while it has room (see KeepsFilling).
Produced ProducePlaintext(FtpClient& client, int channel, Sink& sink) {
    SecureChannel& ch = TlsChannel(&client, channel);
    bool needMore = false;
    for (;;) {
        if (ch.peerClosed) return Produced::kEnd;
        if ((needMore || ch.cipherCount == 0) && !ch.leftoverCiphertext) {
            bool some = sink.count > 0 || ch.plainCount > 0;
            Produced read = ReadCiphertext(client, channel, !some);
            if (some && read != Produced::kPlaintext) {
                if (read == Produced::kFailed) return Produced::kFailed;
                return Produced::kPlaintext;
            }
            if (read != Produced::kPlaintext) return read;
        }
        ch.leftoverCiphertext = 0;
        char* next = ch.cipherBuffer;
        std::uint32_t left = ch.cipherCount;
        for (;;) {
            // With room for any record in the caller's buffer, the record is
            // decrypted straight into it.
            bool intoSink = sink.to != nullptr && ch.plainCount == 0 && HasRoom(ch, channel, sink);
            sp::SecBuffer buffers[4] = {
                {left, sp::SECBUFFER_DATA, next},
                intoSink ? sp::SecBuffer{sink.room - sink.count, sp::SECBUFFER_EMPTY,
                                         sink.to + sink.count}
                         : sp::SecBuffer{0, sp::SECBUFFER_EMPTY, nullptr},
                {0, sp::SECBUFFER_EMPTY, nullptr},
                {0, sp::SECBUFFER_EMPTY, nullptr}};
            sp::SecBufferDesc message{sp::SECBUFFER_VERSION, 4, buffers};
            sp::SECURITY_STATUS status =
                left == 0
                    ? sp::SEC_E_INCOMPLETE_MESSAGE
                    : Sspi().DecryptMessage(ChannelContext(&client, channel), &message, 0, nullptr);
            bool some = sink.count > 0 || ch.plainCount > 0;
            if (status == sp::SEC_E_INCOMPLETE_MESSAGE) {
                KeepCiphertext(ch, next, left);
                ch.leftoverCiphertext = 0;  // a part of a record: read more first
                if (some && !KeepsFilling(client, channel, sink)) return Produced::kPlaintext;
                needMore = true;
                break;
            }
            if (status == sp::SEC_I_CONTEXT_EXPIRED) {
                KeepCiphertext(ch, next, 0);
                // Decrypted together with the last data: the end must still be
                // reported once that data has been handed out.
                if (some) {
                    ch.peerClosed = 1;
                    return Produced::kPlaintext;
                }
                return Produced::kEnd;
            }
            // The provider never asks for a renegotiation (TLS 1.3 has none and
            // TLS 1.2 refuses it), so any other status is a broken record. What
            // was decrypted before it is handed out first; the broken record
            // stays and fails the next read.
            if (status != sp::SEC_E_OK) {
                if (some) {
                    KeepCiphertext(ch, next, left);
                    return Produced::kPlaintext;
                }
                SetLastError(ERROR_FTP_READ);
                return Produced::kFailed;
            }
            const sp::SecBuffer* data = nullptr;
            const sp::SecBuffer* extra = nullptr;
            for (int i = 1; i < 4; ++i) {
                if (data == nullptr && buffers[i].BufferType == sp::SECBUFFER_DATA)
                    data = &buffers[i];
                if (extra == nullptr && buffers[i].BufferType == sp::SECBUFFER_EXTRA)
                    extra = &buffers[i];
            }
            if (data != nullptr && data->cbBuffer > 0) {
                net::TraceText(TRACE_INFO, "Decrypted buffer of %ld bytes",
                               static_cast<long>(data->cbBuffer));
                net::TraceData(TRACE_HEXDUMP, data->pvBuffer, static_cast<int>(data->cbBuffer));
                // What does not fit the caller's buffer waits, after what does.
                if (intoSink && data->pvBuffer == sink.to + sink.count) {
                    sink.count += data->cbBuffer;
                } else if (sink.to != nullptr && ch.plainCount == 0 &&
                           data->cbBuffer <= sink.room - sink.count) {
                    std::memcpy(sink.to + sink.count, data->pvBuffer, data->cbBuffer);
                    sink.count += data->cbBuffer;
                } else {
                    if (!MakePlainBuffer(ch, channel, ch.plainCount + data->cbBuffer)) {
                        SetLastError(ERROR_FTP_MEMORY);
                        return Produced::kFailed;
                    }
                    std::memcpy(ch.plainBuffer + ch.plainCount, data->pvBuffer, data->cbBuffer);
                    ch.plainCount += data->cbBuffer;
                    NotePlainUsed(ch, ch.plainCount);
                }
            }
            some = sink.count > 0 || ch.plainCount > 0;
            if (extra == nullptr || extra->cbBuffer == 0) {
                KeepCiphertext(ch, next, 0);
                if (some && !KeepsFilling(client, channel, sink)) return Produced::kPlaintext;
                // A record without application data (a session ticket), or
                // room for what has arrived since.
                needMore = true;
                break;
            }
            next = static_cast<char*>(extra->pvBuffer);
            left = extra->cbBuffer;
            // Room for one more record's plaintext? Otherwise hand out first.
            if (some &&
                (!HasRoom(ch, channel, sink) || (ch.plainCount > 0 && sink.to != nullptr))) {
                KeepCiphertext(ch, next, left);
                return Produced::kPlaintext;
            }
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

int SendWhole(const FtpClient& client, SOCKET s, const char* data, int size) {
    const Deadline deadline = Deadline::FromTimeout(client.timeout, ZeroMeans::kDefaultTimeout);
    net::WSASetLastError(0);
    int error = 0;
    while (size > 0) {
        int n = net::send(s, data, size, 0);
        if (n > 0) {
            data += n;
            size -= n;
            continue;
        }
        error = net::WSAGetLastError();
        if (error != ws::WSAEWOULDBLOCK || deadline.Expired()) break;
        PauseUntilWritable(s);
    }
    if (size == 0) return 1;
    return FailZero(error == ws::WSAEWOULDBLOCK ? ERROR_FTP_TIMEOUT : ERROR_FTP_WRITE);
}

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

int SecureSend(FtpClient& client, int channel, const char* data, int size) {
    if (!SecurityReady() || ChannelContext(&client, channel) == nullptr)
        return FailFtpError(ERROR_FTP_SECURE_INITIALIZE);
    SecureChannel& ch = TlsChannel(&client, channel);
    auto n = static_cast<std::uint32_t>(size);
    if (n > ch.maxMessage) n = ch.maxMessage;

    // The plaintext is encrypted from the caller's bytes into the record
    // buffer: a data connection's holds the largest record at once, a
    // control connection's what its command lines need.
    std::uint32_t body = channel == kDataChannel ? ch.maxMessage : n;
    if (!MakeRecordBuffer(ch, ch.headerSize + body + ch.trailerSize))
        return FailFtpError(ERROR_FTP_MEMORY);
    sp::SecBuffer buffers[2] = {
        {ch.recordSize, sp::SECBUFFER_STREAM_HEADER, ch.recordBuffer},
        {n, sp::SECBUFFER_DATA | sp::SECBUFFER_READONLY, const_cast<char*>(data)}};
    sp::SecBufferDesc message{sp::SECBUFFER_VERSION, 2, buffers};
    if (Sspi().EncryptMessage(ChannelContext(&client, channel), 0, &message, 0) != sp::SEC_E_OK)
        return FailFtpError(ERROR_FTP_WRITE);
    int length = static_cast<int>(buffers[0].cbBuffer + buffers[1].cbBuffer);
    SOCKET s = ChannelSocket(&client, channel);
    const char* record = ch.recordBuffer;
    if (channel == kControlChannel) {
        // A command's record nearly always fits in the socket at once: the
        // wait (bounded by the time-out) is only for what did not fit.
        int sent = SendWithoutWaiting(s, record, length);
        if (sent < 0) return FailFtpError(ERROR_FTP_WRITE);
        if (sent < length) {
            if (!WaitForTlsSocket(client, s, WaitDirection::kWrite, kSecureWriteWait)) return -1;
            if (!SendWhole(client, s, record + sent, length - sent)) return -1;
        }
    } else if (!SendWhole(client, s, record, length)) {
        // The data socket does not block: SendWhole waits (bounded) only
        // when it is full.
        return -1;
    }
    if (channel == kControlChannel) ReleaseIdleBuffers(ch, channel);
    net::TraceText(TRACE_INFO, "Encrypted buffer of %ld bytes", static_cast<long>(n));
    net::TraceData(TRACE_HEXDUMP, data, static_cast<int>(n));
    return static_cast<int>(n);
}

}  // namespace qnf
