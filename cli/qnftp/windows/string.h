// qnftp on Windows: the runtime's string.h, with explicit_bzero.
#pragma once
#include_next <string.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
void explicit_bzero(void* data, size_t size);
#ifdef __cplusplus
}
#endif
