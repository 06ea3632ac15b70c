// qnftp on Windows: the runtime's errno values, and one it lacks.
#pragma once
#include_next <errno.h>

#ifndef EDQUOT
#define EDQUOT 122
#endif
