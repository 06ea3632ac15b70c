// Encrypted input and output of a channel: TLS records through the
// provider's EncryptMessage and DecryptMessage.
#include <cstdlib>
#include <cstring>

#include "frame/errors.h"
#include "frame/handles.h"
#include "net/sockets.h"
#include "net/wait.h"
#include "platform/kernel.h"
#include "security/security.h"

namespace qnf {
namespace {

// The longest pause between two attempts of a send that would block.
constexpr long kRetryMicroseconds = 10000;

void WaitWritable(SOCKET s) {
    ws::fd_set set;
    ws::FD_ZERO_(&set);
    ws::FD_SET_(s, &set);
    timeval pause{0, kRetryMicroseconds};
    net::select(64, nullptr, &set, nullptr, &pause);
}

// The data channel of a client with a notification window reads as the
// window is told; everything else waits for the socket first.
bool WaitsFirst(const FtpClient* client, int channel) {
    return channel == kControlChannel || client->notifyWindow == nullptr;
}

enum class Produced { kPlaintext, kEnd, kFailed };

// Decrypts records until there is plaintext, the peer ended its TLS side or
// the connection closed. Called only when no plaintext is pending.
Produced ProducePlaintext(HCLIENT hClient, int channel) {
    sp::SECURITY_STATUS status = sp::SEC_E_INCOMPLETE_MESSAGE;
    for (;;) {
        FtpClient* client = GetClientRecord(hClient);
        if (client == nullptr) return Produced::kFailed;
        SecureChannel& ch = client->channel[channel];
        if (status == sp::SEC_E_INCOMPLETE_MESSAGE && !ch.leftoverCiphertext) {
            SOCKET s = ChannelSocket(client, channel);
            if (WaitsFirst(client, channel)) {
                if (!WaitForSocket(hClient, s, WaitDirection::kRead, kSecureReadWait))
                    return Produced::kFailed;
                client = GetClientRecord(hClient);
                if (client == nullptr) return Produced::kFailed;
            }
            SecureChannel& now = client->channel[channel];
            if (now.cipherCount == kChannelBufferSize) {  // larger than any record
                SetLastError(ERROR_FTP_READ);
                return Produced::kFailed;
            }
            int n = net::recv(s, now.cipherBuffer + now.cipherCount,
                              static_cast<int>(kChannelBufferSize - now.cipherCount), 0);
            if (n < 0) {
                SetLastError(ERROR_FTP_READ);
                return Produced::kFailed;
            }
            if (n == 0) {
                if (now.cipherCount == 0) return Produced::kEnd;
                // Closed in the middle of a record: those bytes can never be
                // decrypted, and a cut-off transfer must not look complete.
                SetLastError(ERROR_FTP_READ);
                return Produced::kFailed;
            }
            now.cipherCount += static_cast<std::uint32_t>(n);
        }
        SecureChannel& now = client->channel[channel];
        sp::SecBuffer buffers[4] = {{now.cipherCount, sp::SECBUFFER_DATA, now.cipherBuffer},
                                    {0, sp::SECBUFFER_EMPTY, nullptr},
                                    {0, sp::SECBUFFER_EMPTY, nullptr},
                                    {0, sp::SECBUFFER_EMPTY, nullptr}};
        sp::SecBufferDesc message{sp::SECBUFFER_VERSION, 4, buffers};
        status = Sspi().DecryptMessage(ChannelContext(client, channel), &message, 0, nullptr);
        if (status == sp::SEC_E_INCOMPLETE_MESSAGE) {
            now.leftoverCiphertext = 0;
            continue;
        }
        if (status == sp::SEC_I_CONTEXT_EXPIRED) return Produced::kEnd;
        // The provider never asks for a renegotiation (TLS 1.3 has none and
        // TLS 1.2 refuses it), so any other status is a broken record.
        if (status != sp::SEC_E_OK) {
            SetLastError(ERROR_FTP_READ);
            return Produced::kFailed;
        }
        const sp::SecBuffer* data = nullptr;
        const sp::SecBuffer* extra = nullptr;
        for (int i = 1; i < 4; ++i) {
            if (data == nullptr && buffers[i].BufferType == sp::SECBUFFER_DATA) data = &buffers[i];
            if (extra == nullptr && buffers[i].BufferType == sp::SECBUFFER_EXTRA)
                extra = &buffers[i];
        }
        if (data != nullptr && data->cbBuffer > 0) {
            std::memcpy(now.plainBuffer + now.plainCount, data->pvBuffer, data->cbBuffer);
            now.plainCount += data->cbBuffer;
        }
        if (extra != nullptr && extra->cbBuffer > 0) {
            std::memmove(now.cipherBuffer, extra->pvBuffer, extra->cbBuffer);
            now.cipherCount = extra->cbBuffer;
            now.leftoverCiphertext = 1;
        } else {
            now.cipherCount = 0;
            now.leftoverCiphertext = 0;
        }
        if (now.plainCount > 0) return Produced::kPlaintext;
        // A record without application data (a session ticket): go on with
        // the leftover bytes, or read more.
        status = sp::SEC_E_INCOMPLETE_MESSAGE;
    }
}

// Looks the client up and ensures plaintext is pending. Returns the client,
// or null with *result set (0 at the end, -1 on failure).
FtpClient* Pending(HCLIENT hClient, int channel, int* result) {
    FtpClient* client = GetClientRecord(hClient);
    *result = -1;
    if (client == nullptr) return nullptr;
    if (!SecurityReady() || ChannelContext(client, channel) == nullptr) {
        SetLastError(ERROR_FTP_SECURE_INITIALIZE);
        return nullptr;
    }
    if (client->channel[channel].plainCount == 0) {
        Produced produced = ProducePlaintext(hClient, channel);
        if (produced == Produced::kFailed) return nullptr;
        client = GetClientRecord(hClient);
        if (client == nullptr) return nullptr;
        if (produced == Produced::kEnd && client->channel[channel].plainCount == 0) {
            *result = 0;
            return nullptr;
        }
    }
    return client;
}

int HandOut(SecureChannel& ch, char* buffer, std::uint32_t n) {
    std::memcpy(buffer, ch.plainBuffer, n);
    ch.plainCount -= n;
    if (ch.plainCount > 0) std::memmove(ch.plainBuffer, ch.plainBuffer + n, ch.plainCount);
    return static_cast<int>(n);
}

std::uint32_t Limit(const SecureChannel& ch, int size) {
    auto n = static_cast<std::uint32_t>(size);
    if (ch.maxMessage != 0 && n > ch.maxMessage) n = ch.maxMessage;
    return n < ch.plainCount ? n : ch.plainCount;
}

}  // namespace

int SendWhole(HCLIENT hClient, SOCKET s, const char* data, int size) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    std::uint32_t start = platform::TickCount();
    std::uint32_t limit = client->timeout != 0 ? client->timeout * 1000 : 60000;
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
        if (error != ws::WSAEWOULDBLOCK || platform::TickCount() - start > limit) break;
        WaitWritable(s);
    }
    if (size == 0) return 1;
    return Fail(error == ws::WSAEWOULDBLOCK ? ERROR_FTP_TIMEOUT : ERROR_FTP_WRITE);
}

int SecureRecv(HCLIENT hClient, char* buffer, int size, int channel) {
    int result;
    FtpClient* client = Pending(hClient, channel, &result);
    if (client == nullptr) return result;
    SecureChannel& ch = client->channel[channel];
    return HandOut(ch, buffer, Limit(ch, size));
}

int SecureRecvLine(HCLIENT hClient, char* buffer, int size, int channel) {
    int result;
    FtpClient* client = Pending(hClient, channel, &result);
    if (client == nullptr) return result;
    SecureChannel& ch = client->channel[channel];
    std::uint32_t n = Limit(ch, size);
    if (const void* lf = std::memchr(ch.plainBuffer, '\n', n))
        n = static_cast<std::uint32_t>(static_cast<const char*>(lf) - ch.plainBuffer) + 1;
    return HandOut(ch, buffer, n);
}

int SecureSend(HCLIENT hClient, const char* data, int size, int channel) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    if (!SecurityReady() || ChannelContext(client, channel) == nullptr)
        return FailWithError(ERROR_FTP_SECURE_INITIALIZE);
    SecureChannel& ch = client->channel[channel];
    auto n = static_cast<std::uint32_t>(size);
    if (n > ch.maxMessage) n = ch.maxMessage;

    std::uint32_t total = ch.headerSize + ch.maxMessage + ch.trailerSize;
    char* record = static_cast<char*>(std::malloc(total));
    if (record == nullptr) return FailWithError(ERROR_FTP_MEMORY);
    std::memcpy(record + ch.headerSize, data, n);
    sp::SecBuffer buffers[4] = {
        {ch.headerSize, sp::SECBUFFER_STREAM_HEADER, record},
        {n, sp::SECBUFFER_DATA, record + ch.headerSize},
        {ch.trailerSize, sp::SECBUFFER_STREAM_TRAILER, record + ch.headerSize + n},
        {0, sp::SECBUFFER_EMPTY, nullptr}};
    sp::SecBufferDesc message{sp::SECBUFFER_VERSION, 4, buffers};
    if (Sspi().EncryptMessage(ChannelContext(client, channel), 0, &message, 0) != sp::SEC_E_OK) {
        std::free(record);
        return FailWithError(ERROR_FTP_WRITE);
    }
    int length = static_cast<int>(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
    SOCKET s = ChannelSocket(client, channel);
    bool sent = (!WaitsFirst(client, channel) ||
                 WaitForSocket(hClient, s, WaitDirection::kWrite, kSecureWriteWait)) &&
                SendWhole(hClient, s, record, length);
    std::free(record);
    return sent ? static_cast<int>(n) : -1;
}

}  // namespace qnf
