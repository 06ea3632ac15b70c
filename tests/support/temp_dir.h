// A fresh directory under the system's temporary directory, removed with its contents at the
// end of its scope.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/portable.h"

namespace qnf::test {

class TempDir {
  public:
    TempDir() : path_(MakeTempDirectory("qnf-test")) {}
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes `content` to a file of the directory and returns its path.
    std::string File(const std::string& name, const std::string& content) const {
        std::string path = *this / name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        return path;
    }

  private:
    std::string path_;
};

}  // namespace qnf::test
