// Makes one chosen call of the socket layer or of the local files go wrong, for loops that
// fail the 1st, 2nd, 3rd ... call of an operation in turn (after SQLite's malloc tests):
//
//   FaultInjector::Install();            // once per process, before the first FtpInitialize
//   for (long n = 1;; ++n) {
//       FaultInjector::Arm(Fault::kReset, n);
//       ... the operation ...
//       if (!FaultInjector::Fired()) break;   // it makes fewer than n such calls
//   }
//
// Only calls on the thread that armed the fault count, so a fake server's own threads never
// do. A fault fires once; the calls after it behave normally again (but a reset connection
// stays reset).
#pragma once

#include <string>

namespace qnf::test {

enum class Fault {
    // Sockets: select, and a send, recv, connect or accept that would wait (a blocking
    // socket that select did not find ready), fail with WSAEINTR, as after
    // WSACancelBlockingCall. Files: open, read, write, lseek, ftruncate and fstat fail with
    // EINTR.
    kInterrupted,
    // Sockets in non-blocking mode: send, recv or accept reports WSAEWOULDBLOCK, unless select
    // found the socket ready just before (then it cannot happen).
    kWouldBlock,
    // Sockets: send and recv, files: read and write move at most half the bytes asked for
    // (at least one).
    kShort,
    // Sockets: send or recv fails with WSAECONNRESET, and so does every later send and recv
    // on that socket, as on a connection really reset.
    kReset,
    // Files: open and write fail with ENOSPC; close closes the file, then reports ENOSPC.
    kNoSpace,
};

const char* FaultName(Fault fault);

class FaultInjector {
  public:
    // Puts the counting tables in place of the socket layer and of the local files. The
    // socket layer is bound once per process, so this must come before FtpInitialize; and
    // not before main(), when the module table may not exist yet.
    static void Install();
    // Fails the nth call (1: the next) that `fault` applies to, counted from now.
    static void Arm(Fault fault, long nth);
    static void Disarm();
    // Whether the armed fault has fired, and at which call ("recv", "write", ...).
    static bool Fired();
    static std::string FiredAt();
};

}  // namespace qnf::test
