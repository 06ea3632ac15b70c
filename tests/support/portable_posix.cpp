#include <stdlib.h>
#include <unistd.h>

#include "support/portable.h"

namespace qnf::test {

std::string MakeTempDirectory(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void SetEnvironment(const char* name, const char* value) {
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

int ProcessId() {
    return static_cast<int>(getpid());
}

}  // namespace qnf::test
