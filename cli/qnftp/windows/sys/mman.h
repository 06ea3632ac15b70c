// qnftp on Windows: no anonymous memory files, so a client certificate and
// its key given as two files cannot be joined without writing the key to
// disk; that is refused rather than done.
#pragma once

#include <errno.h>

#define MFD_CLOEXEC 1u

static inline int memfd_create(const char* name, unsigned flags) {
    (void)name;
    (void)flags;
    errno = ENOSYS;
    return -1;
}
