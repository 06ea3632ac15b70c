#include <process.h>
#include <stdlib.h>
#include <sys/utime.h>
#include <windows.h>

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

std::tm LocalTime(std::time_t when) {
    std::tm out{};
    localtime_s(&out, &when);
    return out;
}

std::tm UtcTime(std::time_t when) {
    std::tm out{};
    gmtime_s(&out, &when);
    return out;
}

std::time_t FromUtc(std::tm when) {
    return _mkgmtime(&when);
}

bool SetFileTimes(const std::filesystem::path& path, std::time_t when) {
    __utimbuf64 times{when, when};
    return _wutime64(path.wstring().c_str(), &times) == 0;
}

bool MakeFileLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    // Unprivileged where the system's developer mode allows it; the link is looked at, as a
    // reported success is not always one.
    constexpr DWORD kUnprivileged = 0x2;
    if (!::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), kUnprivileged))
        return false;
    DWORD attributes = ::GetFileAttributesW(link.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace qnf::test
