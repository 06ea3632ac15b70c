// FtpGetSecurityInformationA/W: how a client's control connection is
// protected, in the library's own constants.
#include <cstdlib>
#include <cstring>

#include "frame/errors.h"
#include "frame/handles.h"
#include "frame/wide.h"
#include "net/channel.h"
#include "security/credentials.h"

namespace qnf {
namespace {

// Reports how a client's control channel is protected by asking the provider's live context at
// each call, then mapping the answers to the library's constants with the switch functions below.
// The certificate verdict isn't worked out again: it is the status stored by the last check. The
// wide entry point runs the narrow one, copies its numbers and widens its two texts. Those texts
// belong to the client's TlsState, so callers must not free them, and a later call may replace
// them.
DWORD ProtocolOf(sp::ULONG protocol) {
    switch (protocol) {
        case sp::SP_PROT_SSL2_CLIENT:
            return SECURITY_PROTOCOL_SSL2;
        case sp::SP_PROT_SSL3_CLIENT:
            return SECURITY_PROTOCOL_SSL3;
        case sp::SP_PROT_PCT1_CLIENT:
            return SECURITY_PROTOCOL_PCT1;
        case sp::SP_PROT_TLS1_CLIENT:
            return SECURITY_PROTOCOL_TLS1;
        case sp::SP_PROT_TLS1_1_CLIENT:
            return SECURITY_PROTOCOL_TLS11;
        case sp::SP_PROT_TLS1_2_CLIENT:
            return SECURITY_PROTOCOL_TLS12;
        case sp::SP_PROT_TLS1_3_CLIENT:
            return SECURITY_PROTOCOL_TLS13;
        default:
            return SECURITY_PROTOCOL_UNKNOWN;
    }
}

// The AES variants fold into one constant whatever their key size; the caller tells them apart by
// dwCipherStrength, which is filled separately.
DWORD CipherOf(sp::ALG_ID cipher) {
    switch (cipher) {
        case sp::CALG_RC2:
            return SECURITY_CIPHER_RC2;
        case sp::CALG_RC4:
            return SECURITY_CIPHER_RC4;
        case sp::CALG_DES:
            return SECURITY_CIPHER_DES;
        case sp::CALG_3DES:
            return SECURITY_CIPHER_DES3;
        case sp::CALG_SKIPJACK:
            return SECURITY_CIPHER_SKIPJACK;
        case sp::CALG_AES:
        case sp::CALG_AES_128:
        case sp::CALG_AES_192:
        case sp::CALG_AES_256:
            return SECURITY_CIPHER_AES;
        case sp::CALG_CHACHA20_QNF:
            return SECURITY_CIPHER_CHACHA20;
        default:
            return SECURITY_CIPHER_UNKNOWN;
    }
}

DWORD HashOf(sp::ALG_ID hash) {
    switch (hash) {
        case sp::CALG_MD5:
            return SECURITY_HASH_MD5;
        case sp::CALG_SHA1:
            return SECURITY_HASH_SHA;
        case sp::CALG_SHA_256:
            return SECURITY_HASH_SHA256;
        case sp::CALG_SHA_384:
            return SECURITY_HASH_SHA384;
        default:
            return SECURITY_HASH_UNKNOWN;
    }
}

// RSA as key transport and RSA as signature give the same answer, and so do static and ephemeral
// ECDH. An identifier not listed is reported as unknown and doesn't fail the call.
DWORD ExchangeOf(sp::ALG_ID exchange) {
    switch (exchange) {
        case sp::CALG_RSA_KEYX:
        case sp::CALG_RSA_SIGN:
            return SECURITY_KEYEX_RSA;
        case sp::CALG_KEA_KEYX:
            return SECURITY_KEYEX_KEA;
        case sp::CALG_DH_EPHEM:
            return SECURITY_KEYEX_DH;
        case sp::CALG_ECDH:
        case sp::CALG_ECDH_EPHEM:
            return SECURITY_KEYEX_ECDH;
        default:
            return SECURITY_KEYEX_UNKNOWN;
    }
}

// Takes the stored policy status, where 0 means the check found nothing wrong. An untrusted root,
// an untrusted CA and explicit distrust share one answer; a nonzero status not listed here becomes
// INVALID, so an unfamiliar error can't pass as valid.
DWORD CertificateOf(DWORD policyError) {
    switch (policyError) {
        case 0:
            return SECURITY_CERTIFICATE_VALID;
        case sp::CERT_E_CN_NO_MATCH:
            return SECURITY_CERTIFICATE_NOMATCH;
        case sp::CERT_E_EXPIRED:
            return SECURITY_CERTIFICATE_EXPIRED;
        case sp::CERT_E_REVOKED:
            return SECURITY_CERTIFICATE_REVOKED;
        case sp::CERT_E_UNTRUSTEDROOT:
        case sp::CERT_E_UNTRUSTEDTESTROOT:
        case sp::TRUST_E_EXPLICIT_DISTRUST:
        case sp::CERT_E_UNTRUSTEDCA:
            return SECURITY_CERTIFICATE_UNTRUSTED;
        default:
            return SECURITY_CERTIFICATE_INVALID;
    }
}

// 100-ns intervals since 1601-01-01 UTC as a calendar date, in UTC.
SYSTEMTIME ToSystemTime(const sp::FILETIME& time) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    std::uint64_t ms = ticks / 10000;
    std::int64_t days = static_cast<std::int64_t>(ms / 86400000);
    // Milliseconds into the day, split up at the end: 45296789 gives 12:34:56.789.
    std::uint64_t rest = ms % 86400000;
    SYSTEMTIME st{};
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    // Days since 1601-01-01 to a civil date (proleptic Gregorian).
    std::int64_t z = days + 584694;  // days since 0000-03-01
    // Eras are 400-year cycles of 146097 days. Years here start on 1 March, so a leap day falls at
    // the end of its year and needs no special case. For days = 0, z = 584694 gives era 4 and doe
    // 306.
    std::int64_t era = z / 146097;
    std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: doe 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March (0) to February (11); each run of five from March has 153 days.
    // With doy 306, mp is 10 and day is 1.
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the extra 1: era 4, yoe 0
    // and month 1 give 1601.
    std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(rest / 3600000);
    st.wMinute = static_cast<WORD>(rest / 60000 % 60);
    st.wSecond = static_cast<WORD>(rest / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(rest % 1000);
    return st;
}

char* RenderName(sp::CERT_NAME_BLOB& name) {
    constexpr sp::ULONG kEncoding = sp::X509_ASN_ENCODING | sp::PKCS_7_ASN_ENCODING;
    sp::ULONG length = Crypt().CertNameToStrA(kEncoding, &name, sp::CERT_X500_NAME_STR, nullptr, 0);
    if (length == 0) return nullptr;
    auto* text = static_cast<char*>(std::malloc(length + 1));
    if (text == nullptr) return nullptr;
    Crypt().CertNameToStrA(kEncoding, &name, sp::CERT_X500_NAME_STR, text, length);
    return text;
}

WCHAR* Widen(const char* text) {
    if (text == nullptr) return nullptr;
    // One unit per byte plus the terminator is enough, as UTF-8 text needs no more UTF-16 units
    // than it has bytes: a three-byte character becomes one unit, a four-byte one two.
    std::size_t units = std::strlen(text) + 1;
    auto* wide = static_cast<WCHAR*>(std::malloc(units * sizeof(WCHAR)));
    if (wide != nullptr) Utf8ToUtf16(text, wide, units);
    return wide;
}

// Clears the pointer as well, so that an early return or the release of the client's TLS part
// can't free the same text twice.
template <typename T>
void FreeText(T*& text) {
    std::free(text);
    text = nullptr;
}

}  // namespace

}  // namespace qnf

using namespace qnf;

extern "C" {

QNFAPI BOOL FtpGetSecurityInformationA(HCLIENT hClient, LPSECURITYINFO info) {
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (info == nullptr || info->dwSize < sizeof(SECURITYINFO))
        return FailZero(ERROR_FTP_PARAMETER);
    std::memset(info, 0, info->dwSize);
    info->dwSize = sizeof(SECURITYINFO);
    if (!SecurityBindingAttempted()) return 1;
    if (!SecurityReady()) return FailZero(ERROR_FTP_SECURE_INITIALIZE);
    if (!(client->options & FTP_OPTION_SECURE)) return 1;

    sp::CtxtHandle* context = ChannelContext(client, kControlChannel);
    sp::SecPkgContext_ConnectionInfo connection{};
    if (context == nullptr ||
        Sspi().QueryContextAttributesA(context, sp::SECPKG_ATTR_CONNECTION_INFO, &connection) !=
            sp::SEC_E_OK)
        return FailZero(ERROR_FTP_SECURE_CONTEXT);
    info->dwProtocol = ProtocolOf(connection.dwProtocol);
    info->dwCipher = CipherOf(connection.aiCipher);
    info->dwCipherStrength = connection.dwCipherStrength;
    info->dwHash = HashOf(connection.aiHash);
    info->dwHashStrength = connection.dwHashStrength;
    info->dwKeyExchange = ExchangeOf(connection.aiExch);
    // A context means the client has its TLS part.
    TlsState& tls = *client->tlsPart;
    info->dwCertStatus = CertificateOf(tls.certificateStatus);

    FreeText(tls.issuerText);
    FreeText(tls.subjectText);
    sp::PCCERT_CONTEXT certificate = nullptr;
    if (Sspi().QueryContextAttributesA(context, sp::SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                       &certificate) != sp::SEC_E_OK ||
        certificate == nullptr)
        return 1;
    sp::CERT_INFO* certInfo = certificate->pCertInfo;
    tls.issuerText = RenderName(certInfo->Issuer);
    tls.subjectText = RenderName(certInfo->Subject);
    info->lpszCertIssuer = tls.issuerText;
    info->lpszCertSubject = tls.subjectText;
    info->stCertIssued = ToSystemTime(certInfo->NotBefore);
    info->stCertExpires = ToSystemTime(certInfo->NotAfter);
    Crypt().CertFreeCertificateContext(certificate);
    return 1;
}

QNFAPI BOOL FtpGetSecurityInformationW(HCLIENT hClient, LPSECURITYINFOW info) {
    ClientUse use(hClient);
    FtpClient* client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    if (info == nullptr || info->dwSize < sizeof(SECURITYINFOW))
        return FailZero(ERROR_FTP_PARAMETER);
    std::memset(info, 0, info->dwSize);
    info->dwSize = sizeof(SECURITYINFOW);

    SECURITYINFO narrow{};
    narrow.dwSize = sizeof narrow;
    if (!FtpGetSecurityInformationA(hClient, &narrow)) return 0;
    info->dwProtocol = narrow.dwProtocol;
    info->dwCipher = narrow.dwCipher;
    info->dwCipherStrength = narrow.dwCipherStrength;
    info->dwHash = narrow.dwHash;
    info->dwHashStrength = narrow.dwHashStrength;
    info->dwKeyExchange = narrow.dwKeyExchange;
    info->dwCertStatus = narrow.dwCertStatus;
    info->stCertIssued = narrow.stCertIssued;
    info->stCertExpires = narrow.stCertExpires;

    client = GetClientRecord(hClient);
    if (client == nullptr) return 0;
    // A client without TLS has no certificate texts to widen.
    if (client->tlsPart == nullptr) return 1;
    TlsState& tls = *client->tlsPart;
    FreeText(tls.issuerTextWide);
    FreeText(tls.subjectTextWide);
    tls.issuerTextWide = Widen(narrow.lpszCertIssuer);
    tls.subjectTextWide = Widen(narrow.lpszCertSubject);
    info->lpszCertIssuer = tls.issuerTextWide;
    info->lpszCertSubject = tls.subjectTextWide;
    return 1;
}

}  // extern "C"
