// FtpSetFileTime against the fake server: which form goes out, the fallbacks, and that the
// form that worked is used first next time.
#include <string>
#include <vector>

#include "control/session_fixture.h"
#include "support/wide_text.h"

namespace qnf::test {
namespace {

constexpr SYSTEMTIME kTime{2021, 3, 0, 4, 5, 6, 7, 0};

class SetFileTimeTest : public SessionTest {
  protected:
    void LogInOffering(const std::string& features) {
        server.On("FEAT", features);
        LogIn();
        char list[2048];
        ASSERT_GE(FtpGetFeaturesA(h, list, sizeof list), 0);
        Mark();
    }
};

TEST_F(SetFileTimeTest, EachFormInTurnUntilOneWorks) {
    struct Case {
        const char* what;
        const char* features;
        const char* mfmt;
        const char* site;
        const char* mdtm;
        int result;
        DWORD error;
        Lines sent;
    };
    const char* withMfmt = "211-Features:\r\n MFMT\r\n211 End\r\n";
    const char* without = "211-Features:\r\n MDTM\r\n211 End\r\n";
    const Case cases[] = {
        {"MFMT listed",
         withMfmt,
         "213 Modify=20210304050607; a b",
         "",
         "",
         213,
         0,
         {"MFMT 20210304050607 a b", "NOOP"}},
        {"MFMT not listed",
         without,
         "",
         "200 UTIME ok",
         "",
         200,
         0,
         {"SITE UTIME 20210304050607 a b", "NOOP"}},
        {"SITE refused",
         without,
         "",
         "500 Unknown SITE command.",
         "213 File modification time set.",
         213,
         0,
         {"SITE UTIME 20210304050607 a b", "MDTM 20210304050607 a b", "NOOP"}},
        {"MFMT refused too",
         withMfmt,
         "502 No",
         "500 No",
         "213 Set.",
         213,
         0,
         {"MFMT 20210304050607 a b", "SITE UTIME 20210304050607 a b", "MDTM 20210304050607 a b",
          "NOOP"}},
        {"every form refused",
         without,
         "",
         "500 No",
         "502 No",
         FTP_ERROR,
         ERROR_FTP_NOTSUPPORTED,
         {"SITE UTIME 20210304050607 a b", "MDTM 20210304050607 a b", "NOOP"}},
        {"a missing file is the answer",
         withMfmt,
         "550 a b: No such file",
         "",
         "",
         FTP_ERROR,
         ERROR_FTP_ACCESS,
         {"MFMT 20210304050607 a b", "NOOP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.On("MFMT", c.mfmt);
        server.On("SITE", c.site);
        server.On("MDTM", c.mdtm);
        LogInOffering(c.features);
        EXPECT_EQ(FtpSetFileTimeA(h, "a b", &kTime), c.result);
        if (c.result == FTP_ERROR) {
            EXPECT_EQ(LastError(), c.error);
        }
        EXPECT_EQ(SentThenFence(), c.sent);
        FtpDisconnect(h);
        h = INVALID_CLIENT;
    }
}

TEST_F(SetFileTimeTest, TheFormThatWorkedGoesFirstNextTime) {
    server.On("SITE", "500 Unknown SITE command.");
    server.On("MDTM", "213 File modification time set.");
    LogInOffering("211-Features:\r\n MDTM\r\n211 End\r\n");
    EXPECT_EQ(FtpSetFileTimeA(h, "a", &kTime), 213);
    EXPECT_EQ(FtpSetFileTimeW(h, W(u"b"), &kTime), 213);
    EXPECT_EQ(SentThenFence(), (Lines{"SITE UTIME 20210304050607 a", "MDTM 20210304050607 a",
                                      "MDTM 20210304050607 b", "NOOP"}));
}

TEST_F(SetFileTimeTest, ImpossibleTimesAndBadNamesSendNothing) {
    LogInOffering("211-Features:\r\n MFMT\r\n211 End\r\n");
    const SYSTEMTIME bad[] = {
        {1969, 12, 0, 31, 0, 0, 0, 0}, {2021, 13, 0, 1, 0, 0, 0, 0}, {2021, 2, 0, 30, 0, 0, 0, 0},
        {2021, 1, 0, 1, 24, 0, 0, 0},  {2021, 1, 0, 1, 0, 60, 0, 0}, {2021, 1, 0, 0, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& t : bad) EXPECT_EQ(FtpSetFileTimeA(h, "a", &t), FTP_ERROR);
    EXPECT_EQ(FtpSetFileTimeA(h, "a", nullptr), FTP_ERROR);
    EXPECT_EQ(FtpSetFileTimeA(h, "", &kTime), FTP_ERROR);
    EXPECT_EQ(FtpSetFileTimeA(h, "a\r\nDELE b", &kTime), FTP_ERROR);
    EXPECT_EQ(LastError(), static_cast<DWORD>(ERROR_FTP_PARAMETER));
    EXPECT_EQ(SentThenFence(), (Lines{"NOOP"}));
}

}  // namespace
}  // namespace qnf::test
