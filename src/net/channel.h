// A connection's channel: the byte stream of the control or the data
// connection, whatever carries it. Callers send, receive and wait on "the
// control channel" or "the data channel"; a channel without a layer uses the
// socket calls, one with a layer (TLS, from security/) goes through it.
//
// Every call takes the record of a client the caller holds a use of (a
// ClientUse or ClientLookup where the call entered the library), so the
// record outlives it; a handler that releases the client during a wait ends
// that wait with kGone, and the channel call with -1 and ERROR_FTP_HANDLE.
#pragma once

#include <cstdint>

#include "frame/client.h"
#include "net/wait.h"

namespace qnf {

constexpr int kControlChannel = 0;
constexpr int kDataChannel = 1;

// ChannelReceive and ChannelSend on a data connection, which does not block,
// when it has nothing to give or take right now: ChannelWait, then again.
constexpr int kChannelWouldBlock = -2;

// How a layer ends before its socket closes.
enum class ChannelEnding {
    kQuiet,         // no goodbye: the layer's state just goes
    kGoodbye,       // the layer says goodbye (TLS: its close notification)
    kAwaitGoodbye,  // says goodbye and waits for the peer's (the end of an upload)
};

struct ChannelLayer {
    // At least 1 byte, at most `size`; 0 at the end; -1 with the error set.
    int (*receive)(FtpClient& client, int channel, char* buffer, int size);
    // The bytes taken (at least 1); -1 with the error set.
    int (*send)(FtpClient& client, int channel, const char* data, int size);
    // 1, or 0 with the error set when bytes sent on the channel may not have
    // arrived whole (a send that failed broke the stream).
    int (*end)(FtpClient& client, int channel, ChannelEnding ending);
    // The data connections of a control channel with this layer get it too:
    // before the data socket is made (1, or 0 with the error set), and once
    // it is connected (1, or 0 with the error set: the connection cannot be
    // used further, which the caller acts on).
    int (*prepareData)(FtpClient& client);
    int (*protectData)(FtpClient& client);
};

// Reply bytes are read a buffer at a time; what follows a reply's line waits
// here for the next read of the same channel.
constexpr std::uint32_t kChannelInWidth = 4096;

// What a connection's channel keeps between calls.
struct ChannelState {
    const ChannelLayer* layer;  // null: plain socket calls
    std::uint32_t inStart;      // first byte received but not handed out
    std::uint32_t inCount;      // bytes received but not handed out
    char in[kChannelInWidth];
};

// The channel part of a client record, made with the first socket the client
// opens and released with the record (after both channels are closed).
struct ChannelPart {
    ChannelState channel[kChannels];
};

SOCKET ChannelSocket(const FtpClient* client, int channel);

// Puts a new socket under the channel, plain and with nothing buffered. When
// the client's channel part cannot be made the socket is closed instead and
// the channel's socket is -1, with ERROR_FTP_MEMORY.
void OpenChannel(FtpClient* client, int channel, SOCKET s);
// From now on the channel's bytes go through `layer`.
void SetChannelLayer(FtpClient* client, int channel, const ChannelLayer* layer);

// At least 1 byte, at most `size`, the bytes buffered by an earlier line
// read first; 0 when the peer closed; -1 with the error set;
// kChannelWouldBlock (data channel) when nothing has arrived yet.
int ChannelReceive(FtpClient& client, int channel, char* buffer, int size);

// The same, but never beyond the next LF: the bytes after it stay in the
// channel's buffer for the next read.
int ChannelReceiveLine(FtpClient& client, int channel, char* buffer, int size);

// The control channel sends all of `data` (the count) or fails (-1, error
// set). The data channel sends what its socket takes now: the count,
// kChannelWouldBlock when it takes nothing, or -1 with the error set.
int ChannelSend(FtpClient& client, int channel, const char* data, int size);

// Waits until the data channel can be read or written, by the data rules.
WaitResult ChannelWait(FtpClient& client, int channel, WaitDirection direction);

// Moves bytes received but not handed out to `to` (at most `room`); the
// count. A layer that starts on the channel reads these first.
std::uint32_t TakeBufferedBytes(FtpClient* client, int channel, char* to, std::uint32_t room);
// Forgets the bytes received but not handed out.
void DiscardBufferedBytes(FtpClient* client, int channel);
// Whether reading the socket directly, after DiscardBufferedBytes, reaches
// everything the channel received and did not hand out: false when a layer
// keeps bytes of its own.
bool ChannelDrainsRaw(const FtpClient* client, int channel);

// Ends the layer as asked, closes the socket if there is one, and leaves the
// channel plain and empty. 1, or 0 with the error set when the layer says
// the bytes sent may not have arrived whole (or the client went meanwhile).
int CloseChannel(FtpClient& client, int channel, ChannelEnding ending);

// Gives a data connection what its control channel's layer asks for (see
// ChannelLayer); 1 at once without a layer.
int PrepareDataChannel(FtpClient& client);
int ProtectDataChannel(FtpClient& client);

}  // namespace qnf
