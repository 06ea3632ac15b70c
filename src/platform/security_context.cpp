// The handshake token loop, the shutdown token and the context's lifetime.
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <cstring>

#include "platform/security_internal.h"

namespace platform::security {
namespace {

using detail::Context;
using detail::Credentials;

// Gives the first buffer of the type at or after index from, or null. The pointer goes into the
// caller's array, so writes through it reach the caller.
SecBuffer* FindBuffer(SecBufferDesc* desc, ULONG type, ULONG from = 0) {
    if (desc == nullptr || desc->pBuffers == nullptr) return nullptr;
    for (ULONG i = from; i < desc->cBuffers; ++i)
        if (desc->pBuffers[i].BufferType == type) return &desc->pBuffers[i];
    return nullptr;
}

// The TLS server name extension carries DNS names only, so literals of both families have to be
// recognised and left out.
bool IsAddress(const char* name) {
    unsigned char scratch[16];
    return inet_pton(AF_INET, name, scratch) == 1 || inet_pton(AF_INET6, name, scratch) == 1;
}

// Puts what the context wrote into the output token. The bytes stay in the
// context when the caller's own buffer is too small.
SECURITY_STATUS DeliverToken(Context& c, ULONG request, SecBufferDesc* output) {
    SecBuffer* token = FindBuffer(output, SECBUFFER_TOKEN);
    std::size_t pending = BIO_ctrl_pending(c.out);
    if (token == nullptr) return pending == 0 ? SEC_E_OK : SEC_E_BUFFER_TOO_SMALL;
    if (request & ISC_REQ_ALLOCATE_MEMORY) {
        // Cleared before anything can fail, so the caller sees a pointer only when a block was
        // allocated. FreeContextBuffer releases it.
        token->pvBuffer = nullptr;
        token->cbBuffer = 0;
        if (pending == 0) return SEC_E_OK;
        void* block = std::malloc(pending);
        if (block == nullptr) return SEC_E_INSUFFICIENT_MEMORY;
        int n = BIO_read(c.out, block, static_cast<int>(pending));
        token->pvBuffer = block;
        token->cbBuffer = n > 0 ? static_cast<ULONG>(n) : 0;
        return SEC_E_OK;
    }
    // On entry cbBuffer is the room, on return the token's length. With 600 bytes pending and room
    // for 500 the call fails and leaves it at 500.
    if (pending > token->cbBuffer || (pending > 0 && token->pvBuffer == nullptr))
        return SEC_E_BUFFER_TOO_SMALL;
    int n = pending == 0 ? 0 : BIO_read(c.out, token->pvBuffer, static_cast<int>(pending));
    token->cbBuffer = n > 0 ? static_cast<ULONG>(n) : 0;
    return SEC_E_OK;
}

// Turns the newest queued OpenSSL error into a status and empties the queue, so SSL_get_error has
// to run first. An empty queue gives SEC_E_ILLEGAL_MESSAGE.
SECURITY_STATUS HandshakeFailure() {
    unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    switch (ERR_GET_REASON(error)) {
        case SSL_R_UNSUPPORTED_PROTOCOL:
        case SSL_R_NO_PROTOCOLS_AVAILABLE:
        case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
        case SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE:
        case SSL_R_NO_SHARED_CIPHER:
        case SSL_R_WRONG_CIPHER_RETURNED:
            return SEC_E_ALGORITHM_MISMATCH;
        default:
            return SEC_E_ILLEGAL_MESSAGE;
    }
}

// Returns a client context the caller owns until it is registered, or null with everything
// released. It must stay at one address, because the BIOs and the SSL's app data point into it.
Context* NewContext(const std::shared_ptr<Credentials>& creds, const char* target) {
    auto c = std::make_unique<Context>();
    c->ssl = SSL_new(creds->ctx);
    if (c->ssl == nullptr) return nullptr;
    c->in = detail::NewInputBio(&c->view);
    c->out = detail::NewOutputBio(&c->sink);
    if (c->in == nullptr || c->out == nullptr) {
        // The SSL owns the BIOs only after SSL_set_bio, so until then they are freed by hand.
        BIO_free_all(c->in);
        BIO_free_all(c->out);
        return nullptr;
    }
    SSL_set_bio(c->ssl, c->in, c->out);
    SSL_set_connect_state(c->ssl);
    SSL_set_app_data(c->ssl, c.get());
    c->creds = creds;
    if (target != nullptr && *target != '\0' && !IsAddress(target) &&
        SSL_set_tlsext_host_name(c->ssl, target) != 1)
        return nullptr;
    if (creds->resume != nullptr && SSL_set_session(c->ssl, creds->resume) != 1) return nullptr;
    return c.release();
}

// One step of the handshake over the input token; see the header for the
// meaning of each status.
SECURITY_STATUS Advance(Context& c, SecBufferDesc* input, ULONG request, SecBufferDesc* output,
                        bool first) {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    SecBuffer* token = first ? nullptr : FindBuffer(input, SECBUFFER_TOKEN);
    SecBuffer* extra = nullptr;
    if (token != nullptr) {
        bytes = static_cast<const std::uint8_t*>(token->pvBuffer);
        length = bytes != nullptr ? token->cbBuffer : 0;
        extra = FindBuffer(input, SECBUFFER_EMPTY, static_cast<ULONG>(token - input->pBuffers));
    }

    // Only whole records go in, so that a partial one is left to the caller
    // and offered again with the rest of it.
    std::size_t skip = std::min(c.replayed, length);
    // After a pause the same input comes back: if 1500 bytes were fed and 1700 are offered,
    // scanning starts at 1500. Resuming also lets the handshake run with no new bytes.
    bool resuming = c.replayed > 0;
    std::size_t whole = skip;
    while (whole < length) {
        std::size_t record = detail::RecordLength(bytes + whole, length - whole);
        if (record == SIZE_MAX) {
            whole = length;  // not TLS: OpenSSL rejects it with an alert
            break;
        }
        if (record == 0 || record > length - whole) break;
        whole += record;
    }
    std::size_t partial = length - whole;
    // Without a new whole record the call ends before touching OpenSSL. With a full header the
    // shortfall is known: 105 bytes of a 205-byte record report 100 missing. With less than a
    // header, zero is reported.
    if (!first && whole == skip && !resuming) {
        if (extra != nullptr) {
            std::size_t need = partial >= detail::kRecordHeader
                                   ? detail::RecordLength(bytes + whole, partial) - partial
                                   : 0;
            extra->BufferType = SECBUFFER_MISSING;
            extra->cbBuffer = static_cast<ULONG>(need);
        }
        return SEC_E_INCOMPLETE_MESSAGE;
    }
    if (whole > skip) BIO_write(c.in, bytes + skip, static_cast<int>(whole - skip));
    c.replayed = 0;

    // SSL_get_error looks at this thread's error queue as well as the result, so leftovers from
    // earlier calls could be mistaken for a failure of this one.
    ERR_clear_error();
    int result = SSL_do_handshake(c.ssl);
    SECURITY_STATUS status;
    std::size_t left = partial;
    if (result == 1) {
        c.established = true;
        SSL_free_buffers(c.ssl);  // made again for the first record
        c.sizes = detail::ComputeStreamSizes(c.ssl);
        // Whole records beyond the end of the handshake are still in the BIO. They are dropped
        // here and returned as extra input, or they would be read twice. With 1000 bytes offered,
        // 900 fed and 200 of those unread, left is 300 and the extra data starts at offset 700.
        std::size_t unread = BIO_ctrl_pending(c.in);
        if (unread > 0) {
            left += unread;
            (void)BIO_reset(c.in);
        }
        status = SEC_E_OK;
    } else {
        switch (SSL_get_error(c.ssl, result)) {
            case SSL_ERROR_WANT_READ:
                status = SEC_I_CONTINUE_NEEDED;
                break;
            case SSL_ERROR_WANT_X509_LOOKUP:
                // Everything fed stays with OpenSSL; the caller offers it again.
                c.replayed = whole;
                return SEC_I_INCOMPLETE_CREDENTIALS;
            default:
                status = HandshakeFailure();
                left = 0;
                break;
        }
    }
    if (extra != nullptr && left > 0) {
        extra->BufferType = SECBUFFER_EXTRA;
        extra->cbBuffer = static_cast<ULONG>(left);
        extra->pvBuffer = const_cast<std::uint8_t*>(bytes + (length - left));
    }
    bool failed = status < 0;
    // On failure the alert goes out only if ISC_REQ_EXTENDED_ERROR was set, and a delivery error
    // does not hide the handshake's own status.
    if (!failed || (request & ISC_REQ_EXTENDED_ERROR)) {
        SECURITY_STATUS delivered = DeliverToken(c, request, output);
        if (delivered != SEC_E_OK && !failed) return delivered;
    }
    if (status == SEC_E_OK) {
        // Done only after delivery, because replacing the memory while a token was still queued
        // would lose it.
        detail::FreshMemory(c.in);
        detail::FreshMemory(c.out);
    }
    return status;
}

// SSL_shutdown returns 0 when the closing alert is written but the peer's has not come, so only a
// negative result is a failure. The flags change before delivery: if the buffer is too small, the
// next InitializeSecurityContextA call finds the context established and delivers the queued alert
// without writing another.
SECURITY_STATUS Shutdown(Context& c, ULONG request, SecBufferDesc* output) {
    ERR_clear_error();
    if (!c.shutdownSent && SSL_shutdown(c.ssl) < 0) {
        ERR_clear_error();
        return SEC_E_INTERNAL_ERROR;
    }
    c.shutdownRequested = false;
    c.shutdownSent = true;
    return DeliverToken(c, request, output);
}

ULONG ReturnedAttributes(ULONG request) {
    ULONG attributes =
        ISC_RET_REPLAY_DETECT | ISC_RET_SEQUENCE_DETECT | ISC_RET_CONFIDENTIALITY | ISC_RET_STREAM;
    if (request & ISC_REQ_ALLOCATE_MEMORY) attributes |= ISC_RET_ALLOCATED_MEMORY;
    if (request & ISC_REQ_EXTENDED_ERROR) attributes |= ISC_RET_EXTENDED_ERROR;
    return attributes;
}

}  // namespace

SECURITY_STATUS InitializeSecurityContextA(PCredHandle phCredential, PCtxtHandle phContext,
                                           const char* pszTargetName, ULONG fContextReq, ULONG,
                                           ULONG, SecBufferDesc* pInput, ULONG,
                                           PCtxtHandle phNewContext, SecBufferDesc* pOutput,
                                           ULONG* pfContextAttr, TimeStamp* ptsExpiry) {
    if (pfContextAttr != nullptr) *pfContextAttr = ReturnedAttributes(fContextReq);
    if (ptsExpiry != nullptr) *ptsExpiry = {0xFFFFFFFFu, 0x7FFFFFFF};
    if (SecBuffer* token = FindBuffer(pOutput, SECBUFFER_TOKEN);
        token != nullptr && (fContextReq & ISC_REQ_ALLOCATE_MEMORY)) {
        // Cleared ahead of the checks below, so their error returns leave no stale pointer to
        // free.
        token->pvBuffer = nullptr;
        token->cbBuffer = 0;
    }
    std::shared_ptr<Credentials> creds = detail::FindCredentials(phCredential);

    if (phContext == nullptr) {
        if (creds == nullptr) return SEC_E_INVALID_HANDLE;
        if (phNewContext == nullptr) return SEC_E_INVALID_HANDLE;
        Context* c = NewContext(creds, pszTargetName);
        if (c == nullptr) {
            ERR_clear_error();
            return SEC_E_INTERNAL_ERROR;
        }
        SECURITY_STATUS status = Advance(*c, nullptr, fContextReq, pOutput, true);
        // With nothing read from the server, a sound first step can only ask for more. Any other
        // status, SEC_E_BUFFER_TOO_SMALL included, destroys the context, and the caller starts
        // again with a null phContext.
        if (status != SEC_I_CONTINUE_NEEDED) {
            delete c;
            return status < 0 ? status : SEC_E_INTERNAL_ERROR;
        }
        detail::RegisterContext(phNewContext, c);
        return status;
    }

    Context* c = detail::FindContext(phContext);
    if (c == nullptr) return SEC_E_INVALID_HANDLE;
    if (phNewContext != nullptr && phNewContext != phContext) *phNewContext = *phContext;
    // New credentials may come with a client certificate the server asked for.
    if (creds != nullptr) c->creds = creds;
    // Tested before established, which is also true whenever a shutdown is requested. An
    // established context without a request gives out what is still queued, so a final token can
    // be retried with a larger buffer.
    if (c->shutdownRequested) return Shutdown(*c, fContextReq, pOutput);
    if (c->established) return DeliverToken(*c, fContextReq, pOutput);
    return Advance(*c, pInput, fContextReq, pOutput, false);
}

SECURITY_STATUS DeleteSecurityContext(PCtxtHandle phContext) {
    return detail::DropContext(phContext) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

// Only records the request; the next InitializeSecurityContextA call writes the alert. The token
// must be exactly four bytes, and memcpy spares it any alignment rule.
SECURITY_STATUS ApplyControlToken(PCtxtHandle phContext, SecBufferDesc* pInput) {
    Context* c = detail::FindContext(phContext);
    if (c == nullptr) return SEC_E_INVALID_HANDLE;
    SecBuffer* token = FindBuffer(pInput, SECBUFFER_TOKEN);
    std::uint32_t control = 0;
    if (token == nullptr || token->pvBuffer == nullptr || token->cbBuffer != sizeof control)
        return SEC_E_INVALID_TOKEN;
    std::memcpy(&control, token->pvBuffer, sizeof control);
    if (control != SCHANNEL_SHUTDOWN) return SEC_E_UNSUPPORTED_FUNCTION;
    if (!c->established) return SEC_E_UNSUPPORTED_FUNCTION;
    c->shutdownRequested = true;
    return SEC_E_OK;
}

SECURITY_STATUS FreeContextBuffer(void* pvContextBuffer) {
    std::free(pvContextBuffer);
    return SEC_E_OK;
}

}  // namespace platform::security
