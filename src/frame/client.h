// The client record: one FTP client behind a handle. It holds what every room
// reads (identity, sockets, options, settings, credentials) and points at the
// parts the rooms above own, which they make when the client first needs them.
// Created zero-filled by AllocateClient, touched only by its owner thread,
// torn down by ReleaseClient.
#pragma once

#include <cstdint>

#include "frame/deadline.h"
#include "frame/socket_address.h"
#include "platform/kernel.h"
#include "qnfcli32.h"

namespace qnf {

struct FtpClient;
struct ListingState;   // listing/listing_state.h
struct TlsState;       // security/tls_state.h
struct ControlState;   // control/control_state.h
struct DataState;      // data/data_state.h
struct TransferState;  // transfers/transfer_state.h
struct EventState;     // event_delivery/event_state.h
struct ChannelPart;    // net/channel.h
struct ReachState;     // net/reach.h

// The parts of the record that rooms above frame own. Frame cannot know
// what they hold: each owner attaches its hooks the first time it puts
// something in its part, and the release of the record and the rebuild of a
// connection reach the part only through them.
struct RecordPartHooks {
    void (*release)(FtpClient* client);          // the record goes (still in its slot)
    void (*clearConnection)(FtpClient* client);  // the connection is rebuilt
};
enum RecordPart {  // in release order
    kListingPart,
    kChannelPart,
    kTlsPart,
    kControlPart,
    kDataPart,
    kTransferPart,
    kEventPart,
    kReachPart,
    kRecordParts
};

constexpr int kChannels = 2;  // 0: control connection, 1: data connection

// Text field widths (bytes, terminator included).
constexpr std::size_t kNameWidth = 128;
constexpr std::size_t kPathWidth = 512;

struct FtpClient {
    // Identity.
    HCLIENT handle;
    std::uint32_t slot;
    platform::ThreadId ownerThread;
    // Calls of the owner thread inside the library on this client, and a
    // release that waits for them to end (both under the library lock).
    std::uint32_t useCount;
    BOOL releaseDeferred;

    // Connections.
    SOCKET controlSocket;
    SOCKET dataSocket;

    // Notification.
    HWND notifyWindow;
    UINT notifyMessage;
    DWORD heldNotifications;
    QNFWNDPROC previousWindowProc;

    // State flags.
    BOOL canceled;
    BOOL blocking;
    BOOL replyPending;
    BOOL outOfStep;  // a reply was given up before its end; the rest may still come
    // A transfer's data stream is open (its command was answered with 1xx):
    // the final reply is still to come, so no other command may go out until
    // the stream is closed. Cleared whenever the data channel gets a socket
    // or loses it.
    BOOL transferOpen;
    BOOL frozen;
    BOOL loggedIn;
    BOOL passive;
    BOOL restartPending;
    // Other sessions of this client transfer at the same time (a transfer
    // over several connections runs): a PASV or EPSV refused with 425 is
    // asked again (the server's sessions may race for one passive port), and
    // FtpCancel stops the transfer between this session's data connections
    // too. Set by the transfer; a rebuilt connection keeps it.
    BOOL besideOtherSessions;

    // Settings.
    DWORD options;
    DWORD fileType;
    DWORD fileStructure;
    DWORD fileMode;
    // Where the control connection went, IPv4 or IPv6: the server, or none
    // behind a proxy, whose address is proxyAddress then.
    SocketAddress serverAddress;
    std::uint32_t serverPort;  // host byte order
    std::uint32_t timeout;     // seconds

    // Names and paths.
    char hostName[kNameWidth];
    char userName[kNameWidth];
    char password[kNameWidth];
    char account[kNameWidth];
    char currentDirectory[kPathWidth];
    DWORD proxyType;
    SocketAddress proxyAddress;
    std::uint32_t proxyPort;
    char proxyHostName[kNameWidth];
    char proxyUserName[kNameWidth];
    char proxyPassword[kNameWidth];

    // Transfers.
    std::uint64_t restartOffset;
    int serverType;

    // The parts rooms above own, each made by its owner when first needed.
    ChannelPart* channelPart;
    ListingState* listingPart;
    TlsState* tlsPart;
    ControlState* controlPart;
    DataState* dataPart;
    TransferState* transferPart;
    EventState* eventPart;
    ReachState* reachPart;

    const RecordPartHooks* partHooks[kRecordParts];

    // Events.
    BOOL inEvent;
};

}  // namespace qnf
