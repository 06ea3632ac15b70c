#include "transfers/extra_session.h"

#include <cstring>
#include <mutex>

#include "control/control_state.h"
#include "control/protocol.h"
#include "control/reset.h"
#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/keep_last_error.h"
#include "frame/library.h"
#include "frame/release.h"
#include "frame/wide.h"
#include "net/channel.h"
#include "net/reach.h"
#include "platform/kernel.h"
#include "security/credentials.h"
#include "security/tls_state.h"

namespace qnf {
namespace {

// The settings of `from` over `to`, which keeps what makes it a record of
// its own: identity, connections, notification, state and parts.
void CopySettings(FtpClient* to, const FtpClient& from) {
    // Under the library lock: the copy passes over the record's identity
    // (owner thread, release flag) before putting it back, and another
    // worker may be looking a stale handle of the same slot up meanwhile.
    std::lock_guard<platform::RecursiveLock> guard(Library().lock);
    FtpClient own = *to;
    std::memcpy(static_cast<void*>(to), &from, sizeof *to);
    to->handle = own.handle;
    to->slot = own.slot;
    to->ownerThread = own.ownerThread;
    to->useCount = own.useCount;
    to->releaseDeferred = own.releaseDeferred;
    to->controlSocket = own.controlSocket;
    to->dataSocket = own.dataSocket;
    to->notifyWindow = nullptr;
    to->notifyMessage = 0;
    to->heldNotifications = 0;
    to->previousWindowProc = nullptr;
    to->canceled = to->blocking = to->replyPending = to->outOfStep = to->transferOpen = 0;
    to->frozen = to->loggedIn = to->restartPending = 0;
    to->restartOffset = 0;
    to->channelPart = own.channelPart;
    to->listingPart = own.listingPart;
    to->tlsPart = own.tlsPart;
    to->controlPart = own.controlPart;
    to->dataPart = own.dataPart;
    to->transferPart = own.transferPart;
    to->eventPart = own.eventPart;
    to->reachPart = own.reachPart;
    static_assert(kRecordParts == 8, "a new part of the record: keep the session's own here");
    std::memcpy(to->partHooks, own.partHooks, sizeof to->partHooks);
    to->inEvent = 0;
    platform::SecureZeroMemory(&own, sizeof own);
}

// The TYPE the snapshot's client has, when the session has another.
bool AlignType(HCLIENT session, DWORD fileType, SessionLine* line) {
    if (line->fileType == fileType) return true;
    const char* letter = fileType == FILE_TYPE_IMAGE    ? "I"
                         : fileType == FILE_TYPE_EBCDIC ? "E"
                                                        : "A";
    if (SendCommand(session, "TYPE", letter) != 200) return false;
    FtpClient* client = GetClientRecord(session);
    if (client == nullptr) return false;
    client->fileType = fileType;
    line->fileType = fileType;
    return true;
}

}  // namespace

SessionSnapshot::SessionSnapshot() : record{}, enabledProtocols(0) {}

SessionSnapshot::~SessionSnapshot() {
    platform::SecureZeroMemory(&record, sizeof record);
    if (reach) platform::SecureZeroMemory(reach.get(), sizeof *reach);
}

std::shared_ptr<const SessionSnapshot> TakeSnapshot(HCLIENT hClient) {
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return nullptr;
    if (client->currentDirectory[0] == '\0') {
        char directory[kPathWidth];
        if (GetDirectory(hClient, directory, sizeof directory) == FTP_ERROR) return nullptr;
        if ((client = GetClientRecord(hClient)) == nullptr) return nullptr;
    }
    auto snapshot = std::make_shared<SessionSnapshot>();
    std::memcpy(static_cast<void*>(&snapshot->record), client, sizeof *client);
    snapshot->enabledProtocols =
        client->tlsPart != nullptr ? client->tlsPart->enabledProtocols : FTP_SECURITY_DEFAULT;
    snapshot->directory = client->currentDirectory;
    if (client->reachPart != nullptr)
        snapshot->reach = std::make_unique<ReachState>(*client->reachPart);
    snapshot->protocolLog = ControlView(client).protocolLog;
    snapshot->protocolLogParam = ControlView(client).protocolLogParam;
    return snapshot;
}

HCLIENT OpenExtraSession(const SessionSnapshot& snapshot, SessionLine* line,
                         const std::function<void()>& greeted) {
    HCLIENT session = AllocateClient();
    if (session == INVALID_CLIENT) return INVALID_CLIENT;
    ClientUse use(session);
    FtpClient* client = GetClientRecord(session);
    if (client == nullptr) return INVALID_CLIENT;
    CopySettings(client, snapshot.record);
    CopyText(client->currentDirectory, sizeof client->currentDirectory, snapshot.directory.c_str());
    // The rebuild below restores the type itself; the server type is known,
    // so the queries after the login would only repeat what the client has.
    const DWORD fileType = client->fileType;
    client->fileType = FILE_TYPE_ASCII;
    ControlState* control = ControlOf(client);
    if (control == nullptr) {
        ReleaseClient(session);
        return INVALID_CLIENT;
    }
    control->automaticQueriesDone = 1;
    // The session's lines go to the client's log, from the session's own thread.
    control->protocolLog = snapshot.protocolLog;
    control->protocolLogParam = snapshot.protocolLogParam;
    // The same network proxy, active-mode settings and keepalive.
    if (snapshot.reach) {
        ReachState* reach = ReachOf(client);
        if (reach == nullptr) {
            ReleaseClient(session);
            return INVALID_CLIENT;
        }
        *reach = *snapshot.reach;
        reach->lastReply = 0;
    }
    if (client->options & FTP_OPTION_SECURE) {
        TlsState* tls = TlsOf(client);
        if (tls == nullptr || !AcquireClientCredentials(*client, kControlChannel)) {
            KeepLastError error;
            ReleaseClient(session);
            return INVALID_CLIENT;
        }
        tls->enabledProtocols = snapshot.enabledProtocols;
    }
    // The first connection of this record is made the way a lost one is
    // made again: connection, TLS, proxy steps, login, directory.
    client->fileType = fileType;
    if (ResynchronizeClient(session, greeted) == FTP_ERROR) {
        KeepLastError error;
        if (GetClientRecord(session) != nullptr) ReleaseClient(session);
        return INVALID_CLIENT;
    }
    client = GetClientRecord(session);
    if (client == nullptr) return INVALID_CLIENT;
    // It only ever transfers beside the client's own session and the others.
    client->besideOtherSessions = 1;
    line->directory = snapshot.directory;
    line->fileType = client->fileType;
    if (line->fileType != fileType && !AlignType(session, fileType, line)) {
        KeepLastError error;
        if (GetClientRecord(session) != nullptr) Disconnect(session);
        return INVALID_CLIENT;
    }
    return session;
}

bool AlignExtraSession(HCLIENT session, const SessionSnapshot& snapshot, SessionLine* line) {
    FtpClient* client = GetClientRecord(session);
    if (client == nullptr) return false;
    client->passive = snapshot.record.passive;
    client->timeout = snapshot.record.timeout;
    if (!snapshot.directory.empty() && snapshot.directory != line->directory) {
        if (ChangeDirectory(session, snapshot.directory.c_str()) == FTP_ERROR) return false;
        line->directory = snapshot.directory;
    }
    return AlignType(session, snapshot.record.fileType, line);
}

}  // namespace qnf
