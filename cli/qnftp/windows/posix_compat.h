// qnftp on Windows: the few POSIX names its sources use that the C runtime
// lacks, over the runtime's own calls. qnftp is an application of the public
// interface; only its system calls need this, never the library.
#pragma once

#include <io.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

// Environment variables, as POSIX has them.
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);

// One user, always the owner of its own files.
static inline unsigned getuid(void) {
    return 0;
}
static inline unsigned geteuid(void) {
    return 0;
}

#ifdef __cplusplus
}
#endif
