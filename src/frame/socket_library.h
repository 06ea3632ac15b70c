// The binding of the socket layer by name, its reference-counted start-up,
// and the blocking hook that pumps the caller's window messages.
#pragma once

#include <cstdint>

#include "platform/winsock.h"

namespace qnf {

// One entry point per bound name; null where the socket layer lacks it.
struct SocketEntryPoints {
#define QNF_SOCKET_ENTRY(name) ws::name##_fn name;
#include "frame/socket_entry_names.inc"
#undef QNF_SOCKET_ENTRY
};

// The bound entry points (all null until the first successful binding).
const SocketEntryPoints& SocketEntries();

// Binds the socket layer if needed, takes one reference and starts it.
// Returns 0 or a socket error number.
int NetStartup(std::uint16_t versionRequested, ws::WSADATA* data);
inline int NetStartup() {
    ws::WSADATA data;
    return NetStartup(0x0101, &data);
}

// Gives one reference back; returns WSACleanup's result, or -1.
int NetCleanup();

// The blocking hook: dispatches one pending message of the calling thread.
int PumpMessages();

// Whether a start-up has bound the socket layer (it stays bound).
bool SocketLayerBound();

}  // namespace qnf
