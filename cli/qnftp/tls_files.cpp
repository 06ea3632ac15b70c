#include "tls_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "failure.h"
#include "secret.h"

namespace qnftp {
namespace {

void CheckReadable(const std::string& path) {
    if (::access(path.c_str(), R_OK) != 0) {
        throw Failure(kExitLocal, path + ": " + std::strerror(errno));
    }
}

// Copies `path` into `out`, wiping what passed through our buffer.
void CopyInto(int out, const std::string& path) {
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw Failure(kExitLocal, path + ": " + std::strerror(errno));
    char block[4096];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (::write(out, block, static_cast<std::size_t>(n)) != n) ok = false;
    }
    WipeMemory(block, sizeof block);
    ::close(in);
    if (ok && ::write(out, "\n", 1) != 1) ok = false;
    if (!ok) throw Failure(kExitLocal, path + ": cannot be read");
}

}  // namespace

void ApplyTlsFiles(const Options& options) {
    if (!options.ca_file.empty()) {
        CheckReadable(options.ca_file);
        ::setenv("SSL_CERT_FILE", options.ca_file.c_str(), 1);
    }
    if (options.cert_file.empty()) return;
    CheckReadable(options.cert_file);
    if (options.key_file.empty()) {
        ::setenv("QNF_CLIENT_CERTS", options.cert_file.c_str(), 1);
        return;
    }
    // Lives as long as the process: the library reads it at every connect.
    int joined = ::memfd_create("qnftp-client-certificate", MFD_CLOEXEC);
    if (joined < 0) throw Failure(kExitLocal, std::string("memfd: ") + std::strerror(errno));
    CopyInto(joined, options.cert_file);
    CopyInto(joined, options.key_file);
    std::string path = "/proc/self/fd/" + std::to_string(joined);
    ::setenv("QNF_CLIENT_CERTS", path.c_str(), 1);
}

}  // namespace qnftp
