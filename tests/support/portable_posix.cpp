#include <stdlib.h>
#include <sys/time.h>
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

std::tm LocalTime(std::time_t when) {
    std::tm out{};
    localtime_r(&when, &out);
    return out;
}

std::tm UtcTime(std::time_t when) {
    std::tm out{};
    gmtime_r(&when, &out);
    return out;
}

std::time_t FromUtc(std::tm when) {
    return timegm(&when);
}

bool SetFileTimes(const std::filesystem::path& path, std::time_t when) {
    timeval times[2] = {{when, 0}, {when, 0}};
    return ::utimes(path.c_str(), times) == 0;
}

bool MakeFileLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

}  // namespace qnf::test
