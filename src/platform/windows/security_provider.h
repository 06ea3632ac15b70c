// The security provider and the certificate functions on Windows: the system's
// own SSPI/Schannel (secur32.dll) and crypt32.dll, bound by name at run time
// like the Linux stand-in (platform/security_provider.h), whose names the
// security code uses as platform::security::NAME.
//
// The system headers give most constants as macros, which cannot be named
// with a namespace. Each one the stand-in also offers becomes a typed
// constant of the same name and value, at global scope (for code that names
// it unqualified, as Windows code does) and in platform::security; the macro
// itself is gone after this header. Types and functions are the system's own.
//
// What the system's provider does not offer:
//   - ResumeSessionFrom: the system's Schannel has no such export; binding it by
//     name finds nothing, and a data connection then resumes a session only if
//     the provider does so by itself.
//   - CALG_CHACHA20_QNF: never reported by the system's provider.
#pragma once

#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <security.h>
#include <sspi.h>
#include <schannel.h>
// clang-format on

// wincrypt.h names structure types for its encoding functions with macros
// that are type names of OpenSSL's too; nothing here uses them, and code that
// holds both (tests that make certificates) needs OpenSSL's.
#undef X509_NAME
#undef X509_EXTENSIONS
#undef X509_CERT_PAIR
#undef PKCS7_ISSUER_AND_SERIAL
#undef PKCS7_SIGNER_INFO
#undef OCSP_REQUEST
#undef OCSP_RESPONSE

#include <cstdint>

#include "platform/module.h"

// Name, type: the constants that callers name through platform::security.
#define QNF_SECURITY_CONSTANTS(X)                         \
    X(SEC_E_OK, SECURITY_STATUS)                          \
    X(SEC_I_CONTINUE_NEEDED, SECURITY_STATUS)             \
    X(SEC_I_COMPLETE_NEEDED, SECURITY_STATUS)             \
    X(SEC_I_CONTEXT_EXPIRED, SECURITY_STATUS)             \
    X(SEC_I_INCOMPLETE_CREDENTIALS, SECURITY_STATUS)      \
    X(SEC_I_RENEGOTIATE, SECURITY_STATUS)                 \
    X(SEC_E_INSUFFICIENT_MEMORY, SECURITY_STATUS)         \
    X(SEC_E_INVALID_HANDLE, SECURITY_STATUS)              \
    X(SEC_E_UNSUPPORTED_FUNCTION, SECURITY_STATUS)        \
    X(SEC_E_TARGET_UNKNOWN, SECURITY_STATUS)              \
    X(SEC_E_INTERNAL_ERROR, SECURITY_STATUS)              \
    X(SEC_E_SECPKG_NOT_FOUND, SECURITY_STATUS)            \
    X(SEC_E_INVALID_TOKEN, SECURITY_STATUS)               \
    X(SEC_E_MESSAGE_ALTERED, SECURITY_STATUS)             \
    X(SEC_E_NO_CREDENTIALS, SECURITY_STATUS)              \
    X(SEC_E_CONTEXT_EXPIRED, SECURITY_STATUS)             \
    X(SEC_E_INCOMPLETE_MESSAGE, SECURITY_STATUS)          \
    X(SEC_E_BUFFER_TOO_SMALL, SECURITY_STATUS)            \
    X(SEC_E_WRONG_PRINCIPAL, SECURITY_STATUS)             \
    X(SEC_E_UNKNOWN_CREDENTIALS, SECURITY_STATUS)         \
    X(SEC_E_ILLEGAL_MESSAGE, SECURITY_STATUS)             \
    X(SEC_E_CERT_UNKNOWN, SECURITY_STATUS)                \
    X(SEC_E_ALGORITHM_MISMATCH, SECURITY_STATUS)          \
    X(SEC_E_DECRYPT_FAILURE, SECURITY_STATUS)             \
    X(SEC_E_ENCRYPT_FAILURE, SECURITY_STATUS)             \
    X(SECBUFFER_VERSION, ULONG)                           \
    X(SECBUFFER_EMPTY, ULONG)                             \
    X(SECBUFFER_DATA, ULONG)                              \
    X(SECBUFFER_TOKEN, ULONG)                             \
    X(SECBUFFER_MISSING, ULONG)                           \
    X(SECBUFFER_EXTRA, ULONG)                             \
    X(SECBUFFER_STREAM_TRAILER, ULONG)                    \
    X(SECBUFFER_STREAM_HEADER, ULONG)                     \
    X(SECBUFFER_ALERT, ULONG)                             \
    X(SECBUFFER_ATTRMASK, ULONG)                          \
    X(SECBUFFER_READONLY, ULONG)                          \
    X(SECPKG_CRED_INBOUND, ULONG)                         \
    X(SECPKG_CRED_OUTBOUND, ULONG)                        \
    X(SCHANNEL_CRED_VERSION, ULONG)                       \
    X(SCH_CRED_NO_SYSTEM_MAPPER, ULONG)                   \
    X(SCH_CRED_NO_SERVERNAME_CHECK, ULONG)                \
    X(SCH_CRED_MANUAL_CRED_VALIDATION, ULONG)             \
    X(SCH_CRED_NO_DEFAULT_CREDS, ULONG)                   \
    X(SP_PROT_PCT1_CLIENT, ULONG)                         \
    X(SP_PROT_SSL2_CLIENT, ULONG)                         \
    X(SP_PROT_SSL3_CLIENT, ULONG)                         \
    X(SP_PROT_TLS1_CLIENT, ULONG)                         \
    X(SP_PROT_TLS1_1_CLIENT, ULONG)                       \
    X(SP_PROT_TLS1_2_CLIENT, ULONG)                       \
    X(SP_PROT_TLS1_3_CLIENT, ULONG)                       \
    X(ISC_REQ_DELEGATE, ULONG)                            \
    X(ISC_REQ_MUTUAL_AUTH, ULONG)                         \
    X(ISC_REQ_REPLAY_DETECT, ULONG)                       \
    X(ISC_REQ_SEQUENCE_DETECT, ULONG)                     \
    X(ISC_REQ_CONFIDENTIALITY, ULONG)                     \
    X(ISC_REQ_ALLOCATE_MEMORY, ULONG)                     \
    X(ISC_REQ_EXTENDED_ERROR, ULONG)                      \
    X(ISC_REQ_STREAM, ULONG)                              \
    X(ISC_RET_REPLAY_DETECT, ULONG)                       \
    X(ISC_RET_SEQUENCE_DETECT, ULONG)                     \
    X(ISC_RET_CONFIDENTIALITY, ULONG)                     \
    X(ISC_RET_ALLOCATED_MEMORY, ULONG)                    \
    X(ISC_RET_EXTENDED_ERROR, ULONG)                      \
    X(ISC_RET_STREAM, ULONG)                              \
    X(SECURITY_NATIVE_DREP, ULONG)                        \
    X(SCHANNEL_SHUTDOWN, ULONG)                           \
    X(SECPKG_ATTR_STREAM_SIZES, ULONG)                    \
    X(SECPKG_ATTR_REMOTE_CERT_CONTEXT, ULONG)             \
    X(SECPKG_ATTR_ISSUER_LIST_EX, ULONG)                  \
    X(SECPKG_ATTR_CONNECTION_INFO, ULONG)                 \
    X(CALG_RC2, ALG_ID)                                   \
    X(CALG_RC4, ALG_ID)                                   \
    X(CALG_DES, ALG_ID)                                   \
    X(CALG_3DES, ALG_ID)                                  \
    X(CALG_SKIPJACK, ALG_ID)                              \
    X(CALG_AES_128, ALG_ID)                               \
    X(CALG_AES_192, ALG_ID)                               \
    X(CALG_AES_256, ALG_ID)                               \
    X(CALG_AES, ALG_ID)                                   \
    X(CALG_MD5, ALG_ID)                                   \
    X(CALG_SHA1, ALG_ID)                                  \
    X(CALG_SHA_256, ALG_ID)                               \
    X(CALG_SHA_384, ALG_ID)                               \
    X(CALG_SHA_512, ALG_ID)                               \
    X(CALG_RSA_SIGN, ALG_ID)                              \
    X(CALG_RSA_KEYX, ALG_ID)                              \
    X(CALG_DH_EPHEM, ALG_ID)                              \
    X(CALG_KEA_KEYX, ALG_ID)                              \
    X(CALG_ECDH, ALG_ID)                                  \
    X(CALG_ECDH_EPHEM, ALG_ID)                            \
    X(SECURITY_SUPPORT_PROVIDER_INTERFACE_VERSION, ULONG) \
    X(X509_ASN_ENCODING, ULONG)                           \
    X(PKCS_7_ASN_ENCODING, ULONG)                         \
    X(CERT_TRUST_NO_ERROR, ULONG)                         \
    X(CERT_TRUST_IS_NOT_TIME_VALID, ULONG)                \
    X(CERT_TRUST_IS_REVOKED, ULONG)                       \
    X(CERT_TRUST_IS_NOT_SIGNATURE_VALID, ULONG)           \
    X(CERT_TRUST_IS_NOT_VALID_FOR_USAGE, ULONG)           \
    X(CERT_TRUST_IS_UNTRUSTED_ROOT, ULONG)                \
    X(CERT_TRUST_REVOCATION_STATUS_UNKNOWN, ULONG)        \
    X(CERT_TRUST_INVALID_EXTENSION, ULONG)                \
    X(CERT_TRUST_INVALID_BASIC_CONSTRAINTS, ULONG)        \
    X(CERT_TRUST_IS_PARTIAL_CHAIN, ULONG)                 \
    X(USAGE_MATCH_TYPE_AND, ULONG)                        \
    X(USAGE_MATCH_TYPE_OR, ULONG)                         \
    X(AUTHTYPE_CLIENT, ULONG)                             \
    X(AUTHTYPE_SERVER, ULONG)                             \
    X(CERT_E_EXPIRED, ULONG)                              \
    X(CERT_E_ROLE, ULONG)                                 \
    X(CERT_E_PATHLENCONST, ULONG)                         \
    X(CERT_E_UNTRUSTEDROOT, ULONG)                        \
    X(CERT_E_CHAINING, ULONG)                             \
    X(CERT_E_REVOKED, ULONG)                              \
    X(CERT_E_UNTRUSTEDTESTROOT, ULONG)                    \
    X(CERT_E_REVOCATION_FAILURE, ULONG)                   \
    X(CERT_E_CN_NO_MATCH, ULONG)                          \
    X(CERT_E_WRONG_USAGE, ULONG)                          \
    X(TRUST_E_EXPLICIT_DISTRUST, ULONG)                   \
    X(CERT_E_UNTRUSTEDCA, ULONG)                          \
    X(TRUST_E_CERT_SIGNATURE, ULONG)                      \
    X(CERT_CHAIN_FIND_BY_ISSUER, ULONG)                   \
    X(CERT_SIMPLE_NAME_STR, ULONG)                        \
    X(CERT_OID_NAME_STR, ULONG)                           \
    X(CERT_X500_NAME_STR, ULONG)                          \
    X(CERT_NAME_STR_SEMICOLON_FLAG, ULONG)                \
    X(CERT_NAME_STR_NO_PLUS_FLAG, ULONG)                  \
    X(CERT_NAME_STR_REVERSE_FLAG, ULONG)                  \
    X(CERT_NAME_STR_CRLF_FLAG, ULONG)                     \
    X(CERT_NAME_SIMPLE_DISPLAY_TYPE, ULONG)               \
    X(CERT_NAME_ISSUER_FLAG, ULONG)                       \
    X(CERT_FIND_ANY, ULONG)                               \
    X(CERT_FIND_SUBJECT_STR_A, ULONG)                     \
    X(CERT_FIND_ISSUER_STR_A, ULONG)

#define QNF_KEEP_VALUE(name, type) constexpr type qnf_system_##name = name;
QNF_SECURITY_CONSTANTS(QNF_KEEP_VALUE)
#undef QNF_KEEP_VALUE

#undef SEC_E_OK
#undef SEC_I_CONTINUE_NEEDED
#undef SEC_I_COMPLETE_NEEDED
#undef SEC_I_CONTEXT_EXPIRED
#undef SEC_I_INCOMPLETE_CREDENTIALS
#undef SEC_I_RENEGOTIATE
#undef SEC_E_INSUFFICIENT_MEMORY
#undef SEC_E_INVALID_HANDLE
#undef SEC_E_UNSUPPORTED_FUNCTION
#undef SEC_E_TARGET_UNKNOWN
#undef SEC_E_INTERNAL_ERROR
#undef SEC_E_SECPKG_NOT_FOUND
#undef SEC_E_INVALID_TOKEN
#undef SEC_E_MESSAGE_ALTERED
#undef SEC_E_NO_CREDENTIALS
#undef SEC_E_CONTEXT_EXPIRED
#undef SEC_E_INCOMPLETE_MESSAGE
#undef SEC_E_BUFFER_TOO_SMALL
#undef SEC_E_WRONG_PRINCIPAL
#undef SEC_E_UNKNOWN_CREDENTIALS
#undef SEC_E_ILLEGAL_MESSAGE
#undef SEC_E_CERT_UNKNOWN
#undef SEC_E_ALGORITHM_MISMATCH
#undef SEC_E_DECRYPT_FAILURE
#undef SEC_E_ENCRYPT_FAILURE
#undef SECBUFFER_VERSION
#undef SECBUFFER_EMPTY
#undef SECBUFFER_DATA
#undef SECBUFFER_TOKEN
#undef SECBUFFER_MISSING
#undef SECBUFFER_EXTRA
#undef SECBUFFER_STREAM_TRAILER
#undef SECBUFFER_STREAM_HEADER
#undef SECBUFFER_ALERT
#undef SECBUFFER_ATTRMASK
#undef SECBUFFER_READONLY
#undef SECPKG_CRED_INBOUND
#undef SECPKG_CRED_OUTBOUND
#undef SCHANNEL_CRED_VERSION
#undef SCH_CRED_NO_SYSTEM_MAPPER
#undef SCH_CRED_NO_SERVERNAME_CHECK
#undef SCH_CRED_MANUAL_CRED_VALIDATION
#undef SCH_CRED_NO_DEFAULT_CREDS
#undef SP_PROT_PCT1_CLIENT
#undef SP_PROT_SSL2_CLIENT
#undef SP_PROT_SSL3_CLIENT
#undef SP_PROT_TLS1_CLIENT
#undef SP_PROT_TLS1_1_CLIENT
#undef SP_PROT_TLS1_2_CLIENT
#undef SP_PROT_TLS1_3_CLIENT
#undef ISC_REQ_DELEGATE
#undef ISC_REQ_MUTUAL_AUTH
#undef ISC_REQ_REPLAY_DETECT
#undef ISC_REQ_SEQUENCE_DETECT
#undef ISC_REQ_CONFIDENTIALITY
#undef ISC_REQ_ALLOCATE_MEMORY
#undef ISC_REQ_EXTENDED_ERROR
#undef ISC_REQ_STREAM
#undef ISC_RET_REPLAY_DETECT
#undef ISC_RET_SEQUENCE_DETECT
#undef ISC_RET_CONFIDENTIALITY
#undef ISC_RET_ALLOCATED_MEMORY
#undef ISC_RET_EXTENDED_ERROR
#undef ISC_RET_STREAM
#undef SECURITY_NATIVE_DREP
#undef SCHANNEL_SHUTDOWN
#undef SECPKG_ATTR_STREAM_SIZES
#undef SECPKG_ATTR_REMOTE_CERT_CONTEXT
#undef SECPKG_ATTR_ISSUER_LIST_EX
#undef SECPKG_ATTR_CONNECTION_INFO
#undef CALG_RC2
#undef CALG_RC4
#undef CALG_DES
#undef CALG_3DES
#undef CALG_SKIPJACK
#undef CALG_AES_128
#undef CALG_AES_192
#undef CALG_AES_256
#undef CALG_AES
#undef CALG_MD5
#undef CALG_SHA1
#undef CALG_SHA_256
#undef CALG_SHA_384
#undef CALG_SHA_512
#undef CALG_RSA_SIGN
#undef CALG_RSA_KEYX
#undef CALG_DH_EPHEM
#undef CALG_KEA_KEYX
#undef CALG_ECDH
#undef CALG_ECDH_EPHEM
#undef SECURITY_SUPPORT_PROVIDER_INTERFACE_VERSION
#undef X509_ASN_ENCODING
#undef PKCS_7_ASN_ENCODING
#undef CERT_TRUST_NO_ERROR
#undef CERT_TRUST_IS_NOT_TIME_VALID
#undef CERT_TRUST_IS_REVOKED
#undef CERT_TRUST_IS_NOT_SIGNATURE_VALID
#undef CERT_TRUST_IS_NOT_VALID_FOR_USAGE
#undef CERT_TRUST_IS_UNTRUSTED_ROOT
#undef CERT_TRUST_REVOCATION_STATUS_UNKNOWN
#undef CERT_TRUST_INVALID_EXTENSION
#undef CERT_TRUST_INVALID_BASIC_CONSTRAINTS
#undef CERT_TRUST_IS_PARTIAL_CHAIN
#undef USAGE_MATCH_TYPE_AND
#undef USAGE_MATCH_TYPE_OR
#undef AUTHTYPE_CLIENT
#undef AUTHTYPE_SERVER
#undef CERT_E_EXPIRED
#undef CERT_E_ROLE
#undef CERT_E_PATHLENCONST
#undef CERT_E_UNTRUSTEDROOT
#undef CERT_E_CHAINING
#undef CERT_E_REVOKED
#undef CERT_E_UNTRUSTEDTESTROOT
#undef CERT_E_REVOCATION_FAILURE
#undef CERT_E_CN_NO_MATCH
#undef CERT_E_WRONG_USAGE
#undef TRUST_E_EXPLICIT_DISTRUST
#undef CERT_E_UNTRUSTEDCA
#undef TRUST_E_CERT_SIGNATURE
#undef CERT_CHAIN_FIND_BY_ISSUER
#undef CERT_SIMPLE_NAME_STR
#undef CERT_OID_NAME_STR
#undef CERT_X500_NAME_STR
#undef CERT_NAME_STR_SEMICOLON_FLAG
#undef CERT_NAME_STR_NO_PLUS_FLAG
#undef CERT_NAME_STR_REVERSE_FLAG
#undef CERT_NAME_STR_CRLF_FLAG
#undef CERT_NAME_SIMPLE_DISPLAY_TYPE
#undef CERT_NAME_ISSUER_FLAG
#undef CERT_FIND_ANY
#undef CERT_FIND_SUBJECT_STR_A
#undef CERT_FIND_ISSUER_STR_A

#define QNF_DEFINE_CONSTANT(name, type) constexpr type name = qnf_system_##name;
QNF_SECURITY_CONSTANTS(QNF_DEFINE_CONSTANT)
#undef QNF_DEFINE_CONSTANT

namespace platform::security {

#define QNF_NAME_CONSTANT(name, type) using ::name;
QNF_SECURITY_CONSTANTS(QNF_NAME_CONSTANT)
#undef QNF_NAME_CONSTANT

// Macros of string and pointer values.
constexpr const char* UNISP_NAME_A_TEXT = UNISP_NAME_A;
constexpr const char* szOID_PKIX_KP_CLIENT_AUTH_TEXT = szOID_PKIX_KP_CLIENT_AUTH;
constexpr const char* szOID_PKIX_KP_SERVER_AUTH_TEXT = szOID_PKIX_KP_SERVER_AUTH;
inline const LPCSTR CERT_CHAIN_POLICY_BASE_OID = CERT_CHAIN_POLICY_BASE;
inline const LPCSTR CERT_CHAIN_POLICY_SSL_OID = CERT_CHAIN_POLICY_SSL;

}  // namespace platform::security

#undef UNISP_NAME_A
#undef szOID_PKIX_KP_CLIENT_AUTH
#undef szOID_PKIX_KP_SERVER_AUTH
#undef CERT_CHAIN_POLICY_BASE
#undef CERT_CHAIN_POLICY_SSL
constexpr const char* UNISP_NAME_A = platform::security::UNISP_NAME_A_TEXT;
constexpr const char* szOID_PKIX_KP_CLIENT_AUTH =
    platform::security::szOID_PKIX_KP_CLIENT_AUTH_TEXT;
constexpr const char* szOID_PKIX_KP_SERVER_AUTH =
    platform::security::szOID_PKIX_KP_SERVER_AUTH_TEXT;
inline const LPCSTR CERT_CHAIN_POLICY_BASE = platform::security::CERT_CHAIN_POLICY_BASE_OID;
inline const LPCSTR CERT_CHAIN_POLICY_SSL = platform::security::CERT_CHAIN_POLICY_SSL_OID;

namespace platform::security {

using ::CERT_CHAIN_POLICY_BASE;
using ::CERT_CHAIN_POLICY_SSL;
using ::szOID_PKIX_KP_CLIENT_AUTH;
using ::szOID_PKIX_KP_SERVER_AUTH;
using ::UNISP_NAME_A;

// No classic identifier exists for ChaCha20; the stand-in's own value.
constexpr ALG_ID CALG_CHACHA20_QNF = 0x6620;

// ---- Types -----------------------------------------------------------------

using ::ALG_ID;
using ::CredHandle;
using ::CtxtHandle;
using ::PCCERT_CHAIN_CONTEXT;
using ::PCCERT_CONTEXT;
using ::PCredHandle;
using ::PCtxtHandle;
using ::SecBuffer;
using ::SecBufferDesc;
using ::SecHandle;
using ::SECURITY_STATUS;
using ::TimeStamp;
using ::ULONG;
using HCERTSTORE = ::HCERTSTORE;
using HCERTCHAINENGINE = ::HCERTCHAINENGINE;
using ::CERT_CHAIN_CONTEXT;
using ::CERT_CHAIN_ELEMENT;
using ::CERT_CHAIN_FIND_BY_ISSUER_PARA;
using ::CERT_CHAIN_PARA;
using ::CERT_CHAIN_POLICY_PARA;
using ::CERT_CHAIN_POLICY_STATUS;
using ::CERT_CONTEXT;
using ::CERT_ENHKEY_USAGE;
using ::CERT_INFO;
using ::CERT_NAME_BLOB;
using ::CERT_SIMPLE_CHAIN;
using ::CERT_TRUST_STATUS;
using ::CERT_USAGE_MATCH;
using ::CRYPT_DATA_BLOB;
using ::CRYPT_INTEGER_BLOB;
using ::FILETIME;
using ::PFN_CERT_CHAIN_FIND_BY_ISSUER_CALLBACK;
using ::SCHANNEL_CRED;
using ::SecPkgContext_ConnectionInfo;
using ::SecPkgContext_IssuerListInfoEx;
using ::SecPkgContext_StreamSizes;
using ::SecurityFunctionTableA;
using ::SSL_EXTRA_CERT_CHAIN_POLICY_PARA;
using SEC_GET_KEY_FN = ::SEC_GET_KEY_FN;

// ---- Functions -------------------------------------------------------------

using ::AcquireCredentialsHandleA;
using ::ApplyControlToken;
using ::CertCloseStore;
using ::CertDuplicateCertificateContext;
using ::CertFindCertificateInStore;
using ::CertFindChainInStore;
using ::CertFreeCertificateChain;
using ::CertFreeCertificateContext;
using ::CertGetCertificateChain;
using ::CertGetNameStringA;
using ::CertNameToStrA;
using ::CertOpenSystemStoreA;
using ::CertVerifyCertificateChainPolicy;
using ::DecryptMessage;
using ::DeleteSecurityContext;
using ::EncryptMessage;
using ::FreeContextBuffer;
using ::FreeCredentialsHandle;
using ::InitializeSecurityContextA;
using ::InitSecurityInterfaceA;
using ::QueryContextAttributesA;

using AcquireCredentialsHandleA_fn = decltype(&::AcquireCredentialsHandleA);
using FreeCredentialsHandle_fn = decltype(&::FreeCredentialsHandle);
using InitializeSecurityContextA_fn = decltype(&::InitializeSecurityContextA);
using DeleteSecurityContext_fn = decltype(&::DeleteSecurityContext);
using ApplyControlToken_fn = decltype(&::ApplyControlToken);
using QueryContextAttributesA_fn = decltype(&::QueryContextAttributesA);
using FreeContextBuffer_fn = decltype(&::FreeContextBuffer);
using EncryptMessage_fn = decltype(&::EncryptMessage);
using DecryptMessage_fn = decltype(&::DecryptMessage);
using InitSecurityInterfaceA_fn = decltype(&::InitSecurityInterfaceA);
// The stand-in's own export; absent from the system's provider.
using ResumeSessionFrom_fn = SECURITY_STATUS (*)(PCredHandle phCredential, PCtxtHandle source);

using CertOpenSystemStoreA_fn = decltype(&::CertOpenSystemStoreA);
using CertCloseStore_fn = decltype(&::CertCloseStore);
using CertFreeCertificateContext_fn = decltype(&::CertFreeCertificateContext);
using CertFindCertificateInStore_fn = decltype(&::CertFindCertificateInStore);
using CertFindChainInStore_fn = decltype(&::CertFindChainInStore);
using CertVerifyCertificateChainPolicy_fn = decltype(&::CertVerifyCertificateChainPolicy);
using CertFreeCertificateChain_fn = decltype(&::CertFreeCertificateChain);
using CertGetCertificateChain_fn = decltype(&::CertGetCertificateChain);
using CertGetNameStringA_fn = decltype(&::CertGetNameStringA);
using CertNameToStrA_fn = decltype(&::CertNameToStrA);

}  // namespace platform::security
