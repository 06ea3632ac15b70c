// qnftp on Windows: the runtime's fcntl.h. Descriptors it opens are never
// inherited and Windows has no links for O_NOFOLLOW to refuse.
#pragma once
#include_next <fcntl.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC O_NOINHERIT
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
