/* Wine gap: Schannel never resumes a session. Two connections to the same TLS 1.2 server
   (OpenSSL, in a thread of this program, with its session cache on), the second made from the
   same credentials handle for the same target name while the first's context still lives: on
   Windows the second resumes the first's session; under Wine both are full handshakes. Exit
   status 0 when the server saw the second resume, 1 when it did not, 2 when the connections
   could not be made (nothing shown). */
#include <stdio.h>
#include <string.h>
/* clang-format off */
#include <winsock2.h>
#include <ws2tcpip.h>
#define SECURITY_WIN32
#include <windows.h>
#include <wincrypt.h>
#include <security.h>
#include <schannel.h>
/* clang-format on */
#undef X509_NAME
#undef X509_EXTENSIONS
#undef PKCS7_SIGNER_INFO
#undef OCSP_REQUEST
#undef OCSP_RESPONSE
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

static SOCKET g_listener = INVALID_SOCKET;
static SSL_CTX* g_server = NULL;
static int g_reused[2] = {-1, -1};

/* A self-signed server certificate for localhost, made for this run. */
static SSL_CTX* ServerContext(void) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    static const unsigned char id[] = "gap";
    X509_NAME* name;
    if (key == NULL || cert == NULL || ctx == NULL) return NULL;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)"localhost", -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    SSL_CTX_set_session_id_context(ctx, id, sizeof id - 1);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ctx;
}

/* Accepts two connections; notes whether each handshake resumed a session. Both stay open
   until the second is done, as a control connection does beside its data connection. */
static DWORD WINAPI Serve(void* unused) {
    SOCKET s[2] = {INVALID_SOCKET, INVALID_SOCKET};
    SSL* ssl[2] = {NULL, NULL};
    int i;
    (void)unused;
    for (i = 0; i < 2; ++i) {
        if ((s[i] = accept(g_listener, NULL, NULL)) == INVALID_SOCKET) break;
        ssl[i] = SSL_new(g_server);
        SSL_set_fd(ssl[i], (int)s[i]);
        if (SSL_accept(ssl[i]) != 1) break;
        g_reused[i] = SSL_session_reused(ssl[i]);
        SSL_write(ssl[i], "x", 1); /* the client waits for it: the handshake is over */
    }
    for (i = 0; i < 2; ++i) {
        if (ssl[i] != NULL) SSL_free(ssl[i]);
        if (s[i] != INVALID_SOCKET) closesocket(s[i]);
    }
    return 0;
}

static SOCKET Connect(unsigned short port) {
    struct sockaddr_in to;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s != INVALID_SOCKET && connect(s, (struct sockaddr*)&to, sizeof to) != 0) {
        closesocket(s);
        s = INVALID_SOCKET;
    }
    return s;
}

static BOOL SendToken(SOCKET s, SecBuffer* token) {
    BOOL sent = TRUE;
    if (token->cbBuffer > 0 && token->pvBuffer != NULL)
        sent = send(s, token->pvBuffer, (int)token->cbBuffer, 0) == (int)token->cbBuffer;
    if (token->pvBuffer != NULL) FreeContextBuffer(token->pvBuffer);
    token->pvBuffer = NULL;
    return sent;
}

/* The client's handshake over S with CREDENTIALS for "localhost", then the server's byte. */
static BOOL Handshake(SOCKET s, CredHandle* credentials, CtxtHandle* context) {
    const ULONG flags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                        ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;
    char buffer[32768];
    DWORD buffered = 0;
    ULONG attributes;
    TimeStamp expiry;
    SecBuffer out = {0, SECBUFFER_TOKEN, NULL}, in[2];
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out}, inDesc = {SECBUFFER_VERSION, 2, in};
    SECURITY_STATUS status =
        InitializeSecurityContextA(credentials, NULL, (char*)"localhost", flags, 0, 0, NULL, 0,
                                   context, &outDesc, &attributes, &expiry);
    if (status != SEC_I_CONTINUE_NEEDED || !SendToken(s, &out)) return FALSE;
    while (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_INCOMPLETE_MESSAGE) {
        if (buffered == 0 || status == SEC_E_INCOMPLETE_MESSAGE) {
            int n = recv(s, buffer + buffered, (int)(sizeof buffer - buffered), 0);
            if (n <= 0) return FALSE;
            buffered += (DWORD)n;
        }
        in[0].BufferType = SECBUFFER_TOKEN;
        in[0].cbBuffer = buffered;
        in[0].pvBuffer = buffer;
        in[1].BufferType = SECBUFFER_EMPTY;
        in[1].cbBuffer = 0;
        in[1].pvBuffer = NULL;
        out.BufferType = SECBUFFER_TOKEN;
        out.cbBuffer = 0;
        out.pvBuffer = NULL;
        status = InitializeSecurityContextA(credentials, context, NULL, flags, 0, 0, &inDesc, 0,
                                            NULL, &outDesc, &attributes, &expiry);
        if (status == SEC_E_INCOMPLETE_MESSAGE) continue;
        if (!SendToken(s, &out)) return FALSE;
        if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0) {
            memmove(buffer, buffer + buffered - in[1].cbBuffer, in[1].cbBuffer);
            buffered = in[1].cbBuffer;
        } else {
            buffered = 0;
        }
    }
    if (status != SEC_E_OK) return FALSE;
    /* The server's byte: it has seen the whole handshake. */
    return buffered > 0 || recv(s, buffer, sizeof buffer, 0) > 0;
}

int main(void) {
    WSADATA wsa;
    struct sockaddr_in at;
    int size = sizeof at;
    SCHANNEL_CRED settings;
    CredHandle credentials;
    CtxtHandle first, second;
    TimeStamp expiry;
    SOCKET a, b;
    HANDLE server;
    BOOL made;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0 || (g_server = ServerContext()) == NULL) return 2;
    g_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    memset(&at, 0, sizeof at);
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(g_listener, (struct sockaddr*)&at, sizeof at) != 0 || listen(g_listener, 2) != 0 ||
        getsockname(g_listener, (struct sockaddr*)&at, &size) != 0)
        return 2;
    server = CreateThread(NULL, 0, Serve, NULL, 0, NULL);

    memset(&settings, 0, sizeof settings);
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    settings.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
    if (AcquireCredentialsHandleA(NULL, (char*)UNISP_NAME_A, SECPKG_CRED_OUTBOUND, NULL, &settings,
                                  NULL, NULL, &credentials, &expiry) != SEC_E_OK)
        return 2;
    a = Connect(ntohs(at.sin_port));
    made = a != INVALID_SOCKET && Handshake(a, &credentials, &first);
    /* The second while the first still lives, as a data connection beside its control one. */
    b = made ? Connect(ntohs(at.sin_port)) : INVALID_SOCKET;
    made = made && b != INVALID_SOCKET && Handshake(b, &credentials, &second);
    if (a != INVALID_SOCKET) closesocket(a);
    if (b != INVALID_SOCKET) closesocket(b);
    WaitForSingleObject(server, 5000);
    printf("handshakes %s; the server saw the first %s, the second %s\n", made ? "done" : "failed",
           g_reused[0] == 1 ? "resumed" : "full", g_reused[1] == 1 ? "resumed" : "full");
    if (!made || g_reused[1] < 0) return 2;
    return g_reused[1] == 1 ? 0 : 1;
}
