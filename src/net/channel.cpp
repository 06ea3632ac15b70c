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

// Returns a reference so that OpenChannel can store into the client's own field.
SOCKET& SocketOf(FtpClient* client, int channel) {
    return channel == kControlChannel ? client->controlSocket : client->dataSocket;
}

// A client that never opened a socket has no channel part: its channels are
// plain and hold nothing.
ChannelState* StateOf(FtpClient* client, int channel) {
    return client->channelPart != nullptr ? &client->channelPart->channel[channel] : nullptr;
}
// Null both for a channel without a layer and for a client without the channel part; callers treat
// the two alike, as plain.
const ChannelLayer* LayerOf(const FtpClient* client, int channel) {
    return client->channelPart != nullptr ? client->channelPart->channel[channel].layer : nullptr;
}

int Receive(FtpClient& client, int channel, char* buffer, int size) {
    const ChannelLayer* layer = LayerOf(&client, channel);
    return layer ? layer->receive(client, channel, buffer, size)
                 : PlainReceive(client, channel, buffer, size);
}

// Hands out at most `size` buffered bytes, up to the first LF when `line`.
int HandOutBuffered(ChannelState& state, char* buffer, int size, bool line) {
    // With 12 bytes held, "220 a\r\n230 b", and size 100, n starts at 12. A line read finds the
    // line feed at offset 6 and cuts n to 7, which leaves inStart at 7 and inCount at 5 for the
    // next read.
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
    CloseChannel(*client, kControlChannel, ChannelEnding::kGoodbye);
    CloseChannel(*client, kDataChannel, ChannelEnding::kGoodbye);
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
    if (channel == kDataChannel) client->transferOpen = 0;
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

// Leaves the buffered bytes alone. They arrived before the layer started, so the layer has to
// collect them with TakeBufferedBytes; otherwise ChannelReceive would hand them out without
// passing them through it.
void SetChannelLayer(FtpClient* client, int channel, const ChannelLayer* layer) {
    // A layer starts on an open socket, so the part exists.
    client->channelPart->channel[channel].layer = layer;
}

int ChannelReceive(FtpClient& client, int channel, char* buffer, int size) {
    ChannelState* state = StateOf(&client, channel);
    if (state != nullptr && state->inCount > 0) return HandOutBuffered(*state, buffer, size, false);
    return Receive(client, channel, buffer, size);
}

int ChannelReceiveLine(FtpClient& client, int channel, char* buffer, int size) {
    ChannelState* state = StateOf(&client, channel);
    if (state == nullptr) return Receive(client, channel, buffer, size);  // no socket
    if (state->inCount == 0) {
        // Whatever follows the line stays here, not in the connection,
        // where only this channel would find it again. The part goes only
        // with the record, which the caller's use keeps.
        int n = Receive(client, channel, state->in, static_cast<int>(kChannelInWidth));
        if (n <= 0) return n == kChannelWouldBlock ? FailFtpError(ERROR_FTP_READ) : n;
        state->inStart = 0;
        state->inCount = static_cast<std::uint32_t>(n);
    }
    return HandOutBuffered(*state, buffer, size, true);
}

int ChannelSend(FtpClient& client, int channel, const char* data, int size) {
    const ChannelLayer* layer = LayerOf(&client, channel);
    return layer ? layer->send(client, channel, data, size)
                 : PlainSend(client, channel, data, size);
}

WaitResult ChannelWait(FtpClient& client, int channel, WaitDirection direction) {
    return WaitForSocket(client, ChannelSocket(&client, channel), direction,
                         direction == WaitDirection::kRead ? kDataReadWait : kDataWriteWait);
}

// Emptying the buffer may take several calls: with 10 bytes held and room for 4, they move 4, 4
// and 2 bytes, and the next returns 0.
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

int CloseChannel(FtpClient& client, int channel, ChannelEnding ending) {
    int whole = 1;
    if (const ChannelLayer* layer = LayerOf(&client, channel)) {
        whole = layer->end(client, channel, ending);
        // Ending may wait for the peer; a client released meanwhile closes
        // its sockets when its release is done.
        if (ClientGone(client)) return 0;
    }
    SOCKET& s = SocketOf(&client, channel);
    if (s != -1) net::closesocket(s);
    OpenChannel(&client, channel, -1);
    return whole;
}

int PrepareDataChannel(FtpClient& client) {
    const ChannelLayer* layer = LayerOf(&client, kControlChannel);
    return layer ? layer->prepareData(client) : 1;
}

int ProtectDataChannel(FtpClient& client) {
    const ChannelLayer* layer = LayerOf(&client, kControlChannel);
    return layer ? layer->protectData(client) : 1;
}

}  // namespace qnf
