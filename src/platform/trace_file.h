// What the socket trace component needs of the system: its private log file,
// the wall clock and the system's id of the calling thread.
#pragma once

#include <cstdio>
#include <ctime>

namespace platform {

// Opens `name` for appending, for the user alone: created private, and a
// link, a file of someone else's or anything but a plain file is refused
// rather than written through. Null when it cannot be opened that way.
std::FILE* OpenPrivateAppend(const char* name);

struct WallTime {
    std::tm local;  // local calendar time
    long micros;    // within the second
};
WallTime LocalWallTime();

// The system's own number for the calling thread (as its tools show it).
long SystemThreadId();

}  // namespace platform
