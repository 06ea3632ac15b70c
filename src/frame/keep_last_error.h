// Keeps the calling thread's last error across clean-up calls that set
// their own, so that the error a caller reads is the one that mattered.
#pragma once

#include "frame/errors.h"
#include "qnfcli32.h"

namespace qnf {

class KeepLastError {
  public:
    KeepLastError() : error_(GetLastError()) {}
    ~KeepLastError() {
        if (keep_) SetLastError(error_);
    }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

    // The error as it was when the guard was made.
    DWORD Kept() const { return error_; }
    // What happened since matters more: the error is left as it is now.
    void Drop() { keep_ = false; }

  private:
    DWORD error_;
    bool keep_ = true;
};

}  // namespace qnf
