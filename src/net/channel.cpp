#include "net/channel.h"

#include <cstring>
#include <new>

#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/release.h"
#include "net/plain_channel.h"
#include "net/sockets.h"

namespace qnf {
namespace {

SOCKET& SocketOf(FtpClient* client, int channel) {
    return channel == kControlChannel ? client->controlSocket : client->dataSocket;
}

// A client that never opened a socket has no channel part: its channels are
// plain and hold nothing.
ChannelState* StateOf(FtpClient* client, int channel) {
    return client->channelPart != nullptr ? &client->channelPart->channel[channel] : nullptr;
}
const ChannelLayer* LayerOf(const FtpClient* client, int channel) {
    return client->channelPart != nullptr ? client->channelPart->channel[channel].layer : nullptr;
}

int Receive(HCLIENT hClient, FtpClient* client, int channel, char* buffer, int size) {
    const ChannelLayer* layer = LayerOf(client, channel);
    return layer ? layer->receive(hClient, channel, buffer, size)
                 : PlainReceive(hClient, channel, buffer, size);
}

// Hands out at most `size` buffered bytes, up to the first LF when `line`.
int HandOutBuffered(ChannelState& state, char* buffer, int size, bool line) {
    std::uint32_t n = state.inCount < static_cast<std::uint32_t>(size)
                          ? state.inCount
                          : static_cast<std::uint32_t>(size);
    const char* from = state.in + state.inStart;
    if (line) {
        if (const void* lf = std::memchr(from, '\n', n))
            n = static_cast<std::uint32_t>(static_cast<const char*>(lf) - from) + 1;
    }
    std::memcpy(buffer, from, n);
    state.inStart += n;
    state.inCount -= n;
    if (state.inCount == 0) state.inStart = 0;
    return static_cast<int>(n);
}

// A channel that finished its handshake says goodbye before its socket
// closes.
void ReleaseChannels(FtpClient* client) {
    CloseChannel(client->handle, kControlChannel, ChannelEnding::kGoodbye);
    CloseChannel(client->handle, kDataChannel, ChannelEnding::kGoodbye);
    delete client->channelPart;
    client->channelPart = nullptr;
}

const RecordPartHooks kChannelHooks{ReleaseChannels, nullptr};

}  // namespace

SOCKET ChannelSocket(const FtpClient* client, int channel) {
    return channel == kControlChannel ? client->controlSocket : client->dataSocket;
}

void OpenChannel(FtpClient* client, int channel, SOCKET s) {
    SocketOf(client, channel) = s;
    if (client->channelPart == nullptr) {
        if (s == -1) return;  // a closed channel of a client without the part: nothing to keep
        client->channelPart = new (std::nothrow) ChannelPart{};
        if (client->channelPart == nullptr) {
            net::closesocket(s);
            SocketOf(client, channel) = -1;
            SetLastError(ERROR_FTP_MEMORY);
            return;
        }
        AttachRecordPart(client, kChannelPart, &kChannelHooks);
    }
    ChannelState& state = client->channelPart->channel[channel];
    state.layer = nullptr;
    state.inStart = state.inCount = 0;
}

void SetChannelLayer(FtpClient* client, int channel, const ChannelLayer* layer) {
    // A layer starts on an open socket, so the part exists.
    client->channelPart->channel[channel].layer = layer;
}

int ChannelReceive(HCLIENT hClient, int channel, char* buffer, int size) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    ChannelState* state = StateOf(client, channel);
    if (state != nullptr && state->inCount > 0) return HandOutBuffered(*state, buffer, size, false);
    return Receive(hClient, client, channel, buffer, size);
}

int ChannelReceiveLine(HCLIENT hClient, int channel, char* buffer, int size) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    ChannelState* state = StateOf(client, channel);
    if (state == nullptr) return Receive(hClient, client, channel, buffer, size);  // no socket
    if (state->inCount == 0) {
        // Whatever follows the line stays here, not in the connection,
        // where only this channel would find it again.
        int n = Receive(hClient, client, channel, state->in, static_cast<int>(kChannelInWidth));
        if (n <= 0) return n == kChannelWouldBlock ? FailFtpError(ERROR_FTP_READ) : n;
        // The part goes only with the record, which the caller's use keeps.
        if (GetClientRecord(hClient) == nullptr) return -1;
        state->inStart = 0;
        state->inCount = static_cast<std::uint32_t>(n);
    }
    return HandOutBuffered(*state, buffer, size, true);
}

int ChannelSend(HCLIENT hClient, int channel, const char* data, int size) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return -1;
    const ChannelLayer* layer = LayerOf(client, channel);
    return layer ? layer->send(hClient, channel, data, size)
                 : PlainSend(hClient, channel, data, size);
}

WaitResult ChannelWait(HCLIENT hClient, int channel, WaitDirection direction) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return WaitResult::kGone;
    return WaitForSocket(hClient, ChannelSocket(client, channel), direction,
                         direction == WaitDirection::kRead ? kDataReadWait : kDataWriteWait);
}

std::uint32_t TakeBufferedBytes(FtpClient* client, int channel, char* to, std::uint32_t room) {
    ChannelState* held = StateOf(client, channel);
    if (held == nullptr) return 0;
    ChannelState& state = *held;
    std::uint32_t n = state.inCount < room ? state.inCount : room;
    std::memcpy(to, state.in + state.inStart, n);
    state.inStart += n;
    state.inCount -= n;
    if (state.inCount == 0) state.inStart = 0;
    return n;
}

void DiscardBufferedBytes(FtpClient* client, int channel) {
    if (ChannelState* state = StateOf(client, channel)) state->inStart = state->inCount = 0;
}

bool ChannelDrainsRaw(const FtpClient* client, int channel) {
    return LayerOf(client, channel) == nullptr;
}

void CloseChannel(HCLIENT hClient, int channel, ChannelEnding ending) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return;
    if (const ChannelLayer* layer = LayerOf(client, channel)) {
        layer->end(hClient, channel, ending);
        client = GetClientRecord(hClient);  // ending may wait for the peer
        if (client == nullptr) return;
    }
    SOCKET& s = SocketOf(client, channel);
    if (s != -1) net::closesocket(s);
    OpenChannel(client, channel, -1);
}

int PrepareDataChannel(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    const ChannelLayer* layer = LayerOf(client, kControlChannel);
    return layer ? layer->prepareData(hClient) : 1;
}

int ProtectDataChannel(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    const ChannelLayer* layer = LayerOf(client, kControlChannel);
    return layer ? layer->protectData(hClient) : 1;
}

}  // namespace qnf
