/*
 * qnfcli32.hpp - C++17 interface over the flat C interface of qnfcli32.
 *
 *   qnf::library lib;                        // FtpInitialize ... FtpUninitialize
 *   qnf::client ftp("ftp.example.org", "user", "secret", {qnf::security::explicit_tls});
 *   for (const qnf::file_info& f : ftp.list("/pub")) std::cout << f.name << '\n';
 *   ftp.get("/pub/file.tar.gz", "file.tar.gz",
 *           [](std::uint64_t done, std::uint64_t total) { ... });
 *
 * Header-only; link with -lqnfcli32. Every failure throws qnf::error with the
 * library's error code, its text and, when the failure was the server's
 * answer, that reply. A client is move-only, belongs to the thread that made
 * it (as its handle does) and disconnects in its destructor. Text is UTF-8 and
 * goes through the A forms; sizes and offsets are 64-bit.
 */
#ifndef QNFCLI32_HPP
#define QNFCLI32_HPP

#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qnfcli32.h"

namespace qnf {

namespace detail {

inline std::string error_text(DWORD code) {
    char text[512];
    int length = FtpGetErrorStringA(code, text, static_cast<int>(sizeof text));
    return length > 0 ? std::string(text, static_cast<std::size_t>(length))
                      : "error " + std::to_string(code);
}

inline std::string message(DWORD code, int reply_code, const std::string& reply) {
    std::string text = error_text(code) + " (" + std::to_string(code) + ")";
    if (reply_code > 0) text += ": server replied " + std::to_string(reply_code) + " " + reply;
    return text;
}

// The codes that stand for a reply of the server: only these carry it, so that no
// error shows a reply left over from an earlier command.
inline bool is_reply_error(DWORD code) {
    switch (code) {
        case ERROR_FTP_NOTREADY:
        case ERROR_FTP_NOTAVAIL:
        case ERROR_FTP_OPENFAIL:
        case ERROR_FTP_FILEBUSY:
        case ERROR_FTP_NOSPACE:
        case ERROR_FTP_COMMAND:
        case ERROR_FTP_ARGUMENT:
        case ERROR_FTP_CMDIMP:
        case ERROR_FTP_CMDSEQ:
        case ERROR_FTP_NOLOGIN:
        case ERROR_FTP_NOACCOUNT:
        case ERROR_FTP_ACCESS:
        case ERROR_FTP_FILEALLOC:
        case ERROR_FTP_FILENAME:
        case ERROR_FTP_UNEXPECTED:
        case ERROR_FTP_LOGIN:
        case ERROR_FTP_PROXYLOGIN:
        case ERROR_FTP_RESTART:
        case ERROR_FTP_DIRECTORY_EXISTS:
        case ERROR_FTP_BAD_PROT_LEVEL:
        case ERROR_FTP_CACHED_TLS_REQUIRED:
            return true;
        default:
            return false;
    }
}

// A NUL inside a name would cut it short without notice.
inline std::string c_text(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("qnf: text with a NUL character");
    }
    return std::string(text);
}

}  // namespace detail

// A failed call: the library's error code (ERROR_FTP_*), its text, and the
// server's reply to the command that failed (0 and empty when the failure was
// not a reply).
class error : public std::runtime_error {
  public:
    explicit error(DWORD code, int reply_code = 0, std::string reply = {})
        : std::runtime_error(detail::message(code, reply_code, reply)),
          code_(code),
          text_(detail::error_text(code)),
          reply_code_(reply_code),
          reply_(std::move(reply)) {}
    // A failure the wrapper explains itself (a busy client, a name that does not resolve).
    error(DWORD code, const std::string& what, int reply_code, std::string reply)
        : std::runtime_error(what),
          code_(code),
          text_(detail::error_text(code)),
          reply_code_(reply_code),
          reply_(std::move(reply)) {}

    DWORD code() const noexcept { return code_; }
    const std::string& text() const noexcept { return text_; }
    int reply_code() const noexcept { return reply_code_; }
    const std::string& reply() const noexcept { return reply_; }

  private:
    DWORD code_;
    std::string text_;
    int reply_code_;
    std::string reply_;
};

// Starts the library for the scope of the object; scopes may nest.
class library {
  public:
    library() {
        if (!FtpInitializeA(nullptr, nullptr)) throw error(FtpGetLastError());
    }
    ~library() { FtpUninitialize(); }
    library(const library&) = delete;
    library& operator=(const library&) = delete;
};

enum class security { plain, explicit_tls, implicit_tls };

struct connect_options {
    security tls = security::plain;
    unsigned port = 0;      // 0: 21, or 990 for implicit TLS
    unsigned timeout = 60;  // seconds, for every network wait
    bool verify = true;     // false: go on when the server certificate fails verification
    // PEM file of trusted CA certificates. The library reads the trust store from
    // $SSL_CERT_FILE at every handshake, data connections included: this sets it for the
    // process.
    std::filesystem::path ca_file{};
    bool passive = true;
    bool binary = true;                       // image type after login
    bool mlsd = true;                         // MLSD and MLST where the server has them
    bool utf8 = true;                         // UTF-8 names where the server has them
    unsigned buffer_size = 1u << 20;          // transfer blocks; 0: the library's 4 KiB
    DWORD auth = FTP_OPTION_SECURE_AUTH_TLS;  // explicit TLS: the AUTH argument's option bit
    // A network proxy for every connection: FTP_NETPROXY_SOCKS5 or FTP_NETPROXY_HTTP
    // (passive mode only); FTP_NETPROXY_NONE connects directly.
    DWORD proxy_type = FTP_NETPROXY_NONE;
    DWORD proxy_flags = 0;  // FTP_NETPROXY_REMOTE_NAMES: the proxy resolves the server's name
    std::string proxy_host{};
    unsigned proxy_port = 0;  // 0: 1080 for SOCKS5, 8080 for HTTP
    std::string proxy_user{};
    std::string proxy_password{};
    bool clear_control = false;  // with TLS: CCC after the login, data stays protected
    unsigned active_low = 0, active_high = 0;  // active mode's port range; 0, 0: any
    std::string active_address{};              // announced by PORT / EPRT; empty: the default
    unsigned keepalive = 0;                    // NOOP after this many idle seconds of a transfer
};

// One file of a listing or of a status query.
struct file_info {
    std::string name;
    std::uint64_t size = 0;
    bool is_dir = false;                     // false for a symbolic link, whatever it points to
    bool is_link = false;                    // a symbolic link
    std::optional<std::string> link_target;  // as LIST shows it, when it does
    SYSTEMTIME
    modified{};  // as the server lists it (UTC with seconds from MLSD); wYear 0 when unknown
    std::string owner;
    std::string group;
    unsigned permissions = 0;  // a stat-style mode: 0644
    DWORD links = 0;           // link count; 0 when the listing gives none

    static file_info from(const FTPFILESTATUSEX& status) {
        file_info info;
        info.name = status.szFileName;
        info.size = status.qwFileSize;
        info.is_link = (status.dwFilePerms & FILE_SYMBOLIC_LINK) != 0;
        info.is_dir = status.bIsDirectory != 0 && !info.is_link;
        info.modified = status.stFileDate;
        info.owner = status.szFileOwner;
        info.group = status.szFileGroup;
        DWORD p = status.dwFilePerms;  // an octal digit a nibble
        info.permissions = ((p >> 8) & 7u) << 6 | ((p >> 4) & 7u) << 3 | (p & 7u);
        info.links = status.dwFileLinks;
        return info;
    }
};

// How the control connection is protected, by name ("TLS 1.3", "AES", ...); empty names
// for a plain connection.
struct security_info {
    std::string protocol;
    std::string cipher;
    unsigned cipher_strength = 0;  // bits
    std::string hash;
    std::string key_exchange;
    std::string certificate;  // "valid", "untrusted", "name mismatch", "expired", ...
    std::string issuer;
    std::string subject;
};

// A transfer starting at an offset (REST), or appending.
struct transfer_options {
    std::uint64_t offset = 0;  // get: the local file is written from there on; put: read
    bool resume = false;       // get: the offset is the local file's size
    bool append = false;       // get: append to the local file; put: APPE
};

// A digest algorithm (FTP_HASH_*): for hash(), verification and mirrors.
enum class hash_algorithm : DWORD {
    none = FTP_HASH_NONE,
    crc32 = FTP_HASH_CRC32,  // hash() only: it cannot verify
    md5 = FTP_HASH_MD5,
    sha1 = FTP_HASH_SHA1,
    sha256 = FTP_HASH_SHA256,
    sha512 = FTP_HASH_SHA512,
    automatic = FTP_HASH_AUTO  // verification: the first of SHA-256, SHA-512, SHA-1, MD5 offered
};

// The outcome of the last whole-file transfer with verification on.
enum class verification : int {
    none = FTP_VERIFY_NONE,                // off, or a restart or append
    matched = FTP_VERIFY_MATCHED,          // the server's digest equals the local one
    unavailable = FTP_VERIFY_UNAVAILABLE,  // not verified: the server gave no digest
    mismatch = FTP_VERIFY_MISMATCH         // the digests differ (the transfer threw)
};

// One action of a mirror, as it is taken (or, in a dry run, would be).
struct mirror_action {
    enum kind : DWORD {
        copy = FTP_MIRROR_ACTION_COPY,
        mkdir = FTP_MIRROR_ACTION_MKDIR,
        remove = FTP_MIRROR_ACTION_DELETE,
        rmdir = FTP_MIRROR_ACTION_RMDIR,
        skip = FTP_MIRROR_ACTION_SKIP,
        excluded = FTP_MIRROR_ACTION_EXCLUDED,
        link = FTP_MIRROR_ACTION_LINK,
        unsafe = FTP_MIRROR_ACTION_UNSAFE
    };
    kind action;
    std::string path;  // relative to the roots, "/" between the parts
    std::uint64_t size = 0;
    qnf::verification verified = verification::none;  // a copy with verify on
};

// Returns false to stop the mirror there (it then throws with ERROR_FTP_CANCELED).
using mirror_callback = std::function<bool(const mirror_action&)>;

struct mirror_options {
    bool upload = false;        // the local directory is the source
    bool delete_extra = false;  // delete what the source lacks
    unsigned max_delete = 0;    // with delete_extra: 0 = no limit; more: none deleted, throws
    bool dry_run = false;       // report every action, change nothing
    bool checksum = false;      // compare digests, not size and time
    bool verify = false;        // verify every file copied
    hash_algorithm algorithm = hash_algorithm::automatic;  // for checksum and verify
    int time_zone_offset = 0;            // minutes east of UTC of the server's LIST times
    std::vector<std::string> include{};  // glob patterns; empty: every name
    std::vector<std::string> exclude{};
    mirror_callback on_action{};
};

// What a mirror did; filled also when it throws (see client::mirror).
struct mirror_result {
    unsigned copied = 0;
    unsigned deleted = 0;
    unsigned skipped = 0;
    unsigned not_verified = 0;  // with verify: copied without a server digest
    std::uint64_t bytes = 0;
};

// Called during get and put (at most once a second, and at the end) with the
// bytes copied and the bytes expected (0 when unknown). An exception thrown
// from it cancels the transfer and leaves the call that made it.
using progress_callback = std::function<void(std::uint64_t copied, std::uint64_t total)>;

enum class open_mode : UINT {
    read = FTP_FILE_READ,
    write = FTP_FILE_WRITE,
    append = FTP_FILE_APPEND
};

namespace detail {

inline std::pair<int, std::string> last_reply(HCLIENT handle) {
    char text[2048];
    int code = FtpGetResultCode(handle);
    int length = FtpGetResultStringA(handle, text, static_cast<int>(sizeof text));
    std::string reply(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    while (!reply.empty() && (reply.back() == ' ' || reply.back() == '\r' || reply.back() == '\n'))
        reply.pop_back();
    return {code, reply};
}

[[noreturn]] inline void fail(HCLIENT handle) {
    DWORD code = FtpGetLastError();
    if (handle != INVALID_CLIENT && is_reply_error(code)) {
        auto [reply_code, reply] = last_reply(handle);
        if (reply_code > 0) throw error(code, reply_code, std::move(reply));
    }
    throw error(code);
}

// What a client and its open stream share: the stream marks the client busy.
struct session {
    HCLIENT handle = INVALID_CLIENT;
    bool stream_open = false;
    std::string stream_name;
};

inline int check(HCLIENT handle, int result, int failure = FTP_ERROR) {
    if (result == failure) fail(handle);
    return result;
}

}  // namespace detail

// A remote file opened for reading or writing; closed (with the server's
// final reply checked) by close(), or quietly by the destructor. A read
// stream closed before its end aborts the transfer without an error. While it
// is open, the client that opened it refuses other commands.
class remote_file {
  public:
    remote_file(remote_file&& other) noexcept
        : session_(std::move(other.session_)), reading_(other.reading_), ended_(other.ended_) {}
    remote_file& operator=(remote_file&& other) noexcept {
        if (this != &other) {
            abandon();
            session_ = std::move(other.session_);
            reading_ = other.reading_;
            ended_ = other.ended_;
        }
        return *this;
    }
    remote_file(const remote_file&) = delete;
    remote_file& operator=(const remote_file&) = delete;
    ~remote_file() { abandon(); }

    // Up to size bytes; 0 at the end of the file.
    std::size_t read(void* data, std::size_t size) {
        HCLIENT handle = live();
        if (ended_ || size == 0) return 0;
        for (;;) {
            int count = FtpRead(handle, data, clamp(size));
            if (count == FTP_ERROR) {
                if (FtpGetLastError() == ERROR_FTP_EOF) {
                    ended_ = true;
                    return 0;
                }
                detail::fail(handle);
            }
            if (count == 0 && !FtpEndOfFile(handle)) continue;
            if (count == 0) ended_ = true;
            return static_cast<std::size_t>(count);
        }
    }

    // The rest of the file.
    std::string read_all() {
        std::string data;
        std::vector<char> block(1u << 20);
        for (std::size_t n; (n = read(block.data(), block.size())) > 0;)
            data.append(block.data(), n);
        return data;
    }

    void write(const void* data, std::size_t size) {
        HCLIENT handle = live();
        const char* bytes = static_cast<const char*>(data);
        while (size > 0) {
            int count = detail::check(handle, FtpWrite(handle, bytes, clamp(size)));
            bytes += count;
            size -= static_cast<std::size_t>(count);
        }
    }
    void write(std::string_view data) { write(data.data(), data.size()); }

    void close() {
        if (!session_) return;
        std::shared_ptr<detail::session> session = std::exchange(session_, nullptr);
        session->stream_open = false;
        if (session->handle == INVALID_CLIENT) return;
        if (FtpCloseFile(session->handle) == FTP_ERROR) {
            // Closing a read stream early is how a caller aborts it.
            if (reading_ && !ended_ && FtpGetLastError() == ERROR_FTP_CANCELED) return;
            detail::fail(session->handle);
        }
    }
    bool is_open() const noexcept { return session_ != nullptr; }

  private:
    friend class client;
    remote_file(std::shared_ptr<detail::session> session, bool reading)
        : session_(std::move(session)), reading_(reading) {
        session_->stream_open = true;
    }
    static int clamp(std::size_t size) {
        return size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    }
    HCLIENT live() const {
        if (!session_) throw std::logic_error("qnf::remote_file: the stream is closed");
        if (session_->handle == INVALID_CLIENT) throw error(ERROR_FTP_HANDLE);
        return session_->handle;
    }
    void abandon() noexcept {
        if (!session_) return;
        std::shared_ptr<detail::session> session = std::exchange(session_, nullptr);
        session->stream_open = false;
        if (session->handle != INVALID_CLIENT) FtpCloseFile(session->handle);
    }

    std::shared_ptr<detail::session> session_;
    bool reading_ = true;
    bool ended_ = false;
};

// A directory listing, read whole when it is made: the client is free for
// other commands while it is walked.
using listing = std::vector<file_info>;

// A connection to an FTP server.
class client {
  public:
    // Connects, and logs in as user.
    client(std::string_view host, std::string_view user, std::string_view password,
           const connect_options& options = {})
        : client(host, options) {
        try {
            login(user, password);
            if (options.binary) check(FtpSetFileType(handle(), FILE_TYPE_IMAGE));
        } catch (...) {
            disconnect();
            throw;
        }
    }

    // Connects without logging in.
    explicit client(std::string_view host, const connect_options& options = {})
        : session_(std::make_shared<detail::session>()) {
        DWORD flags = 0;
        if (options.tls == security::explicit_tls) {
            flags = FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | options.auth;
        } else if (options.tls == security::implicit_tls) {
            flags = FTP_OPTION_SECURE;
        }
        if (options.tls != security::plain && !options.verify)
            flags |= FTP_OPTION_SECURE_UNVERIFIED;
        if (options.mlsd) flags |= FTP_OPTION_USE_MLSD;
        if (options.utf8) flags |= FTP_OPTION_UTF8;
        if (options.tls != security::plain && !options.ca_file.empty())
            ::setenv("SSL_CERT_FILE", options.ca_file.c_str(), 1);
        if (options.clear_control) flags |= FTP_OPTION_CLEAR_CONTROL;
        std::string name = detail::c_text(host);
        HCLIENT handle;
        if (options.proxy_type == FTP_NETPROXY_NONE) {
            handle = FtpConnectExA(name.c_str(), options.port, options.timeout, flags);
        } else {
            FTPNETPROXY proxy{};
            proxy.dwSize = sizeof proxy;
            proxy.dwProxyType = options.proxy_type;
            proxy.dwFlags = options.proxy_flags;
            proxy.nProxyPort = options.proxy_port;
            proxy.lpszProxyHost = options.proxy_host.c_str();
            proxy.lpszProxyUser = options.proxy_user.c_str();
            proxy.lpszProxyPassword = options.proxy_password.c_str();
            handle = FtpConnectThroughA(name.c_str(), options.port, options.timeout, flags, &proxy);
        }
        if (handle == INVALID_CLIENT) {
            DWORD code = FtpGetLastError();
            if (code == ERROR_FTP_HOSTNAME)
                throw error(code, "the host name '" + name + "' does not resolve", 0, {});
            if (options.tls == security::explicit_tls && detail::is_reply_error(code))
                throw error(code,
                            name + " does not offer TLS: AUTH was refused (" +
                                detail::error_text(code) + ")",
                            0, {});
            throw error(code);
        }
        session_->handle = handle;
        FtpSetPassiveMode(handle, options.passive ? 1 : 0);
        bool set = options.buffer_size == 0 ||
                   FtpSetBufferSize(handle, static_cast<INT>(options.buffer_size)) != FTP_ERROR;
        if (set && options.active_low != 0)
            set = FtpSetActivePortRange(handle, options.active_low, options.active_high) == 0;
        if (set && !options.active_address.empty())
            set = FtpSetActiveAddressA(handle, options.active_address.c_str()) == 0;
        if (set && options.keepalive != 0)
            set = FtpSetKeepAliveInterval(handle, options.keepalive) == 0;
        if (!set) {
            DWORD code = FtpGetLastError();
            disconnect();
            throw error(code);
        }
    }

    client(client&& other) noexcept : session_(std::move(other.session_)) {}
    client& operator=(client&& other) noexcept {
        if (this != &other) {
            disconnect();
            session_ = std::move(other.session_);
        }
        return *this;
    }
    client(const client&) = delete;
    client& operator=(const client&) = delete;
    ~client() { disconnect(); }

    // Sends QUIT and releases the client; does nothing the second time. A stream still
    // open is abandoned.
    void disconnect() noexcept {
        if (session_ && session_->handle != INVALID_CLIENT)
            FtpDisconnect(std::exchange(session_->handle, INVALID_CLIENT));
    }
    bool connected() const noexcept { return session_ && session_->handle != INVALID_CLIENT; }
    HCLIENT handle() const noexcept { return session_ ? session_->handle : INVALID_CLIENT; }

    int login(std::string_view user, std::string_view password, std::string_view account = {}) {
        HCLIENT h = ready();
        return check(FtpLoginA(h, detail::c_text(user).c_str(), detail::c_text(password).c_str(),
                               account.empty() ? nullptr : detail::c_text(account).c_str()));
    }

    // Sends one command and returns the reply code of a positive reply.
    int command(std::string_view command, std::string_view argument = {}) {
        HCLIENT h = ready();
        std::string arg = detail::c_text(argument);
        return check(FtpCommandA(h, detail::c_text(command).c_str(),
                                 argument.empty() ? nullptr : arg.c_str()));
    }
    std::pair<int, std::string> last_reply() const { return detail::last_reply(handle()); }

    std::string pwd() {
        HCLIENT h = ready();
        char path[1024];
        check(FtpGetDirectoryA(h, path, static_cast<int>(sizeof path)));
        return path;
    }
    void cd(std::string_view path) {
        HCLIENT h = ready();
        check(FtpChangeDirectoryA(h, detail::c_text(path).c_str()));
    }
    void cdup() { check(FtpChangeDirectoryUp(ready())); }
    void mkdir(std::string_view path) {
        HCLIENT h = ready();
        check(FtpCreateDirectoryA(h, detail::c_text(path).c_str()));
    }
    void rmdir(std::string_view path) {
        HCLIENT h = ready();
        check(FtpRemoveDirectoryA(h, detail::c_text(path).c_str()));
    }
    void remove(std::string_view path) {
        HCLIENT h = ready();
        check(FtpRemoveFileA(h, detail::c_text(path).c_str()));
    }
    void rename(std::string_view from, std::string_view to) {
        HCLIENT h = ready();
        check(FtpRenameFileA(h, detail::c_text(from).c_str(), detail::c_text(to).c_str()));
    }
    std::uint64_t size(std::string_view path) {
        HCLIENT h = ready();
        std::uint64_t bytes = 0;
        check(FtpGetFileLengthExA(h, detail::c_text(path).c_str(), &bytes));
        return bytes;
    }
    // One file's status (MLST or STAT); a missing file fails with ERROR_FTP_ACCESS.
    file_info stat(std::string_view path) {
        HCLIENT h = ready();
        FTPFILESTATUSEX status{};
        std::string name = detail::c_text(path);
        if (!FtpGetFileStatusExA(h, name.c_str(), &status)) {
            if (FtpGetLastError() == ERROR_FTP_PARSELIST) {
                // The status reply listed nothing for the name.
                auto [code, text] = last_reply();
                throw error(ERROR_FTP_ACCESS, "no such remote file: " + name, code, text);
            }
            detail::fail(h);
        }
        return file_info::from(status);
    }
    bool exists(std::string_view path) {
        try {
            stat(path);
            return true;
        } catch (const error& e) {
            if (e.code() == ERROR_FTP_ACCESS) return false;
            throw;
        }
    }

    security_info security() {
        HCLIENT h = ready();
        SECURITYINFO info{};
        info.dwSize = sizeof info;
        check(FtpGetSecurityInformationA(h, &info), 0);
        security_info out;
        out.protocol = name_of(info.dwProtocol, {{SECURITY_PROTOCOL_TLS1, "TLS 1.0"},
                                                 {SECURITY_PROTOCOL_TLS11, "TLS 1.1"},
                                                 {SECURITY_PROTOCOL_TLS12, "TLS 1.2"},
                                                 {SECURITY_PROTOCOL_TLS13, "TLS 1.3"}});
        out.cipher = name_of(info.dwCipher, {{SECURITY_CIPHER_AES, "AES"},
                                             {SECURITY_CIPHER_CHACHA20, "ChaCha20-Poly1305"},
                                             {SECURITY_CIPHER_DES3, "3DES"},
                                             {SECURITY_CIPHER_RC4, "RC4"}});
        out.cipher_strength = info.dwCipherStrength;
        out.hash = name_of(info.dwHash, {{SECURITY_HASH_MD5, "MD5"},
                                         {SECURITY_HASH_SHA, "SHA-1"},
                                         {SECURITY_HASH_SHA256, "SHA-256"},
                                         {SECURITY_HASH_SHA384, "SHA-384"}});
        out.key_exchange = name_of(info.dwKeyExchange, {{SECURITY_KEYEX_RSA, "RSA"},
                                                        {SECURITY_KEYEX_DH, "DHE"},
                                                        {SECURITY_KEYEX_ECDH, "ECDHE"}});
        out.certificate =
            name_of(info.dwCertStatus, {{SECURITY_CERTIFICATE_VALID, "valid"},
                                        {SECURITY_CERTIFICATE_NOMATCH, "name mismatch"},
                                        {SECURITY_CERTIFICATE_EXPIRED, "expired"},
                                        {SECURITY_CERTIFICATE_REVOKED, "revoked"},
                                        {SECURITY_CERTIFICATE_UNTRUSTED, "untrusted"},
                                        {SECURITY_CERTIFICATE_INVALID, "invalid"}});
        if (info.lpszCertIssuer != nullptr) out.issuer = info.lpszCertIssuer;
        if (info.lpszCertSubject != nullptr) out.subject = info.lpszCertSubject;
        return out;
    }

    // The directory's listing (the current directory for an empty path): MLSD where the
    // server has it, else LIST; link targets from a second LIST when links are listed.
    listing list(std::string_view path = {}) {
        HCLIENT h = ready();
        std::string dir = detail::c_text(path);
        const char* directory = path.empty() ? nullptr : dir.c_str();
        listing files;
        open_listing(h, directory);
        FTPFILESTATUSEX status{};
        BOOL found = FtpGetFirstFileExA(h, &status);
        while (found) {
            files.push_back(file_info::from(status));
            found = FtpGetNextFileExA(h, &status);
        }
        DWORD code = FtpGetLastError();
        if (code != ERROR_FTP_ENDOFLIST && code != ERROR_FTP_NOFILELIST) {
            FtpCloseDirectory(h);
            detail::fail(h);
        }
        check(FtpCloseDirectory(h));
        bool links = false;
        for (const file_info& f : files) links = links || f.is_link;
        if (links) add_link_targets(h, directory, files);
        return files;
    }

    void get(std::string_view remote, const std::filesystem::path& local,
             const progress_callback& progress = {}, bool append = false) {
        transfer_options how;
        how.append = append;
        get(remote, local, how, progress);
    }
    void get(std::string_view remote, const std::filesystem::path& local,
             const transfer_options& how, const progress_callback& progress = {}) {
        std::uint64_t offset = how.offset;
        if (how.resume) {
            std::error_code ignored;
            auto existing = std::filesystem::file_size(local, ignored);
            offset = ignored ? 0 : existing;
        }
        transfer(FtpGetFileA, local.string(), detail::c_text(remote), progress, how.append, offset);
    }
    void put(const std::filesystem::path& local, std::string_view remote,
             const progress_callback& progress = {}, bool append = false) {
        transfer_options how;
        how.append = append;
        put(local, remote, how, progress);
    }
    void put(const std::filesystem::path& local, std::string_view remote,
             const transfer_options& how, const progress_callback& progress = {}) {
        transfer(FtpPutFileA, local.string(), detail::c_text(remote), progress, how.append,
                 how.offset);
    }

    // One stream at a time per client; other calls fail at once until it is closed.
    remote_file open(std::string_view path, open_mode mode = open_mode::read,
                     std::uint64_t offset = 0) {
        HCLIENT h = ready();
        std::string name = detail::c_text(path);
        if (offset != 0) check(FtpRestartEx(h, offset));
        int rc = check(FtpOpenFileA(h, name.c_str(), static_cast<UINT>(mode)));
        if (rc != 125 && rc != 150) {
            auto [code, text] = last_reply();
            throw error(ERROR_FTP_OPENFAIL, code, text);
        }
        session_->stream_name = name;
        return remote_file(session_, mode == open_mode::read);
    }

    // The server's digest of a file, or of bytes [start, end) of it (end 0: to its end),
    // in lower-case hex.
    std::string hash(std::string_view path, hash_algorithm algorithm = hash_algorithm::sha256,
                     std::uint64_t start = 0, std::uint64_t end = 0) {
        HCLIENT h = ready();
        char hex[160] = {};
        check(FtpGetFileHashA(h, detail::c_text(path).c_str(), static_cast<DWORD>(algorithm), start,
                              end, hex, static_cast<INT>(sizeof hex)));
        return hex;
    }

    // Whole-file gets and puts (parallel ones and mirrors too) compare the server's digest
    // with the bytes' own from now on; hash_algorithm::none turns it off. A mismatch
    // throws ERROR_FTP_DIGEST_MISMATCH; verified() tells the last outcome.
    void verify(hash_algorithm algorithm) {
        check(FtpSetTransferVerification(ready(), static_cast<DWORD>(algorithm)));
    }
    qnf::verification verified() const {
        return static_cast<qnf::verification>(check(FtpGetTransferVerification(handle())));
    }

    // The remote file's modification time (UTC).
    void set_mtime(std::string_view path, const SYSTEMTIME& utc) {
        check(FtpSetFileTimeA(ready(), detail::c_text(path).c_str(), &utc));
    }
    void set_mtime(std::string_view path, std::chrono::system_clock::time_point utc) {
        // The civil date of a day count since 1970 (proleptic Gregorian).
        long long seconds =
            std::chrono::duration_cast<std::chrono::seconds>(utc.time_since_epoch()).count();
        long long days = seconds / 86400, rest = seconds % 86400;
        if (rest < 0) rest += 86400, --days;
        days += 719468;
        long long era = (days >= 0 ? days : days - 146096) / 146097;
        long long doe = days - era * 146097;
        long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        long long mp = (5 * doy + 2) / 153;
        long long month = mp < 10 ? mp + 3 : mp - 9;
        SYSTEMTIME time{};
        time.wYear = static_cast<WORD>(yoe + era * 400 + (month <= 2 ? 1 : 0));
        time.wMonth = static_cast<WORD>(month);
        time.wDay = static_cast<WORD>(doy - (153 * mp + 2) / 5 + 1);
        time.wHour = static_cast<WORD>(rest / 3600);
        time.wMinute = static_cast<WORD>(rest / 60 % 60);
        time.wSecond = static_cast<WORD>(rest % 60);
        set_mtime(path, time);
    }

    // Connections a transfer may use (FtpSetTransferConnections): get_parallel's ranges,
    // and the files of get_files, put_files and a mirror, over extra sessions of this client.
    void transfer_connections(unsigned count) { check(FtpSetTransferConnections(ready(), count)); }
    unsigned transfer_connections() const {
        return static_cast<unsigned>(check(FtpGetTransferConnections(handle())));
    }
    // One file in ranges over the transfer connections; resume finishes what a failed
    // call left (LOCAL.qnfpart).
    void get_parallel(std::string_view remote, const std::filesystem::path& local,
                      bool resume = false, const progress_callback& progress = {}) {
        transfer(
            [resume](HCLIENT h, const char* l, const char* r, BOOL) {
                return FtpGetFileParallelA(h, l, r, resume ? FTP_PARALLEL_RESUME : 0);
            },
            local.string(), detail::c_text(remote), progress, false, 0);
    }

    // A list of named files in one call (FtpGetNamedFiles, FtpPutNamedFiles), handed out
    // to the transfer connections as each comes free; one connection copies them in turn.
    // The first failure throws once the files under way have finished; no file starts
    // after it. get_files takes (remote, local) pairs, put_files (local, remote) pairs.
    void get_files(const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
        std::vector<std::string> locals, remotes;
        for (const auto& [remote, local] : files) {
            remotes.push_back(detail::c_text(remote));
            locals.push_back(detail::c_text(local.string()));
        }
        named_files(FtpGetNamedFilesA, locals, remotes);
    }
    void put_files(const std::vector<std::pair<std::filesystem::path, std::string>>& files) {
        std::vector<std::string> locals, remotes;
        for (const auto& [local, remote] : files) {
            locals.push_back(detail::c_text(local.string()));
            remotes.push_back(detail::c_text(remote));
        }
        named_files(FtpPutNamedFilesA, locals, remotes);
    }

    // One file in ranges over the transfer connections where the server writes a STOR
    // after REST in place (else one stream); the result's length and digests are checked.
    void put_parallel(const std::filesystem::path& local, std::string_view remote,
                      const progress_callback& progress = {}) {
        transfer([](HCLIENT h, const char* l, const char* r,
                    BOOL) { return FtpPutFileParallelA(h, l, r, 0); },
                 local.string(), detail::c_text(remote), progress, false, 0);
    }

    // Makes the destination hold what the source holds (FtpMirrorDirectory): the remote
    // directory is the source unless options.upload. Throws on failure; `result` (when
    // given) has the counts then as well.
    mirror_result mirror(const std::filesystem::path& local, std::string_view remote,
                         const mirror_options& how = {}, mirror_result* result = nullptr) {
        HCLIENT h = ready();
        auto lines = [](const std::vector<std::string>& patterns) {
            std::string joined;
            for (const std::string& p : patterns) joined += detail::c_text(p) + "\n";
            return joined;
        };
        std::string include = lines(how.include), exclude = lines(how.exclude);
        std::string local_name = detail::c_text(local.string()),
                    remote_name = detail::c_text(remote);
        mirror_state state{&how.on_action, nullptr};
        FTPMIRROROPTIONS options{};
        options.dwSize = sizeof options;
        options.dwFlags =
            (how.upload ? FTP_MIRROR_UPLOAD : 0) | (how.delete_extra ? FTP_MIRROR_DELETE : 0) |
            (how.dry_run ? FTP_MIRROR_DRY_RUN : 0) | (how.checksum ? FTP_MIRROR_CHECKSUM : 0) |
            (how.verify ? FTP_MIRROR_VERIFY : 0);
        options.dwMaxDelete = how.max_delete;
        options.lTimeZoneOffset = how.time_zone_offset;
        options.dwHashAlgorithm = static_cast<DWORD>(how.algorithm);
        options.lpszInclude = include.empty() ? nullptr : include.c_str();
        options.lpszExclude = exclude.empty() ? nullptr : exclude.c_str();
        if (how.on_action) {
            options.lpfnAction = &client::on_mirror_action;
            options.dwParam = reinterpret_cast<DWORD_PTR>(&state);
        }
        int rc = FtpMirrorDirectoryA(h, local_name.c_str(), remote_name.c_str(), &options);
        mirror_result done;
        done.copied = options.dwFilesCopied;
        done.deleted = options.dwFilesDeleted;
        done.skipped = options.dwFilesSkipped;
        done.not_verified = options.dwFilesNotVerified;
        done.bytes = options.qwBytesCopied;
        if (result != nullptr) *result = done;
        if (state.raised) std::rethrow_exception(state.raised);
        check(rc);
        return done;
    }

  private:
    void named_files(INT (*call)(HCLIENT, UINT, const LPCSTR*, const LPCSTR*, DWORD),
                     const std::vector<std::string>& locals,
                     const std::vector<std::string>& remotes) {
        HCLIENT h = ready();
        if (locals.empty()) return;
        std::vector<LPCSTR> l, r;
        for (const std::string& name : locals) l.push_back(name.c_str());
        for (const std::string& name : remotes) r.push_back(name.c_str());
        check(call(h, static_cast<UINT>(l.size()), l.data(), r.data(), 0));
    }

    struct progress_state {
        const progress_callback* callback;
        std::exception_ptr raised;
    };

    struct mirror_state {
        const mirror_callback* callback;
        std::exception_ptr raised;
    };

    static BOOL on_mirror_action(HCLIENT, LPFTPMIRRORACTION action, DWORD_PTR param) {
        auto* state = reinterpret_cast<mirror_state*>(param);
        try {
            mirror_action taken{static_cast<mirror_action::kind>(action->dwAction), action->szPath,
                                action->qwFileSize,
                                static_cast<qnf::verification>(action->dwVerify)};
            return (*state->callback)(taken) ? 1 : 0;
        } catch (...) {
            state->raised = std::current_exception();
            return 0;
        }
    }

    static std::string name_of(DWORD value,
                               std::initializer_list<std::pair<DWORD, const char*>> names) {
        if (value == 0) return {};
        for (const auto& [known, name] : names)
            if (known == value) return name;
        return "unknown (" + std::to_string(value) + ")";
    }

    HCLIENT ready() const {
        HCLIENT h = handle();
        if (h == INVALID_CLIENT) throw error(ERROR_FTP_HANDLE);
        if (session_->stream_open) {
            throw error(ERROR_FTP_DATAOPEN,
                        "a stream of '" + session_->stream_name +
                            "' is still open: close it before the next command",
                        0, {});
        }
        return h;
    }

    void open_listing(HCLIENT h, const char* directory) {
        int rc = check(FtpOpenDirectoryA(h, directory));
        if (rc != 125 && rc != 150) {
            auto [code, text] = last_reply();
            throw error(ERROR_FTP_OPENFAIL, code, text);
        }
    }

    // The parsed records drop a link's target; a LIST line shows "name -> target".
    void add_link_targets(HCLIENT h, const char* directory, listing& files) {
        int format = FtpGetDirectoryFormat(h);
        FtpSetDirectoryFormat(h, FTP_DIRECTORY_UNIX);
        try {
            open_listing(h, directory);
        } catch (...) {
            FtpSetDirectoryFormat(h, format);
            throw;
        }
        FtpSetDirectoryFormat(h, format);
        std::vector<std::string> lines;
        std::vector<char> line(65536);
        for (;;) {
            int n = FtpRead(h, line.data(), static_cast<int>(line.size()));
            if (n == FTP_ERROR) {
                if (FtpGetLastError() == ERROR_FTP_EOF) break;
                FtpCloseDirectory(h);
                detail::fail(h);
            }
            if (n == 0) {
                if (FtpEndOfFile(h)) break;
                continue;
            }
            std::string text(line.data(), static_cast<std::size_t>(n));
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            lines.push_back(std::move(text));
        }
        check(FtpCloseDirectory(h));
        for (file_info& f : files) {
            if (!f.is_link) continue;
            std::string marker = " " + f.name + " -> ";
            for (const std::string& text : lines) {
                std::size_t at = text.find(marker);
                if (at != std::string::npos) {
                    f.link_target = text.substr(at + marker.size());
                    break;
                }
            }
        }
    }

    static void on_progress(HCLIENT handle, UINT, DWORD, DWORD_PTR param) {
        auto* state = reinterpret_cast<progress_state*>(param);
        try {
            FTPTRANSFERSTATUSEX status{};
            if (FtpGetTransferStatusExA(handle, &status))
                (*state->callback)(status.qwBytesCopied, status.qwBytesTotal);
        } catch (...) {
            state->raised = std::current_exception();
            FtpCancel(handle);
        }
    }

    template <typename Function>
    void transfer(Function function, const std::string& local, const std::string& remote,
                  const progress_callback& progress, bool append, std::uint64_t offset) {
        HCLIENT h = ready();
        std::string local_name = detail::c_text(local);
        progress_state state{&progress, nullptr};
        if (progress) {
            check(FtpRegisterEvent(h, FTP_EVENT_PROGRESS, &client::on_progress,
                                   reinterpret_cast<DWORD_PTR>(&state)));
        }
        int rc = offset != 0 ? FtpRestartEx(h, offset) : 0;
        if (rc != FTP_ERROR) rc = function(h, local_name.c_str(), remote.c_str(), append ? 1 : 0);
        DWORD code = FtpGetLastError();
        if (progress) FtpRegisterEvent(h, FTP_EVENT_PROGRESS, nullptr, 0);
        if (state.raised) std::rethrow_exception(state.raised);
        if (rc == FTP_ERROR) {
            switch (code) {
                case ERROR_FTP_CREATEFILE:
                case ERROR_FTP_OPENFILE:
                case ERROR_FTP_READFILE:
                case ERROR_FTP_WRITEFILE:
                    throw error(
                        code,
                        detail::error_text(code) + " (" + std::to_string(code) + "): " + local_name,
                        0, {});
                default:
                    FtpSetLastError(code);
                    detail::fail(h);
            }
        }
        if (rc > 0) {
            // The server answered without a data connection: nothing was copied.
            auto [reply_code, text] = last_reply();
            throw error(ERROR_FTP_OPENFAIL, reply_code, text);
        }
    }

    int check(int result, int failure = FTP_ERROR) const {
        return detail::check(handle(), result, failure);
    }

    std::shared_ptr<detail::session> session_;
};

}  // namespace qnf

#endif /* QNFCLI32_HPP */
