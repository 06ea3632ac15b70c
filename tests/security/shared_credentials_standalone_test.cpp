// A provider without ResumeSessionFrom that resumes sessions by itself, as the
// system's does: a new context resumes the session of an established one made
// from the same credentials handle for the same target name. Data connections
// must then be made from the control channel's credentials, which stay alive
// while any context uses them and are freed once. Runs in a process of its own,
// because the provider is bound once per process.
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/module.h"
#include "platform/security_provider.h"
#include "support/tls_fixture.h"

namespace qnf::test {
namespace {

namespace sp = platform::security;

using HandleKey = std::pair<std::uintptr_t, std::uintptr_t>;
HandleKey KeyOf(const sp::SecHandle* h) {
    return {h->dwLower, h->dwUpper};
}

struct ContextRecord {
    HandleKey credentials;
    std::string target;
    bool established = false;
};

// What the library did with the provider's handles; every misuse is noted.
struct Ledger {
    std::mutex lock;
    std::map<HandleKey, int> liveCredentials;  // with the contexts made from them
    std::map<HandleKey, ContextRecord> contexts;
    std::vector<std::string> misuse;
};
Ledger& Book() {
    static Ledger ledger;
    return ledger;
}

sp::SecurityFunctionTableA g_real{};

sp::SECURITY_STATUS Acquire(const char* principal, const char* package, sp::ULONG use, void* logon,
                            void* auth, sp::SEC_GET_KEY_FN getKey, void* getKeyArg,
                            sp::PCredHandle out, sp::TimeStamp* expiry) {
    sp::SECURITY_STATUS status = g_real.AcquireCredentialsHandleA(
        principal, package, use, logon, auth, getKey, getKeyArg, out, expiry);
    std::lock_guard<std::mutex> guard(Book().lock);
    if (status == sp::SEC_E_OK) Book().liveCredentials[KeyOf(out)] = 0;
    return status;
}

sp::SECURITY_STATUS FreeCredentials(sp::PCredHandle handle) {
    {
        std::lock_guard<std::mutex> guard(Book().lock);
        auto it = Book().liveCredentials.find(KeyOf(handle));
        if (it == Book().liveCredentials.end())
            Book().misuse.push_back("credentials freed that were not held");
        else if (it->second > 0)
            Book().misuse.push_back("credentials freed while a context uses them");
        else
            Book().liveCredentials.erase(it);
    }
    return g_real.FreeCredentialsHandle(handle);
}

// The session of an established context made from the same credentials for the
// same target, offered to the new context as the system's cache would.
void OfferCachedSession(sp::PCredHandle credentials, const std::string& target) {
    for (auto& [key, record] : Book().contexts) {
        if (record.established && record.credentials == KeyOf(credentials) &&
            record.target == target) {
            sp::CtxtHandle source{key.first, key.second};
            sp::ResumeSessionFrom(credentials, &source);
        }
    }
}

sp::SECURITY_STATUS Initialize(sp::PCredHandle credentials, sp::PCtxtHandle context,
                               const char* target, sp::ULONG flags, sp::ULONG reserved,
                               sp::ULONG representation, sp::SecBufferDesc* input,
                               sp::ULONG reserved2, sp::PCtxtHandle newContext,
                               sp::SecBufferDesc* output, sp::ULONG* attributes,
                               sp::TimeStamp* expiry) {
    bool first = context == nullptr;
    {
        std::lock_guard<std::mutex> guard(Book().lock);
        if (credentials != nullptr && Book().liveCredentials.count(KeyOf(credentials)) == 0)
            Book().misuse.push_back("a context step with credentials not held");
        if (first && credentials != nullptr)
            OfferCachedSession(credentials, target != nullptr ? target : "");
    }
    sp::SECURITY_STATUS status = g_real.InitializeSecurityContextA(
        credentials, context, target, flags, reserved, representation, input, reserved2, newContext,
        output, attributes, expiry);
    std::lock_guard<std::mutex> guard(Book().lock);
    if (first && newContext != nullptr && (status == sp::SEC_I_CONTINUE_NEEDED)) {
        Book().contexts[KeyOf(newContext)] = {KeyOf(credentials), target ? target : "", false};
        ++Book().liveCredentials[KeyOf(credentials)];
    } else if (!first && status == sp::SEC_E_OK) {
        auto it = Book().contexts.find(KeyOf(context));
        if (it != Book().contexts.end()) it->second.established = true;
    }
    return status;
}

sp::SECURITY_STATUS DeleteContext(sp::PCtxtHandle context) {
    {
        std::lock_guard<std::mutex> guard(Book().lock);
        auto it = Book().contexts.find(KeyOf(context));
        if (it != Book().contexts.end()) {
            auto cred = Book().liveCredentials.find(it->second.credentials);
            if (cred != Book().liveCredentials.end()) --cred->second;
            Book().contexts.erase(it);
        }
    }
    return g_real.DeleteSecurityContext(context);
}

sp::SecurityFunctionTableA* SystemLikeInit() {
    static sp::SecurityFunctionTableA table = [] {
        g_real = *sp::InitSecurityInterfaceA();
        sp::SecurityFunctionTableA t = g_real;
        t.AcquireCredentialsHandleA = &Acquire;
        t.FreeCredentialsHandle = &FreeCredentials;
        t.InitializeSecurityContextA = &Initialize;
        t.DeleteSecurityContext = &DeleteContext;
        return t;
    }();
    return &table;
}

const platform::ModuleExport kSystemLikeExports[] = {
    {"InitSecurityInterfaceA", reinterpret_cast<void*>(&SystemLikeInit)},
};
const platform::Module kSystemLikeProvider{"SECUR32.DLL", kSystemLikeExports, 1};

struct Version {
    const char* name;
    int max;
};

class SharedCredentials : public TlsTest, public ::testing::WithParamInterface<Version> {
  protected:
    void SetUp() override {
        platform::OverrideModule("SECUR32.DLL", &kSystemLikeProvider);
        {
            std::lock_guard<std::mutex> guard(Book().lock);
            Book().misuse.clear();
        }
        TlsTest::SetUp();
    }
    static std::vector<std::string> Misuse() {
        std::lock_guard<std::mutex> guard(Book().lock);
        return Book().misuse;
    }
    static std::size_t HeldCredentials() {
        std::lock_guard<std::mutex> guard(Book().lock);
        return Book().liveCredentials.size();
    }
};

TEST_P(SharedCredentials, EveryDataConnectionResumesTheControlSession) {
    FakeTls tls("", GetParam().max);
    ServeExplicit(tls);
    std::string file = Pattern(70000, 5);
    ResumptionLog log;
    server.On("RETR", log.Retr(file));
    HCLIENT h = ConnectAndLogin();
    ASSERT_NE(h, INVALID_CLIENT) << LastError();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReadAll(h, "f.bin") == file) << "download " << i;
    FtpDisconnect(h);
    EXPECT_EQ(log.Resumed(), std::vector<bool>(3, true));
    EXPECT_EQ(Misuse(), std::vector<std::string>{});
    EXPECT_EQ(HeldCredentials(), 0u) << "every handle freed once the client is gone";
}

INSTANTIATE_TEST_SUITE_P(Versions, SharedCredentials,
                         ::testing::Values(Version{"Tls12", TLS1_2_VERSION},
                                           Version{"Tls13", TLS1_3_VERSION}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qnf::test
