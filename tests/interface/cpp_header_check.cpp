// Compiled in C++17 and C++20 with -pedantic: the C++ header must stay usable
// under the strictest warnings users build with.
#include "qnfcli32.hpp"

#include <cstdint>
#include <string>

int CppHeaderCheck() {
    qnf::library lib;
    qnf::client ftp("127.0.0.1", "user", "password", {qnf::security::explicit_tls, 2121});
    qnf::client other = std::move(ftp);
    std::uint64_t total = 0;
    for (const qnf::file_info& f : other.list("/")) total += f.size;
    other.get("remote", "local", [&](std::uint64_t done, std::uint64_t) { total += done; });
    qnf::remote_file file = other.open("remote", qnf::open_mode::write);
    file.write(std::string("data"));
    file.close();
    return static_cast<int>(total);
}
