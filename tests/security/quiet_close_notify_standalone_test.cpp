// A provider that reports the peer's close notification as a record without
// data (SEC_E_OK) instead of SEC_I_CONTEXT_EXPIRED, as one system provider
// does over TLS 1.2: the end must still be seen at once, from the record
// being an alert, although the server keeps the connection open. Runs in a
// process of its own, because the provider is bound once per process.
#include "platform/module.h"
#include "platform/security_provider.h"
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

namespace sp = platform::security;

sp::DecryptMessage_fn g_decrypt = nullptr;

sp::SECURITY_STATUS DecryptQuietEnd(sp::PCtxtHandle context, sp::SecBufferDesc* message,
                                    sp::ULONG sequence, sp::ULONG* quality) {
    sp::SECURITY_STATUS status = g_decrypt(context, message, sequence, quality);
    if (status != sp::SEC_I_CONTEXT_EXPIRED) return status;
    sp::SecBuffer* b = message->pBuffers;
    b[0].BufferType = sp::SECBUFFER_STREAM_HEADER;
    b[1] = {0, sp::SECBUFFER_DATA, b[0].pvBuffer};
    b[2] = b[3] = {0, sp::SECBUFFER_EMPTY, nullptr};
    return sp::SEC_E_OK;
}

sp::SecurityFunctionTableA* QuietInit() {
    static sp::SecurityFunctionTableA table = [] {
        sp::SecurityFunctionTableA t = *sp::InitSecurityInterfaceA();
        g_decrypt = t.DecryptMessage;
        t.DecryptMessage = &DecryptQuietEnd;
        return t;
    }();
    return &table;
}

const platform::ModuleExport kQuietExports[] = {
    {"InitSecurityInterfaceA", reinterpret_cast<void*>(&QuietInit)},
    {"ResumeSessionFrom", reinterpret_cast<void*>(&sp::ResumeSessionFrom)},
};
const platform::Module kQuietProvider{"SECUR32.DLL", kQuietExports, 2};

class QuietCloseNotify : public TlsTest {
  protected:
    void SetUp() override {
        platform::OverrideModule("SECUR32.DLL", &kQuietProvider);
        TlsTest::SetUp();
    }
};

// The last data and the notification in one segment, and no FIN until long
// after: a reader that took the notification for a record without data would
// wait for the 1-second time-out.
TEST_F(QuietCloseNotify, EndsTheDownloadAtOnce) {
    FakeTls tls("", TLS1_2_VERSION);
    ServeExplicit(tls);
    std::string data = Pattern(40000, 3);
    server.On("RETR", [&](FakeFtpConnection& conn, const std::string&) {
        conn.Reply("150 Here it comes.");
        if (!conn.OpenData()) return;
        TlsStream* t = DataTls(conn);
        t->Hold();
        t->Write(data);
        t->SendCloseNotify();
        t->Flush();
        conn.Reply("226 Transfer complete.");
        conn.Pause(Millis(3000));
        t->set_close_notify(false);
        conn.CloseData();
    });
    HCLIENT h = ConnectAndLogin(kExplicit, 1);
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    EXPECT_TRUE(ReadAll(h, "f.bin") == data);
    FtpDisconnect(h);
}

}  // namespace
}  // namespace qnf::test
