// The security provider and the certificate functions: a TLS client with the
// classic provider interface, over OpenSSL 3 with memory BIOs. Tokens,
// records and certificates travel through caller-owned buffers; nothing here
// touches a socket.
//
// The library binds it by name, like the socket layer:
//   - module "SECUR32.DLL" exports "InitSecurityInterfaceA", which returns the
//     28-entry function table, and "ResumeSessionFrom" (below);
//   - module "CRYPT32.DLL" exports the ten certificate functions by their
//     names (CertOpenSystemStoreA ... CertNameToStrA).
// SecurityModule() and CertificateModule() return those two tables.
//
// What differs from the classic provider, on purpose:
//   - Protocols: TLS 1.2 and 1.3 only. grbitEnabledProtocols bits for TLS 1.2
//     and 1.3 select them; 0 (or bits of older protocols only) means both.
//     SSL 2.0/3.0, PCT and TLS 1.0/1.1 are never negotiated.
//   - Key exchange: the first key share offered is P-256, then X25519 and
//     P-384 are offered.
//   - The server certificate is never checked during the handshake (as with
//     SCH_CRED_MANUAL_CRED_VALIDATION); CertGetCertificateChain and
//     CertVerifyCertificateChainPolicy do that against OpenSSL's default
//     trust (SSL_CERT_FILE and SSL_CERT_DIR honoured, re-read when they
//     change).
//   - Session resumption is explicit: ResumeSessionFrom gives credentials the
//     session of an established context; contexts made from them offer it.
//   - Renegotiation does not exist in TLS 1.3 and is refused in TLS 1.2, so
//     DecryptMessage never returns SEC_I_RENEGOTIATE. Post-handshake messages
//     (TLS 1.3 session tickets, key updates) are handled inside
//     DecryptMessage, which then returns SEC_E_OK with an empty data buffer.
//   - A context's keys and buffered plaintext are cleansed when it is deleted.
//
// The personal store ("MY"): a PEM file of client certificate chains with
// their private keys, read when the store is opened. Its location is
// $QNF_CLIENT_CERTS if set, else $XDG_CONFIG_HOME/qnfcli32/client-certs.pem
// (when that is an absolute path), else ~/.config/qnfcli32/client-certs.pem.
// Each private key belongs to the certificate that matches it; the
// certificates that follow a certificate with a key, until the next one with a
// key, are its chain. Keys protected by a pass phrase are skipped (nobody is
// there to type it). No file: no store.
//
// Numbers are the documented values of the classic interface. Types are laid
// out for this platform (pointers and handles are native width).
#pragma once

#if defined(_WIN32)
// The system's own provider and certificate functions.
#include "platform/windows/security_provider.h"
#else

#include <cstddef>
#include <cstdint>

#include "platform/module.h"

namespace platform::security {

// ---- Basic types ---------------------------------------------------------

using SECURITY_STATUS = std::int32_t;
using ULONG = std::uint32_t;
using ALG_ID = std::uint32_t;

struct SecHandle {
    std::uintptr_t dwLower;
    std::uintptr_t dwUpper;
};
using CredHandle = SecHandle;
using CtxtHandle = SecHandle;
using PCredHandle = SecHandle*;
using PCtxtHandle = SecHandle*;

// 100-ns intervals since 1601-01-01 UTC, as a FILETIME.
struct TimeStamp {
    std::uint32_t LowPart;
    std::int32_t HighPart;
};

struct SecBuffer {
    ULONG cbBuffer;
    ULONG BufferType;
    void* pvBuffer;
};

struct SecBufferDesc {
    ULONG ulVersion;  // SECBUFFER_VERSION
    ULONG cBuffers;
    SecBuffer* pBuffers;
};

// ---- Status values -------------------------------------------------------

constexpr SECURITY_STATUS SEC_E_OK = 0;
constexpr SECURITY_STATUS SEC_I_CONTINUE_NEEDED = 0x00090312;
constexpr SECURITY_STATUS SEC_I_COMPLETE_NEEDED = 0x00090313;
constexpr SECURITY_STATUS SEC_I_CONTEXT_EXPIRED = 0x00090317;
constexpr SECURITY_STATUS SEC_I_INCOMPLETE_CREDENTIALS = 0x00090320;
constexpr SECURITY_STATUS SEC_I_RENEGOTIATE = 0x00090321;
constexpr SECURITY_STATUS SEC_E_INSUFFICIENT_MEMORY = static_cast<SECURITY_STATUS>(0x80090300u);
constexpr SECURITY_STATUS SEC_E_INVALID_HANDLE = static_cast<SECURITY_STATUS>(0x80090301u);
constexpr SECURITY_STATUS SEC_E_UNSUPPORTED_FUNCTION = static_cast<SECURITY_STATUS>(0x80090302u);
constexpr SECURITY_STATUS SEC_E_TARGET_UNKNOWN = static_cast<SECURITY_STATUS>(0x80090303u);
constexpr SECURITY_STATUS SEC_E_INTERNAL_ERROR = static_cast<SECURITY_STATUS>(0x80090304u);
constexpr SECURITY_STATUS SEC_E_SECPKG_NOT_FOUND = static_cast<SECURITY_STATUS>(0x80090305u);
constexpr SECURITY_STATUS SEC_E_INVALID_TOKEN = static_cast<SECURITY_STATUS>(0x80090308u);
constexpr SECURITY_STATUS SEC_E_MESSAGE_ALTERED = static_cast<SECURITY_STATUS>(0x8009030Fu);
constexpr SECURITY_STATUS SEC_E_NO_CREDENTIALS = static_cast<SECURITY_STATUS>(0x8009030Eu);
constexpr SECURITY_STATUS SEC_E_CONTEXT_EXPIRED = static_cast<SECURITY_STATUS>(0x80090317u);
constexpr SECURITY_STATUS SEC_E_INCOMPLETE_MESSAGE = static_cast<SECURITY_STATUS>(0x80090318u);
constexpr SECURITY_STATUS SEC_E_BUFFER_TOO_SMALL = static_cast<SECURITY_STATUS>(0x80090321u);
constexpr SECURITY_STATUS SEC_E_WRONG_PRINCIPAL = static_cast<SECURITY_STATUS>(0x80090322u);
constexpr SECURITY_STATUS SEC_E_UNKNOWN_CREDENTIALS = static_cast<SECURITY_STATUS>(0x8009030Du);
constexpr SECURITY_STATUS SEC_E_ILLEGAL_MESSAGE = static_cast<SECURITY_STATUS>(0x80090326u);
constexpr SECURITY_STATUS SEC_E_CERT_UNKNOWN = static_cast<SECURITY_STATUS>(0x80090327u);
constexpr SECURITY_STATUS SEC_E_ALGORITHM_MISMATCH = static_cast<SECURITY_STATUS>(0x80090331u);
constexpr SECURITY_STATUS SEC_E_DECRYPT_FAILURE = static_cast<SECURITY_STATUS>(0x80090330u);
constexpr SECURITY_STATUS SEC_E_ENCRYPT_FAILURE = static_cast<SECURITY_STATUS>(0x80090329u);

// ---- Buffer types --------------------------------------------------------

constexpr ULONG SECBUFFER_VERSION = 0;
constexpr ULONG SECBUFFER_EMPTY = 0;
constexpr ULONG SECBUFFER_DATA = 1;
constexpr ULONG SECBUFFER_TOKEN = 2;
constexpr ULONG SECBUFFER_MISSING = 4;
constexpr ULONG SECBUFFER_EXTRA = 5;
constexpr ULONG SECBUFFER_STREAM_TRAILER = 6;
constexpr ULONG SECBUFFER_STREAM_HEADER = 7;
constexpr ULONG SECBUFFER_ALERT = 17;
// Attribute bits of a buffer type.
constexpr ULONG SECBUFFER_ATTRMASK = 0xF0000000u;
constexpr ULONG SECBUFFER_READONLY = 0x80000000u;

// ---- Credentials ---------------------------------------------------------

constexpr ULONG SECPKG_CRED_INBOUND = 1;
constexpr ULONG SECPKG_CRED_OUTBOUND = 2;
// The one package name AcquireCredentialsHandleA accepts.
constexpr const char* UNISP_NAME_A = "Microsoft Unified Security Protocol Provider";

constexpr ULONG SCHANNEL_CRED_VERSION = 4;
constexpr ULONG SCH_CRED_NO_SYSTEM_MAPPER = 0x02;
constexpr ULONG SCH_CRED_NO_SERVERNAME_CHECK = 0x04;
constexpr ULONG SCH_CRED_MANUAL_CRED_VALIDATION = 0x08;
constexpr ULONG SCH_CRED_NO_DEFAULT_CREDS = 0x10;

constexpr ULONG SP_PROT_PCT1_CLIENT = 0x00000002;
constexpr ULONG SP_PROT_SSL2_CLIENT = 0x00000008;
constexpr ULONG SP_PROT_SSL3_CLIENT = 0x00000020;
constexpr ULONG SP_PROT_TLS1_CLIENT = 0x00000080;
constexpr ULONG SP_PROT_TLS1_1_CLIENT = 0x00000200;
constexpr ULONG SP_PROT_TLS1_2_CLIENT = 0x00000800;
constexpr ULONG SP_PROT_TLS1_3_CLIENT = 0x00002000;

struct CERT_CONTEXT;
using PCCERT_CONTEXT = const CERT_CONTEXT*;
using HCERTSTORE = void*;
using HCERTCHAINENGINE = void*;

struct SCHANNEL_CRED {
    ULONG dwVersion;  // SCHANNEL_CRED_VERSION
    ULONG cCreds;     // 0 or 1: the client certificate offered
    PCCERT_CONTEXT* paCred;
    HCERTSTORE hRootStore;  // ignored
    ULONG cMappers;         // ignored
    void** aphMappers;      // ignored
    ULONG cSupportedAlgs;   // ignored: OpenSSL's default suites
    ALG_ID* palgSupportedAlgs;
    ULONG grbitEnabledProtocols;    // SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT
    ULONG dwMinimumCipherStrength;  // ignored
    ULONG dwMaximumCipherStrength;  // ignored
    ULONG dwSessionLifespan;        // ignored
    ULONG dwFlags;                  // SCH_CRED_*; manual validation is always in force
    ULONG dwCredFormat;             // ignored
};

// ---- Context requests ----------------------------------------------------

constexpr ULONG ISC_REQ_DELEGATE = 0x00000001;
constexpr ULONG ISC_REQ_MUTUAL_AUTH = 0x00000002;
constexpr ULONG ISC_REQ_REPLAY_DETECT = 0x00000004;
constexpr ULONG ISC_REQ_SEQUENCE_DETECT = 0x00000008;
constexpr ULONG ISC_REQ_CONFIDENTIALITY = 0x00000010;
constexpr ULONG ISC_REQ_ALLOCATE_MEMORY = 0x00000100;
constexpr ULONG ISC_REQ_EXTENDED_ERROR = 0x00004000;
constexpr ULONG ISC_REQ_STREAM = 0x00008000;
constexpr ULONG ISC_RET_REPLAY_DETECT = 0x00000004;
constexpr ULONG ISC_RET_SEQUENCE_DETECT = 0x00000008;
constexpr ULONG ISC_RET_CONFIDENTIALITY = 0x00000010;
constexpr ULONG ISC_RET_ALLOCATED_MEMORY = 0x00000100;
constexpr ULONG ISC_RET_EXTENDED_ERROR = 0x00004000;
constexpr ULONG ISC_RET_STREAM = 0x00008000;
constexpr ULONG SECURITY_NATIVE_DREP = 0x00000010;

// ApplyControlToken: one SECBUFFER_TOKEN of 4 bytes holding SCHANNEL_SHUTDOWN.
// The next InitializeSecurityContextA (no input) returns the close notification
// as its token, with SEC_E_OK; DecryptMessage still reads the peer's, and
// EncryptMessage then fails with SEC_E_CONTEXT_EXPIRED. On a context whose
// handshake has not completed ApplyControlToken fails (SEC_E_UNSUPPORTED_FUNCTION).
constexpr std::uint32_t SCHANNEL_SHUTDOWN = 1;

// ---- Context attributes --------------------------------------------------

constexpr ULONG SECPKG_ATTR_STREAM_SIZES = 4;
constexpr ULONG SECPKG_ATTR_REMOTE_CERT_CONTEXT = 0x53;
constexpr ULONG SECPKG_ATTR_ISSUER_LIST_EX = 0x59;
constexpr ULONG SECPKG_ATTR_CONNECTION_INFO = 0x5A;
// This provider's own: SecPkgContext_SessionState.
constexpr ULONG SECPKG_ATTR_SESSION_STATE_QNF = 0x80000001u;

struct SecPkgContext_StreamSizes {
    ULONG cbHeader;
    ULONG cbTrailer;
    ULONG cbMaximumMessage;  // 16384
    ULONG cBuffers;          // 4
    ULONG cbBlockSize;       // 1: AEAD suites need no padding
};

// The protocol is an SP_PROT_* bit. Algorithms are CALG_* identifiers; the
// strengths are in bits (for AEAD suites the hash is the suite's PRF hash).
struct SecPkgContext_ConnectionInfo {
    ULONG dwProtocol;
    ALG_ID aiCipher;
    ULONG dwCipherStrength;
    ALG_ID aiHash;
    ULONG dwHashStrength;
    ALG_ID aiExch;
    ULONG dwExchStrength;
};

struct CRYPT_DATA_BLOB {
    ULONG cbData;
    std::uint8_t* pbData;
};
using CERT_NAME_BLOB = CRYPT_DATA_BLOB;
using CRYPT_INTEGER_BLOB = CRYPT_DATA_BLOB;

// The DER-encoded names of the CAs the server accepts client certificates
// from; cIssuers 0 when it named none (or asked for no certificate). The array
// belongs to the caller: release it with FreeContextBuffer(aIssuers).
struct SecPkgContext_IssuerListInfoEx {
    CERT_NAME_BLOB* aIssuers;
    ULONG cIssuers;
};

// fResumable: the context holds a session that another context can resume
// (with TLS 1.3, a session ticket has been decrypted). fReused: this context's
// handshake resumed a session.
struct SecPkgContext_SessionState {
    ULONG fResumable;
    ULONG fReused;
};

// Cipher, hash and exchange algorithm identifiers.
constexpr ALG_ID CALG_RC2 = 0x6602;
constexpr ALG_ID CALG_RC4 = 0x6801;
constexpr ALG_ID CALG_DES = 0x6601;
constexpr ALG_ID CALG_3DES = 0x6603;
constexpr ALG_ID CALG_SKIPJACK = 0x660A;
constexpr ALG_ID CALG_AES_128 = 0x660E;
constexpr ALG_ID CALG_AES_192 = 0x660F;
constexpr ALG_ID CALG_AES_256 = 0x6610;
constexpr ALG_ID CALG_AES = 0x6611;
// No classic identifier exists for ChaCha20; this provider's own value.
constexpr ALG_ID CALG_CHACHA20_QNF = 0x6620;
constexpr ALG_ID CALG_MD5 = 0x8003;
constexpr ALG_ID CALG_SHA1 = 0x8004;
constexpr ALG_ID CALG_SHA_256 = 0x800C;
constexpr ALG_ID CALG_SHA_384 = 0x800D;
constexpr ALG_ID CALG_SHA_512 = 0x800E;
constexpr ALG_ID CALG_RSA_SIGN = 0x2400;
constexpr ALG_ID CALG_RSA_KEYX = 0xA400;
constexpr ALG_ID CALG_DH_EPHEM = 0xAA02;
constexpr ALG_ID CALG_KEA_KEYX = 0xAA04;
constexpr ALG_ID CALG_ECDH = 0xAA05;
constexpr ALG_ID CALG_ECDH_EPHEM = 0xAE06;

// ---- The provider's entry points -----------------------------------------

using SEC_GET_KEY_FN = void (*)(void* arg, void* principal, ULONG keyVer, void** key,
                                SECURITY_STATUS* status);

SECURITY_STATUS AcquireCredentialsHandleA(const char* pszPrincipal, const char* pszPackage,
                                          ULONG fCredentialUse, void* pvLogonId, void* pAuthData,
                                          SEC_GET_KEY_FN pGetKeyFn, void* pvGetKeyArgument,
                                          PCredHandle phCredential, TimeStamp* ptsExpiry);
SECURITY_STATUS FreeCredentialsHandle(PCredHandle phCredential);

// The token loop. First call: phContext null, pszTargetName the server name
// (sent as SNI unless it is an IP address), pInput null; the ClientHello comes
// back as a token with SEC_I_CONTINUE_NEEDED. Later calls: phContext set,
// pInput = { SECBUFFER_TOKEN with the bytes received, SECBUFFER_EMPTY }.
//   SEC_I_CONTINUE_NEEDED      send the token (if any), read more; when the
//                              second input buffer became SECBUFFER_EXTRA its
//                              cbBuffer last bytes were not consumed.
//   SEC_E_INCOMPLETE_MESSAGE   nothing consumed; call again with more bytes.
//   SEC_I_INCOMPLETE_CREDENTIALS  the server asks for a client certificate;
//                              call again with the same input and (possibly new)
//                              credentials.
//   SEC_E_OK                   done; send the token (if any). A SECBUFFER_EXTRA
//                              second buffer counts application data at the end.
//   failure                    with ISC_RET_EXTENDED_ERROR and a token: an
//                              alert to send.
// With ISC_REQ_ALLOCATE_MEMORY the token is released with FreeContextBuffer;
// without it the caller's buffer must be large enough (SEC_E_BUFFER_TOO_SMALL).
SECURITY_STATUS InitializeSecurityContextA(PCredHandle phCredential, PCtxtHandle phContext,
                                           const char* pszTargetName, ULONG fContextReq,
                                           ULONG Reserved1, ULONG TargetDataRep,
                                           SecBufferDesc* pInput, ULONG Reserved2,
                                           PCtxtHandle phNewContext, SecBufferDesc* pOutput,
                                           ULONG* pfContextAttr, TimeStamp* ptsExpiry);
SECURITY_STATUS DeleteSecurityContext(PCtxtHandle phContext);
SECURITY_STATUS ApplyControlToken(PCtxtHandle phContext, SecBufferDesc* pInput);
// SECPKG_ATTR_REMOTE_CERT_CONTEXT stores a PCCERT_CONTEXT that the caller
// releases with CertFreeCertificateContext.
SECURITY_STATUS QueryContextAttributesA(PCtxtHandle phContext, ULONG ulAttribute, void* pBuffer);
SECURITY_STATUS FreeContextBuffer(void* pvContextBuffer);
// Buffers: STREAM_HEADER (cbHeader), DATA (the plaintext, at most
// cbMaximumMessage), STREAM_TRAILER (cbTrailer), EMPTY. The record is written
// in place; the header and trailer lengths are set to what was used. The
// record may be preceded by a short record the context owed the peer (an answer
// to a key update request or a warning alert); cbTrailer leaves room for it, so
// always send header, data and trailer as they come back, in that order.
// This provider's own: a DATA buffer marked SECBUFFER_READONLY is only read,
// and the whole record goes into the STREAM_HEADER buffer (cbBuffer: its room;
// cbHeader + cbMaximumMessage + cbTrailer always suffices), whose length then
// is the record's; DATA and STREAM_TRAILER (which may be left out) come back
// empty. The plaintext is then encrypted from where it is, not copied next to
// the header first.
SECURITY_STATUS EncryptMessage(PCtxtHandle phContext, ULONG fQOP, SecBufferDesc* pMessage,
                               ULONG MessageSeqNo);
// Decrypts in place: buffer 0 is SECBUFFER_DATA with the received bytes, the
// other three SECBUFFER_EMPTY. On SEC_E_OK the first record is decrypted:
// buffer 0 becomes STREAM_HEADER, 1 DATA (the plaintext, inside the caller's
// bytes; empty for a record that carried no application data, such as a
// session ticket), 2 STREAM_TRAILER, and 3 SECBUFFER_EXTRA (a pointer into the
// caller's bytes) if bytes of the next record follow.
// SEC_E_INCOMPLETE_MESSAGE: no whole record; nothing consumed, buffer 1 becomes
// SECBUFFER_MISSING with the count of bytes still needed (0 when unknown).
// SEC_I_CONTEXT_EXPIRED: the peer's close notification. Other failures: the
// record could not be decrypted (the connection is of no further use).
// This provider's own: buffer 1 may come as SECBUFFER_EMPTY pointing at room
// for cbMaximumMessage bytes or more; the plaintext is then decrypted there
// (buffer 1 becomes DATA pointing at it) rather than in place, which spares
// copying it out of the record afterwards.
SECURITY_STATUS DecryptMessage(PCtxtHandle phContext, SecBufferDesc* pMessage, ULONG MessageSeqNo,
                               ULONG* pfQOP);

// Contexts made from these credentials after this call offer the session of
// `source` (an established context) in their handshakes: the data channel
// resumes the control channel's session this way. Returns
// SEC_E_OK; SEC_E_INVALID_HANDLE for a bad handle; SEC_E_INCOMPLETE_MESSAGE
// when `source` has no resumable session yet (TLS 1.3: decrypt the records
// that carry its session ticket first). Calling it again replaces the session.
SECURITY_STATUS ResumeSessionFrom(PCredHandle phCredential, PCtxtHandle source);

using AcquireCredentialsHandleA_fn = decltype(&AcquireCredentialsHandleA);
using FreeCredentialsHandle_fn = decltype(&FreeCredentialsHandle);
using InitializeSecurityContextA_fn = decltype(&InitializeSecurityContextA);
using DeleteSecurityContext_fn = decltype(&DeleteSecurityContext);
using ApplyControlToken_fn = decltype(&ApplyControlToken);
using QueryContextAttributesA_fn = decltype(&QueryContextAttributesA);
using FreeContextBuffer_fn = decltype(&FreeContextBuffer);
using EncryptMessage_fn = decltype(&EncryptMessage);
using DecryptMessage_fn = decltype(&DecryptMessage);

// The function table of InitSecurityInterfaceA, in the classic order. Entries
// this provider does not offer are null.
constexpr ULONG SECURITY_SUPPORT_PROVIDER_INTERFACE_VERSION = 1;
struct SecurityFunctionTableA {
    ULONG dwVersion;
    void* EnumerateSecurityPackagesA;
    void* QueryCredentialsAttributesA;
    AcquireCredentialsHandleA_fn AcquireCredentialsHandleA;
    FreeCredentialsHandle_fn FreeCredentialsHandle;
    void* Reserved2;
    InitializeSecurityContextA_fn InitializeSecurityContextA;
    void* AcceptSecurityContext;
    void* CompleteAuthToken;
    DeleteSecurityContext_fn DeleteSecurityContext;
    ApplyControlToken_fn ApplyControlToken;
    QueryContextAttributesA_fn QueryContextAttributesA;
    void* ImpersonateSecurityContext;
    void* RevertSecurityContext;
    void* MakeSignature;
    void* VerifySignature;
    FreeContextBuffer_fn FreeContextBuffer;
    void* QuerySecurityPackageInfoA;
    void* Reserved3;
    void* Reserved4;
    void* ExportSecurityContext;
    void* ImportSecurityContextA;
    void* AddCredentialsA;
    void* Reserved8;
    void* QuerySecurityContextToken;
    EncryptMessage_fn EncryptMessage;
    DecryptMessage_fn DecryptMessage;
    void* SetContextAttributesA;
};

SecurityFunctionTableA* InitSecurityInterfaceA();

using InitSecurityInterfaceA_fn = decltype(&InitSecurityInterfaceA);
using ResumeSessionFrom_fn = decltype(&ResumeSessionFrom);

// ---- Certificates --------------------------------------------------------

constexpr ULONG X509_ASN_ENCODING = 0x00000001;
constexpr ULONG PKCS_7_ASN_ENCODING = 0x00010000;

// Same as FILETIME: 100-ns intervals since 1601-01-01 UTC.
struct FILETIME {
    std::uint32_t dwLowDateTime;
    std::uint32_t dwHighDateTime;
};

// The fields of the classic record that a client reads; names are DER.
struct CERT_INFO {
    ULONG dwVersion;
    CRYPT_INTEGER_BLOB SerialNumber;
    CERT_NAME_BLOB Issuer;
    FILETIME NotBefore;
    FILETIME NotAfter;
    CERT_NAME_BLOB Subject;
};

struct CERT_CONTEXT {
    ULONG dwCertEncodingType;
    std::uint8_t* pbCertEncoded;
    ULONG cbCertEncoded;
    CERT_INFO* pCertInfo;
    HCERTSTORE hCertStore;  // for a server's certificate: the chain it sent
};

// Trust status bits of a chain (CERT_TRUST_*).
constexpr ULONG CERT_TRUST_NO_ERROR = 0x00000000;
constexpr ULONG CERT_TRUST_IS_NOT_TIME_VALID = 0x00000001;
constexpr ULONG CERT_TRUST_IS_REVOKED = 0x00000004;
constexpr ULONG CERT_TRUST_IS_NOT_SIGNATURE_VALID = 0x00000008;
constexpr ULONG CERT_TRUST_IS_NOT_VALID_FOR_USAGE = 0x00000010;
constexpr ULONG CERT_TRUST_IS_UNTRUSTED_ROOT = 0x00000020;
constexpr ULONG CERT_TRUST_REVOCATION_STATUS_UNKNOWN = 0x00000040;
constexpr ULONG CERT_TRUST_INVALID_EXTENSION = 0x00000100;
constexpr ULONG CERT_TRUST_INVALID_BASIC_CONSTRAINTS = 0x00000400;
constexpr ULONG CERT_TRUST_IS_PARTIAL_CHAIN = 0x00010000;

struct CERT_TRUST_STATUS {
    ULONG dwErrorStatus;
    ULONG dwInfoStatus;
};

struct CERT_CHAIN_ELEMENT {
    ULONG cbSize;
    PCCERT_CONTEXT pCertContext;
    CERT_TRUST_STATUS TrustStatus;
};

struct CERT_SIMPLE_CHAIN {
    ULONG cbSize;
    CERT_TRUST_STATUS TrustStatus;
    ULONG cElement;
    CERT_CHAIN_ELEMENT** rgpElement;
};

struct CERT_CHAIN_CONTEXT {
    ULONG cbSize;
    CERT_TRUST_STATUS TrustStatus;
    ULONG cChain;  // always 1
    CERT_SIMPLE_CHAIN** rgpChain;
};
using PCCERT_CHAIN_CONTEXT = const CERT_CHAIN_CONTEXT*;

struct CERT_ENHKEY_USAGE {
    ULONG cUsageIdentifier;
    char** rgpszUsageIdentifier;
};
struct CERT_USAGE_MATCH {
    ULONG dwType;  // USAGE_MATCH_TYPE_AND / _OR
    CERT_ENHKEY_USAGE Usage;
};
constexpr ULONG USAGE_MATCH_TYPE_AND = 0;
constexpr ULONG USAGE_MATCH_TYPE_OR = 1;

struct CERT_CHAIN_PARA {
    ULONG cbSize;
    CERT_USAGE_MATCH RequestedUsage;  // no usage identifiers: none required
};

// Chain policies.
constexpr std::uintptr_t CERT_CHAIN_POLICY_BASE = 1;
constexpr std::uintptr_t CERT_CHAIN_POLICY_SSL = 4;
constexpr ULONG AUTHTYPE_CLIENT = 1;
constexpr ULONG AUTHTYPE_SERVER = 2;

// fdwChecks of the SSL policy: checks to skip.
constexpr ULONG SECURITY_FLAG_IGNORE_REVOCATION = 0x00000080;
constexpr ULONG SECURITY_FLAG_IGNORE_UNKNOWN_CA = 0x00000100;
constexpr ULONG SECURITY_FLAG_IGNORE_WRONG_USAGE = 0x00000200;
constexpr ULONG SECURITY_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
constexpr ULONG SECURITY_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;

struct SSL_EXTRA_CERT_CHAIN_POLICY_PARA {
    ULONG cbSize;
    ULONG dwAuthType;          // AUTHTYPE_SERVER: check the name below
    ULONG fdwChecks;           // SECURITY_FLAG_IGNORE_*
    char16_t* pwszServerName;  // DNS name or IP address literal, UTF-16
};

struct CERT_CHAIN_POLICY_PARA {
    ULONG cbSize;
    ULONG dwFlags;
    void* pvExtraPolicyPara;  // SSL_EXTRA_CERT_CHAIN_POLICY_PARA* for the SSL policy
};

struct CERT_CHAIN_POLICY_STATUS {
    ULONG cbSize;
    ULONG dwError;  // 0 or a CERT_E_* / TRUST_E_* value
    std::int32_t lChainIndex;
    std::int32_t lElementIndex;  // the certificate at fault, -1 when none
    void* pvExtraPolicyStatus;
};

// Policy errors, in the order the SSL policy reports them (the first that
// applies): revoked, untrusted, signature, usage, expired, name.
constexpr ULONG CERT_E_EXPIRED = 0x800B0101u;
constexpr ULONG CERT_E_ROLE = 0x800B0103u;
constexpr ULONG CERT_E_PATHLENCONST = 0x800B0104u;
constexpr ULONG CERT_E_UNTRUSTEDROOT = 0x800B0109u;
constexpr ULONG CERT_E_CHAINING = 0x800B010Au;
constexpr ULONG CERT_E_REVOKED = 0x800B010Cu;
constexpr ULONG CERT_E_UNTRUSTEDTESTROOT = 0x800B010Du;
constexpr ULONG CERT_E_REVOCATION_FAILURE = 0x800B010Eu;
constexpr ULONG CERT_E_CN_NO_MATCH = 0x800B010Fu;
constexpr ULONG CERT_E_WRONG_USAGE = 0x800B0110u;
constexpr ULONG TRUST_E_EXPLICIT_DISTRUST = 0x800B0111u;
constexpr ULONG CERT_E_UNTRUSTEDCA = 0x800B0112u;
constexpr ULONG TRUST_E_CERT_SIGNATURE = 0x80096004u;

// Chain search in a store.
constexpr ULONG CERT_CHAIN_FIND_BY_ISSUER = 1;
constexpr const char* szOID_PKIX_KP_CLIENT_AUTH = "1.3.6.1.5.5.7.3.2";
constexpr const char* szOID_PKIX_KP_SERVER_AUTH = "1.3.6.1.5.5.7.3.1";

using PFN_CERT_CHAIN_FIND_BY_ISSUER_CALLBACK = int (*)(PCCERT_CONTEXT cert, void* arg);

// A chain of the store matches when one of its certificates was issued by one
// of rgIssuer (cIssuer 0: any chain), its end certificate allows the usage
// (no extended key usage: any) and the store holds its private key.
struct CERT_CHAIN_FIND_BY_ISSUER_PARA {
    ULONG cbSize;
    const char* pszUsageIdentifier;  // null: any usage
    ULONG dwKeySpec;
    ULONG dwAcquirePrivateKeyFlags;
    ULONG cIssuer;
    CERT_NAME_BLOB* rgIssuer;
    PFN_CERT_CHAIN_FIND_BY_ISSUER_CALLBACK pfnFindCallback;
    void* pvFindArg;
};

// CertNameToStrA string types and flags.
constexpr ULONG CERT_SIMPLE_NAME_STR = 1;
constexpr ULONG CERT_OID_NAME_STR = 2;
constexpr ULONG CERT_X500_NAME_STR = 3;
constexpr ULONG CERT_NAME_STR_SEMICOLON_FLAG = 0x40000000u;
constexpr ULONG CERT_NAME_STR_NO_PLUS_FLAG = 0x20000000u;
constexpr ULONG CERT_NAME_STR_REVERSE_FLAG = 0x02000000u;
constexpr ULONG CERT_NAME_STR_CRLF_FLAG = 0x08000000u;

// CertGetNameStringA types.
constexpr ULONG CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
constexpr ULONG CERT_NAME_ISSUER_FLAG = 0x1;

// CertFindCertificateInStore find types.
constexpr ULONG CERT_FIND_ANY = 0;
constexpr ULONG CERT_FIND_SUBJECT_STR_A = 0x00070007u;
constexpr ULONG CERT_FIND_ISSUER_STR_A = 0x00070004u;

// "MY" opens the personal store (see the top of this file); any other name
// opens an empty store. Null when the personal store's file is absent or
// unreadable.
HCERTSTORE CertOpenSystemStoreA(std::uintptr_t hProv, const char* szSubsystemProtocol);
int CertCloseStore(HCERTSTORE hCertStore, ULONG dwFlags);
int CertFreeCertificateContext(PCCERT_CONTEXT pCertContext);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext);
// Enumerates the store's certificates that match, after pPrevCertContext
// (which it releases), null at the end.
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, ULONG dwCertEncodingType,
                                          ULONG dwFindFlags, ULONG dwFindType,
                                          const void* pvFindPara, PCCERT_CONTEXT pPrevCertContext);
// The next matching chain after pPrevChainContext (which it releases), null at
// the end. Release a chain that is kept with CertFreeCertificateChain.
PCCERT_CHAIN_CONTEXT CertFindChainInStore(HCERTSTORE hCertStore, ULONG dwCertEncodingType,
                                          ULONG dwFindFlags, ULONG dwFindType,
                                          const void* pvFindPara,
                                          PCCERT_CHAIN_CONTEXT pPrevChainContext);
// Builds and verifies the chain of pCertContext against the trusted roots, with
// hAdditionalStore's certificates as intermediates. pTime null: now. The
// outcome is in the chain's TrustStatus; the call fails (0) only when it
// cannot run at all.
int CertGetCertificateChain(HCERTCHAINENGINE hChainEngine, PCCERT_CONTEXT pCertContext,
                            const FILETIME* pTime, HCERTSTORE hAdditionalStore,
                            const CERT_CHAIN_PARA* pChainPara, ULONG dwFlags, void* pvReserved,
                            PCCERT_CHAIN_CONTEXT* ppChainContext);
void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext);
// CERT_CHAIN_POLICY_BASE or CERT_CHAIN_POLICY_SSL; host names matched as
// RFC 6125 says, IP addresses against the IP address names only.
int CertVerifyCertificateChainPolicy(std::uintptr_t pszPolicyOID,
                                     PCCERT_CHAIN_CONTEXT pChainContext,
                                     const CERT_CHAIN_POLICY_PARA* pPolicyPara,
                                     CERT_CHAIN_POLICY_STATUS* pPolicyStatus);
// The count of bytes written (or needed, with psz null), the NUL included;
// always at least 1.
ULONG CertGetNameStringA(PCCERT_CONTEXT pCertContext, ULONG dwType, ULONG dwFlags, void* pvTypePara,
                         char* pszNameString, ULONG cchNameString);
// CERT_X500_NAME_STR: "C=DE, O=Org, CN=example", parts in the order of the
// encoding (CERT_NAME_STR_REVERSE_FLAG reverses), ", " between them ("; " with
// CERT_NAME_STR_SEMICOLON_FLAG), " + " inside a multi-valued part unless
// CERT_NAME_STR_NO_PLUS_FLAG; values holding separators or quotes are quoted.
// Text is UTF-8. Returns the count of bytes including the NUL (the size needed
// when psz is null or csz 0); a short buffer gets the text cut and terminated.
ULONG CertNameToStrA(ULONG dwCertEncodingType, CERT_NAME_BLOB* pName, ULONG dwStrType, char* psz,
                     ULONG csz);

using CertOpenSystemStoreA_fn = decltype(&CertOpenSystemStoreA);
using CertCloseStore_fn = decltype(&CertCloseStore);
using CertFreeCertificateContext_fn = decltype(&CertFreeCertificateContext);
using CertFindCertificateInStore_fn = decltype(&CertFindCertificateInStore);
using CertFindChainInStore_fn = decltype(&CertFindChainInStore);
using CertVerifyCertificateChainPolicy_fn = decltype(&CertVerifyCertificateChainPolicy);
using CertFreeCertificateChain_fn = decltype(&CertFreeCertificateChain);
using CertGetCertificateChain_fn = decltype(&CertGetCertificateChain);
using CertGetNameStringA_fn = decltype(&CertGetNameStringA);
using CertNameToStrA_fn = decltype(&CertNameToStrA);

// ---- Modules -------------------------------------------------------------

// "SECUR32.DLL": InitSecurityInterfaceA, ResumeSessionFrom.
platform::Module SecurityModule();
// "CRYPT32.DLL": the ten certificate functions above, and
// CertDuplicateCertificateContext.
platform::Module CertificateModule();

}  // namespace platform::security

#endif  // _WIN32
