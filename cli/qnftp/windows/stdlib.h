// qnftp on Windows: the runtime's stdlib.h, with setenv and unsetenv.
#pragma once
#include_next <stdlib.h>

#include "posix_compat.h"
