#include "support/real_session.h"
#include "support/portable.h"

#include <stdlib.h>

namespace qnf::test {

namespace fs = std::filesystem;

fs::path ServedPath(const RealServer& server, const std::string& home, const std::string& name) {
    fs::path dir = home.rfind(server.root(), 0) == 0
                       ? Utf8Path(home)
                       : Utf8Path(server.root()) / Utf8Path(home).relative_path();
    return dir / Utf8Path(name);
}

void RealSessionTest::SetUp() {
    local = MakeTempDirectory("qnf-real-session");
    ASSERT_FALSE(local.empty());
    ASSERT_TRUE(FtpInitializeA(nullptr, nullptr));
    initialized_ = true;
    QNF_START_REAL_SERVER_OR_SKIP(server, std::get<0>(GetParam()));
    h = FtpConnectA("127.0.0.1", server.port(), 10);
    ASSERT_NE(h, INVALID_CLIENT) << FtpGetLastError();
    ASSERT_EQ(FtpLoginA(h, server.user().c_str(), server.password().c_str(), nullptr), 230);
    FtpSetPassiveMode(h, std::get<1>(GetParam()));
    ASSERT_EQ(FtpSetFileType(h, FILE_TYPE_IMAGE), 200);
    char path[512] = "";
    ASSERT_EQ(FtpGetDirectoryA(h, path, sizeof path), 257);
    home = path;
}

void RealSessionTest::TearDown() {
    if (h != INVALID_CLIENT) FtpDisconnect(h);
    server.Stop();
    if (initialized_) FtpUninitialize();
    if (!local.empty()) fs::remove_all(local);
}

}  // namespace qnf::test
