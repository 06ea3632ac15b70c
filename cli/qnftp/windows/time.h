// qnftp on Windows: the runtime's time.h, with timegm.
#pragma once
#include_next <time.h>

#define timegm _mkgmtime
