// Stream records: one plaintext buffer in, one record out, and one record
// decrypted in place.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>

#include "platform/security_internal.h"

namespace platform::security {
namespace {

using detail::Context;

constexpr ULONG kMaxMessage = 16384;

// OpenSSL's error queue must be empty before a record is read or written. It
// nearly always is: looking costs less than clearing, once a record.
void EmptyErrorQueue() {
    if (ERR_peek_error() != 0) ERR_clear_error();
}

ULONG TypeOf(const SecBuffer& buffer) {
    return buffer.BufferType & ~SECBUFFER_ATTRMASK;
}

SecBuffer* FindBuffer(SecBufferDesc* desc, ULONG type) {
    if (desc == nullptr || desc->pBuffers == nullptr) return nullptr;
    for (ULONG i = 0; i < desc->cBuffers; ++i)
        if (TypeOf(desc->pBuffers[i]) == type) return &desc->pBuffers[i];
    return nullptr;
}

// Copies the next n bytes of the context's output into buffer.
void Fill(Context& c, SecBuffer* buffer, std::size_t n) {
    int got = n == 0 ? 0 : BIO_read(c.out, buffer->pvBuffer, static_cast<int>(n));
    buffer->cbBuffer = got > 0 ? static_cast<ULONG>(got) : 0;
}

// The input BIO: a filter over a memory BIO. A record being decrypted is read
// from the caller's buffer in place, which spares copying it into the memory
// BIO (and clearing the room for it there) first.
int ViewRead(BIO* b, char* out, int size) {
    auto* view = static_cast<detail::RecordView*>(BIO_get_data(b));
    BIO_clear_retry_flags(b);
    if (view->left > 0 && size > 0) {
        std::size_t n = std::min(view->left, static_cast<std::size_t>(size));
        std::memcpy(out, view->bytes, n);
        view->bytes += n;
        view->left -= n;
        return static_cast<int>(n);
    }
    BIO* next = BIO_next(b);
    if (next == nullptr) return 0;
    int n = BIO_read(next, out, size);
    BIO_copy_next_retry(b);
    return n;
}

int ViewWrite(BIO* b, const char* in, int size) {
    BIO_clear_retry_flags(b);
    BIO* next = BIO_next(b);
    if (next == nullptr) return 0;
    int n = BIO_write(next, in, size);
    BIO_copy_next_retry(b);
    return n;
}

long ViewCtrl(BIO* b, int cmd, long num, void* ptr) {
    auto* view = static_cast<detail::RecordView*>(BIO_get_data(b));
    if (cmd == BIO_CTRL_RESET) view->left = 0;
    BIO* next = BIO_next(b);
    if (next == nullptr) return 0;
    long result = BIO_ctrl(next, cmd, num, ptr);
    if (cmd == BIO_CTRL_PENDING) result += static_cast<long>(view->left);
    return result;
}

int ViewCreate(BIO* b) {
    BIO_set_init(b, 1);
    return 1;
}

const BIO_METHOD* ViewMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_FILTER, "record view");
        if (m != nullptr) {
            BIO_meth_set_read(m, ViewRead);
            BIO_meth_set_write(m, ViewWrite);
            BIO_meth_set_ctrl(m, ViewCtrl);
            BIO_meth_set_create(m, ViewCreate);
        }
        return m;
    }();
    return method;
}

// The output BIO: a filter over a memory BIO that, while the sink has a
// destination, takes OpenSSL's writes straight into it.
int SinkWrite(BIO* b, const char* in, int size) {
    auto* sink = static_cast<detail::RecordSink*>(BIO_get_data(b));
    BIO_clear_retry_flags(b);
    if (sink->to != nullptr) {
        auto n = static_cast<std::size_t>(size);
        if (n > sink->room - sink->used) {
            // The record is lost either way; the caller is told its room was short.
            sink->overflow = true;
        } else {
            std::memcpy(sink->to + sink->used, in, n);
            sink->used += n;
        }
        return size;
    }
    BIO* next = BIO_next(b);
    if (next == nullptr) return 0;
    int n = BIO_write(next, in, size);
    BIO_copy_next_retry(b);
    return n;
}

int SinkRead(BIO* b, char* out, int size) {
    BIO_clear_retry_flags(b);
    BIO* next = BIO_next(b);
    if (next == nullptr) return 0;
    int n = BIO_read(next, out, size);
    BIO_copy_next_retry(b);
    return n;
}

long SinkCtrl(BIO* b, int cmd, long num, void* ptr) {
    BIO* next = BIO_next(b);
    if (next == nullptr) return 0;
    return BIO_ctrl(next, cmd, num, ptr);
}

const BIO_METHOD* SinkMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_FILTER, "record sink");
        if (m != nullptr) {
            BIO_meth_set_read(m, SinkRead);
            BIO_meth_set_write(m, SinkWrite);
            BIO_meth_set_ctrl(m, SinkCtrl);
            BIO_meth_set_create(m, ViewCreate);
        }
        return m;
    }();
    return method;
}

// A filter of `method` with `data` over a fresh memory BIO.
BIO* OverMemory(const BIO_METHOD* method, void* data) {
    if (method == nullptr) return nullptr;
    BIO* filter = BIO_new(method);
    BIO* buffer = BIO_new(BIO_s_mem());
    if (filter == nullptr || buffer == nullptr) {
        BIO_free(filter);
        BIO_free(buffer);
        return nullptr;
    }
    BIO_set_data(filter, data);
    return BIO_push(filter, buffer);
}

constexpr std::size_t kShortRecord = 4096;

// Records as short as a command or a reply: OpenSSL's two record buffers
// (16 KiB each) go back between them, so that an idle connection holds none. A
// connection carrying bulk data keeps them.
void IdleIfShort(Context& c, std::size_t bytes) {
    if (bytes < kShortRecord) SSL_free_buffers(c.ssl);
}

// Received plaintext is cleansed from OpenSSL's record buffer as it is read
// when records are short (replies); bulk data, which the caller holds anyway,
// is not cleansed record by record: the buffer is when it goes (with the
// next short record, or with the context).
void CleanseAsRead(Context& c, std::size_t record) {
    if (record < kShortRecord)
        SSL_set_options(c.ssl, SSL_OP_CLEANSE_PLAINTEXT);
    else
        SSL_clear_options(c.ssl, SSL_OP_CLEANSE_PLAINTEXT);
}

// The record straight into the caller's header buffer, after anything the
// context had already written for the peer (a warning alert).
SECURITY_STATUS EncryptInto(Context& c, SecBuffer* header, SecBuffer* data, SecBuffer* trailer) {
    auto* to = static_cast<std::uint8_t*>(header->pvBuffer);
    if (to == nullptr) return SEC_E_INVALID_TOKEN;
    std::size_t owed = BIO_ctrl_pending(c.out);
    if (owed > header->cbBuffer) return SEC_E_BUFFER_TOO_SMALL;
    if (owed > 0) BIO_read(c.out, to, static_cast<int>(owed));
    c.sink = {to, header->cbBuffer, owed, false};
    int size = static_cast<int>(data->cbBuffer);
    int written = size > 0 ? SSL_write(c.ssl, data->pvBuffer, size) : 0;
    detail::RecordSink done = c.sink;
    c.sink = {};
    if (written != size) {
        ERR_clear_error();
        return SEC_E_ENCRYPT_FAILURE;
    }
    if (done.overflow) return SEC_E_BUFFER_TOO_SMALL;
    header->cbBuffer = static_cast<ULONG>(done.used);
    data->cbBuffer = 0;
    if (trailer != nullptr) trailer->cbBuffer = 0;
    IdleIfShort(c, static_cast<std::size_t>(size));
    return SEC_E_OK;
}

}  // namespace

namespace detail {

BIO* NewInputBio(RecordView* view) {
    return OverMemory(ViewMethod(), view);
}

BIO* NewOutputBio(RecordSink* sink) {
    return OverMemory(SinkMethod(), sink);
}

void FreshMemory(BIO* filter) {
    BIO* old = BIO_next(filter);
    if (old == nullptr || BIO_ctrl_pending(old) != 0) return;
    BIO* fresh = BIO_new(BIO_s_mem());
    if (fresh == nullptr) return;
    BIO_pop(filter);
    BIO_free(old);
    BIO_push(filter, fresh);
}

SecPkgContext_StreamSizes ComputeStreamSizes(SSL* ssl) {
    const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl);
    ULONG header = kRecordHeader, trailer, block = 1;
    if (SSL_version(ssl) == TLS1_3_VERSION) {
        trailer = 16 + 1;  // tag and inner content type
    } else if (cipher != nullptr && SSL_CIPHER_is_aead(cipher)) {
        bool implicitNonce = SSL_CIPHER_get_cipher_nid(cipher) == NID_chacha20_poly1305;
        header += implicitNonce ? 0 : 8;
        trailer = 16;
    } else {
        header += 16;       // explicit IV
        trailer = 48 + 16;  // the widest MAC and a block of padding
        block = 16;
    }
    // Room for one short record owed to the peer ahead of the next one (the
    // answer to a key update request, a warning alert).
    trailer += header + trailer + 32;
    return {header, trailer, kMaxMessage, 4, block};
}

}  // namespace detail

SECURITY_STATUS EncryptMessage(PCtxtHandle phContext, ULONG, SecBufferDesc* pMessage, ULONG) {
    Context* c = detail::FindContext(phContext);
    if (c == nullptr || !c->established) return SEC_E_INVALID_HANDLE;
    if (c->shutdownSent || c->shutdownRequested) return SEC_E_CONTEXT_EXPIRED;
    SecBuffer* header = FindBuffer(pMessage, SECBUFFER_STREAM_HEADER);
    SecBuffer* data = FindBuffer(pMessage, SECBUFFER_DATA);
    SecBuffer* trailer = FindBuffer(pMessage, SECBUFFER_STREAM_TRAILER);
    bool readOnly = data != nullptr && (data->BufferType & SECBUFFER_READONLY) != 0;
    if (header == nullptr || data == nullptr || (trailer == nullptr && !readOnly))
        return SEC_E_INVALID_TOKEN;
    std::size_t size = data->cbBuffer;
    if (size > kMaxMessage) return SEC_E_BUFFER_TOO_SMALL;
    if (size > 0 && data->pvBuffer == nullptr) return SEC_E_INVALID_TOKEN;

    EmptyErrorQueue();
    if (readOnly) return EncryptInto(*c, header, data, trailer);
    if (size > 0 &&
        SSL_write(c->ssl, data->pvBuffer, static_cast<int>(size)) != static_cast<int>(size)) {
        ERR_clear_error();
        return SEC_E_ENCRYPT_FAILURE;
    }
    std::size_t total = BIO_ctrl_pending(c->out);
    if (total > std::size_t{header->cbBuffer} + size + trailer->cbBuffer) {
        (void)BIO_reset(c->out);
        return SEC_E_BUFFER_TOO_SMALL;
    }
    // The record's bytes go out in order across the three buffers.
    std::size_t inHeader = std::min<std::size_t>(header->cbBuffer, total);
    std::size_t inData = std::min(size, total - inHeader);
    Fill(*c, header, inHeader);
    Fill(*c, data, inData);
    Fill(*c, trailer, total - inHeader - inData);
    IdleIfShort(*c, size);
    return SEC_E_OK;
}

SECURITY_STATUS DecryptMessage(PCtxtHandle phContext, SecBufferDesc* pMessage, ULONG,
                               ULONG* pfQOP) {
    if (pfQOP != nullptr) *pfQOP = 0;
    Context* c = detail::FindContext(phContext);
    if (c == nullptr || !c->established) return SEC_E_INVALID_HANDLE;
    if (pMessage == nullptr || pMessage->pBuffers == nullptr || pMessage->cBuffers < 4)
        return SEC_E_INVALID_TOKEN;
    SecBuffer* input = FindBuffer(pMessage, SECBUFFER_DATA);
    if (input == nullptr || (input->cbBuffer > 0 && input->pvBuffer == nullptr))
        return SEC_E_INVALID_TOKEN;
    auto* bytes = static_cast<std::uint8_t*>(input->pvBuffer);
    std::size_t length = input->cbBuffer;
    SecBuffer* b = pMessage->pBuffers;
    // Room of the caller's for the plaintext, instead of in place.
    std::uint8_t* room = nullptr;
    if (input != &b[1] && TypeOf(b[1]) == SECBUFFER_EMPTY && b[1].pvBuffer != nullptr &&
        b[1].cbBuffer >= kMaxMessage)
        room = static_cast<std::uint8_t*>(b[1].pvBuffer);

    std::size_t record = detail::RecordLength(bytes, length);
    if (record == SIZE_MAX) return SEC_E_ILLEGAL_MESSAGE;
    if (record == 0 || record > length) {
        SecBuffer* missing = (input == &b[1]) ? &b[2] : &b[1];
        missing->BufferType = SECBUFFER_MISSING;
        missing->cbBuffer = record == 0 ? 0 : static_cast<ULONG>(record - length);
        return SEC_E_INCOMPLETE_MESSAGE;
    }

    // Exactly one record goes in, so the rest stays the caller's.
    EmptyErrorQueue();
    CleanseAsRead(*c, record);
    if (BIO_ctrl_pending(c->in) == 0)
        c->view = {bytes, record};
    else
        BIO_write(c->in, bytes, static_cast<int>(record));  // after what is already there
    std::uint8_t* body = bytes + detail::kRecordHeader;
    std::uint8_t* plaintext = room != nullptr ? room : body;
    int n =
        SSL_read(c->ssl, plaintext,
                 static_cast<int>(room != nullptr ? kMaxMessage : record - detail::kRecordHeader));
    c->view = {};
    std::size_t plain = 0;
    if (n > 0) {
        plain = static_cast<std::size_t>(n);
    } else {
        int error = SSL_get_error(c->ssl, n);
        ERR_clear_error();
        (void)BIO_reset(c->in);
        if (error == SSL_ERROR_ZERO_RETURN) return SEC_I_CONTEXT_EXPIRED;
        if (error != SSL_ERROR_WANT_READ) return SEC_E_DECRYPT_FAILURE;
        // A record without application data: a session ticket, a key update.
    }
    std::size_t after = length - record;
    b[0] = {static_cast<ULONG>(detail::kRecordHeader), SECBUFFER_STREAM_HEADER, bytes};
    std::size_t inPlace = room != nullptr ? 0 : plain;
    b[1] = {static_cast<ULONG>(plain), SECBUFFER_DATA, plaintext};
    b[2] = {static_cast<ULONG>(record - detail::kRecordHeader - inPlace), SECBUFFER_STREAM_TRAILER,
            body + inPlace};
    if (after > 0)
        b[3] = {static_cast<ULONG>(after), SECBUFFER_EXTRA, bytes + record};
    else
        b[3] = {0, SECBUFFER_EMPTY, nullptr};
    IdleIfShort(*c, record);
    return SEC_E_OK;
}

}  // namespace platform::security
