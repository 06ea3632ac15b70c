// Encrypted output of a channel: TLS records sealed by the provider's
// EncryptMessage and sent through the plain channel.
#include <cstdint>
#include <cstring>

#include "frame/errors.h"
#include "net/plain_channel.h"
#include "net/trace.h"
#include "platform/kernel.h"
#include "security/channel_buffers.h"
#include "security/credentials.h"
#include "security/secure_io.h"

namespace qnf {
namespace {

// A data connection's send seals up to this many full records into one
// buffer and hands them to the socket at once: one system call for them all.
constexpr std::uint32_t kRecordsPerSend = 4;

std::uint32_t RecordRoom(const SecureChannel& ch, std::uint32_t body) {
    return ch.headerSize + body + ch.trailerSize;
}

struct Sealed {
    std::uint32_t taken = 0;   // plaintext bytes sealed
    std::uint32_t length = 0;  // their records' bytes, from the start of the record buffer
};

// Seals records of `data` into the record buffer: one on a control
// connection (sized for its command line), as many as the buffer holds on a
// data connection. False with the error set when none could be sealed.
bool SealRecords(SecureChannel& ch, int channel, const char* data, std::uint32_t size,
                 Sealed& sealed) {
    bool control = channel == kControlChannel;
    std::uint32_t records = control ? 1 : kRecordsPerSend;
    std::uint32_t body = control ? (size < ch.maxMessage ? size : ch.maxMessage) : ch.maxMessage;
    if (!MakeRecordBuffer(ch, records * RecordRoom(ch, body))) return FailZero(ERROR_FTP_MEMORY);
    for (std::uint32_t i = 0; i < records && sealed.taken < size; ++i) {
        std::uint32_t n = size - sealed.taken;
        if (n > ch.maxMessage) n = ch.maxMessage;
        // The provider seals a record in place: the plaintext goes between the
        // header and the trailer room.
        char* record = ch.recordBuffer + sealed.length;
        std::memcpy(record + ch.headerSize, data + sealed.taken, n);
        sp::SecBuffer buffers[4] = {
            {ch.headerSize, sp::SECBUFFER_STREAM_HEADER, record},
            {n, sp::SECBUFFER_DATA, record + ch.headerSize},
            {ch.trailerSize, sp::SECBUFFER_STREAM_TRAILER, record + ch.headerSize + n},
            {0, sp::SECBUFFER_EMPTY, nullptr}};
        sp::SecBufferDesc message{sp::SECBUFFER_VERSION, 4, buffers};
        if (Sspi().EncryptMessage(static_cast<sp::CtxtHandle*>(ch.context), 0, &message, 0) !=
            sp::SEC_E_OK) {
            platform::SecureZeroMemory(record + ch.headerSize, n);
            // What was sealed before goes out; the next send fails here again.
            if (sealed.taken > 0) return true;
            return FailZero(ERROR_FTP_WRITE);
        }
        net::TraceText(TRACE_INFO, "Encrypted buffer of %ld bytes", static_cast<long>(n));
        net::TraceData(TRACE_HEXDUMP, data + sealed.taken, static_cast<int>(n));
        // Header, data and trailer, as long as the provider made them, follow
        // each other: the record.
        sealed.length += buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
        sealed.taken += n;
    }
    return true;
}

}  // namespace

int SecureSend(FtpClient& client, int channel, const char* data, int size) {
    if (!SecurityReady() || ChannelContext(&client, channel) == nullptr)
        return FailFtpError(ERROR_FTP_SECURE_INITIALIZE);
    SecureChannel& ch = TlsChannel(&client, channel);
    // Whatever follows a record cut short would be read as part of it.
    if (ch.sendBroken) return FailFtpError(ERROR_FTP_WRITE);
    Sealed sealed;
    if (!SealRecords(ch, channel, data, static_cast<std::uint32_t>(size), sealed)) return -1;
    int length = static_cast<int>(sealed.length);
    if (PlainSendAll(client, channel, ch.recordBuffer, length) != length) {
        // The sealed records used up their sequence numbers whether or not
        // they went out: the data stream cannot go on. (A control
        // connection that failed is rebuilt before it is used again.)
        if (channel == kDataChannel) ch.sendBroken = 1;
        return -1;
    }
    if (channel == kControlChannel) ReleaseIdleBuffers(ch, channel);
    return static_cast<int>(sealed.taken);
}

}  // namespace qnf
