// qnftp on Windows: the runtime's unistd.h, and what it lacks.
#pragma once
#include_next <unistd.h>

#include "posix_compat.h"

// The runtime's access() refuses the execute bit; a directory that can be
// written can be entered.
#undef X_OK
#define X_OK 0
