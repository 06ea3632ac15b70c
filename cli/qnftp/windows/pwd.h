// qnftp on Windows: the user's home directory is the profile directory.
#pragma once

struct passwd {
    char* pw_dir;
};

#ifdef __cplusplus
extern "C" {
#endif
struct passwd* getpwuid(unsigned uid);
#ifdef __cplusplus
}
#endif
