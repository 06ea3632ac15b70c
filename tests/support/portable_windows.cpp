#include <process.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#include "support/portable.h"

namespace qnf::test {

std::string MakeTempDirectory(const std::string& prefix) {
    static std::mt19937_64 random{std::random_device{}()};
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
        std::filesystem::path dir = base / (prefix + "-" + std::to_string(random() % 1000000000));
        if (std::filesystem::create_directory(dir, error)) return dir.generic_string();
    }
    return "";
}

void SetEnvironment(const char* name, const char* value) {
    // The C runtime's copy, which getenv reads; an empty value removes the variable.
    _putenv_s(name, value != nullptr ? value : "");
}

int ProcessId() {
    return _getpid();
}

}  // namespace qnf::test
