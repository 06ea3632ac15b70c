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
 * library's error code, its text and the server's last reply. A client is
 * move-only, belongs to the thread that made it (as its handle does) and
 * disconnects in its destructor. Text is UTF-8 and goes through the A forms.
 */
#ifndef QNFCLI32_HPP
#define QNFCLI32_HPP

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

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

// A NUL inside a name would cut it short without notice.
inline std::string c_text(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("qnf: text with a NUL character");
    }
    return std::string(text);
}

}  // namespace detail

// A failed call: the library's error code (ERROR_FTP_*), its text, and the
// server's last reply (0 and empty when there was none).
class error : public std::runtime_error {
  public:
    explicit error(DWORD code, int reply_code = 0, std::string reply = {})
        : std::runtime_error(detail::message(code, reply_code, reply)),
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
    bool passive = true;
    bool binary = true;                       // image type after login
    DWORD auth = FTP_OPTION_SECURE_AUTH_TLS;  // explicit TLS: the AUTH argument's option bit
};

// One file of a listing or of a status query.
struct file_info {
    std::string name;
    std::uint64_t size = 0;
    bool is_dir = false;
    SYSTEMTIME modified{};  // as the server lists it; wYear 0 when unknown
    std::string owner;
    std::string group;
    DWORD permissions = 0;  // FILE_* bits
    DWORD links = 0;

    static file_info from(const FTPFILESTATUS& status) {
        file_info info;
        info.name = status.szFileName;
        info.size = status.dwFileSize;
        info.is_dir = status.bIsDirectory != 0;
        info.modified = status.stFileDate;
        info.owner = status.szFileOwner;
        info.group = status.szFileGroup;
        info.permissions = status.dwFilePerms;
        info.links = status.dwFileLinks;
        return info;
    }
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

// Errors after which the server may still owe a reply: asking for the last
// reply then would wait for it again.
inline bool reply_is_safe_to_ask(DWORD code) {
    return code != ERROR_FTP_TIMEOUT && code != ERROR_FTP_CLOSED && code != ERROR_FTP_READ &&
           code != ERROR_FTP_WRITE && code != ERROR_FTP_HANDLE && code != ERROR_FTP_BLOCKED;
}

inline std::pair<int, std::string> last_reply(HCLIENT handle) {
    char text[2048];
    int code = FtpGetResultCode(handle);
    int length = FtpGetResultStringA(handle, text, static_cast<int>(sizeof text));
    return {code, std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0)};
}

[[noreturn]] inline void fail(HCLIENT handle) {
    DWORD code = FtpGetLastError();
    if (handle != INVALID_CLIENT && reply_is_safe_to_ask(code)) {
        auto [reply_code, reply] = last_reply(handle);
        if (reply_code > 0) throw error(code, reply_code, std::move(reply));
    }
    throw error(code);
}

inline int check(HCLIENT handle, int result, int failure = FTP_ERROR) {
    if (result == failure) fail(handle);
    return result;
}

}  // namespace detail

// A remote file opened for reading or writing; closed (with the server's
// final reply checked) by close(), or quietly by the destructor.
class remote_file {
  public:
    remote_file(remote_file&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_CLIENT)) {}
    remote_file& operator=(remote_file&& other) noexcept {
        if (this != &other) {
            abandon();
            handle_ = std::exchange(other.handle_, INVALID_CLIENT);
        }
        return *this;
    }
    remote_file(const remote_file&) = delete;
    remote_file& operator=(const remote_file&) = delete;
    ~remote_file() { abandon(); }

    // Up to size bytes; 0 at the end of the file.
    std::size_t read(void* data, std::size_t size) {
        int count = FtpRead(handle_, data, clamp(size));
        if (count == FTP_ERROR) {
            if (FtpGetLastError() == ERROR_FTP_EOF) return 0;
            detail::fail(handle_);
        }
        return static_cast<std::size_t>(count);
    }

    // The rest of the file.
    std::string read_all() {
        std::string data;
        char block[65536];
        for (std::size_t n; (n = read(block, sizeof block)) > 0;) data.append(block, n);
        return data;
    }

    void write(const void* data, std::size_t size) {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0) {
            int count = detail::check(handle_, FtpWrite(handle_, bytes, clamp(size)));
            bytes += count;
            size -= static_cast<std::size_t>(count);
        }
    }
    void write(std::string_view data) { write(data.data(), data.size()); }

    void close() {
        if (handle_ == INVALID_CLIENT) return;
        HCLIENT handle = std::exchange(handle_, INVALID_CLIENT);
        detail::check(handle, FtpCloseFile(handle));
    }
    bool is_open() const noexcept { return handle_ != INVALID_CLIENT; }

  private:
    friend class client;
    explicit remote_file(HCLIENT handle) : handle_(handle) {}
    static int clamp(std::size_t size) {
        return size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
    }
    void abandon() noexcept {
        if (handle_ != INVALID_CLIENT) FtpCloseFile(std::exchange(handle_, INVALID_CLIENT));
    }

    HCLIENT handle_;
};

// A directory listing, read as it is iterated: for (const file_info& f : listing).
// The listing's data connection stays open until the listing object goes away.
class listing {
  public:
    class iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = file_info;
        using difference_type = std::ptrdiff_t;
        using pointer = const file_info*;
        using reference = const file_info&;

        iterator() = default;
        reference operator*() const { return owner_->current_; }
        pointer operator->() const { return &owner_->current_; }
        iterator& operator++() {
            if (!owner_->advance(false)) owner_ = nullptr;
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& a, const iterator& b) {
            return a.owner_ == b.owner_;
        }
        friend bool operator!=(const iterator& a, const iterator& b) { return !(a == b); }

      private:
        friend class listing;
        explicit iterator(listing* owner) : owner_(owner) {}
        listing* owner_ = nullptr;
    };

    listing(listing&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_CLIENT)),
          open_(std::exchange(other.open_, false)),
          started_(other.started_),
          current_(std::move(other.current_)) {}
    listing& operator=(listing&&) = delete;
    listing(const listing&) = delete;
    listing& operator=(const listing&) = delete;
    ~listing() {
        if (open_) FtpCloseDirectory(handle_);
    }

    // A listing can be walked once.
    iterator begin() {
        if (started_) throw std::logic_error("qnf::listing: begin() called twice");
        started_ = true;
        return advance(true) ? iterator(this) : iterator();
    }
    iterator end() { return iterator(); }

  private:
    friend class client;
    listing(HCLIENT handle, bool open) : handle_(handle), open_(open) {}

    bool advance(bool first) {
        FTPFILESTATUS status{};
        BOOL found = first ? FtpGetFirstFileA(handle_, &status) : FtpGetNextFileA(handle_, &status);
        if (found) {
            current_ = file_info::from(status);
            return true;
        }
        DWORD code = FtpGetLastError();
        if (code != ERROR_FTP_ENDOFLIST && code != ERROR_FTP_NOFILELIST) detail::fail(handle_);
        if (open_) {
            open_ = false;
            detail::check(handle_, FtpCloseDirectory(handle_));
        }
        return false;
    }

    HCLIENT handle_;
    bool open_;
    bool started_ = false;
    file_info current_;
};

// A connection to an FTP server.
class client {
  public:
    // Connects, and logs in as user.
    client(std::string_view host, std::string_view user, std::string_view password,
           const connect_options& options = {})
        : client(host, options) {
        try {
            login(user, password);
            if (options.binary) detail::check(handle_, FtpSetFileType(handle_, FILE_TYPE_IMAGE));
        } catch (...) {
            disconnect();
            throw;
        }
    }

    // Connects without logging in.
    explicit client(std::string_view host, const connect_options& options = {}) {
        DWORD flags = 0;
        if (options.tls == security::explicit_tls) {
            flags = FTP_OPTION_SECURE | FTP_OPTION_SECURE_AUTH | options.auth;
        } else if (options.tls == security::implicit_tls) {
            flags = FTP_OPTION_SECURE;
        }
        if (options.tls != security::plain && !options.verify)
            flags |= FTP_OPTION_SECURE_UNVERIFIED;
        handle_ = FtpConnectExA(detail::c_text(host).c_str(), options.port, options.timeout, flags);
        if (handle_ == INVALID_CLIENT) throw error(FtpGetLastError());
        FtpSetPassiveMode(handle_, options.passive ? 1 : 0);
    }

    client(client&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_CLIENT)) {}
    client& operator=(client&& other) noexcept {
        if (this != &other) {
            disconnect();
            handle_ = std::exchange(other.handle_, INVALID_CLIENT);
        }
        return *this;
    }
    client(const client&) = delete;
    client& operator=(const client&) = delete;
    ~client() { disconnect(); }

    // Sends QUIT and releases the client; does nothing the second time.
    void disconnect() noexcept {
        if (handle_ != INVALID_CLIENT) FtpDisconnect(std::exchange(handle_, INVALID_CLIENT));
    }
    bool connected() const noexcept { return handle_ != INVALID_CLIENT; }
    HCLIENT handle() const noexcept { return handle_; }

    int login(std::string_view user, std::string_view password, std::string_view account = {}) {
        return check(FtpLoginA(handle_, detail::c_text(user).c_str(),
                               detail::c_text(password).c_str(),
                               account.empty() ? nullptr : detail::c_text(account).c_str()));
    }

    // Sends one command and returns the reply code of a positive reply.
    int command(std::string_view command, std::string_view argument = {}) {
        std::string arg = detail::c_text(argument);
        return check(FtpCommandA(handle_, detail::c_text(command).c_str(),
                                 argument.empty() ? nullptr : arg.c_str()));
    }
    std::pair<int, std::string> last_reply() const { return detail::last_reply(handle_); }

    std::string pwd() {
        char path[1024];
        check(FtpGetDirectoryA(handle_, path, static_cast<int>(sizeof path)));
        return path;
    }
    void cd(std::string_view path) {
        check(FtpChangeDirectoryA(handle_, detail::c_text(path).c_str()));
    }
    void cdup() { check(FtpChangeDirectoryUp(handle_)); }
    void mkdir(std::string_view path) {
        check(FtpCreateDirectoryA(handle_, detail::c_text(path).c_str()));
    }
    void rmdir(std::string_view path) {
        check(FtpRemoveDirectoryA(handle_, detail::c_text(path).c_str()));
    }
    void remove(std::string_view path) {
        check(FtpRemoveFileA(handle_, detail::c_text(path).c_str()));
    }
    void rename(std::string_view from, std::string_view to) {
        check(FtpRenameFileA(handle_, detail::c_text(from).c_str(), detail::c_text(to).c_str()));
    }
    std::uint64_t size(std::string_view path) {
        DWORD bytes = 0;
        check(FtpGetFileLengthA(handle_, detail::c_text(path).c_str(), &bytes));
        return bytes;
    }
    file_info stat(std::string_view path) {
        FTPFILESTATUS status{};
        check(FtpGetFileStatusA(handle_, detail::c_text(path).c_str(), &status), 0);
        return file_info::from(status);
    }

    // The directory's listing (the current directory for an empty path).
    listing list(std::string_view path = {}) {
        std::string dir = detail::c_text(path);
        int rc = check(FtpOpenDirectoryA(handle_, path.empty() ? nullptr : dir.c_str()));
        return listing(handle_, rc == 125 || rc == 150);
    }

    void get(std::string_view remote, std::string_view local,
             const progress_callback& progress = {}, bool append = false) {
        transfer(FtpGetFileA, detail::c_text(local), detail::c_text(remote), progress, append);
    }
    void put(std::string_view local, std::string_view remote,
             const progress_callback& progress = {}, bool append = false) {
        transfer(FtpPutFileA, detail::c_text(local), detail::c_text(remote), progress, append);
    }

    // One stream at a time per client; close it before the next command.
    remote_file open(std::string_view path, open_mode mode = open_mode::read) {
        int rc =
            check(FtpOpenFileA(handle_, detail::c_text(path).c_str(), static_cast<UINT>(mode)));
        if (rc != 125 && rc != 150) {
            auto [code, text] = last_reply();
            throw error(ERROR_FTP_OPENFAIL, code, text);
        }
        return remote_file(handle_);
    }

  private:
    struct progress_state {
        const progress_callback* callback;
        std::exception_ptr raised;
    };

    static void on_progress(HCLIENT handle, UINT, DWORD, DWORD_PTR param) {
        auto* state = reinterpret_cast<progress_state*>(param);
        try {
            FTPTRANSFERSTATUS status{};
            if (FtpGetTransferStatusA(handle, &status))
                (*state->callback)(status.dwBytesCopied, status.dwBytesTotal);
        } catch (...) {
            state->raised = std::current_exception();
            FtpCancel(handle);
        }
    }

    template <typename Function>
    void transfer(Function function, const std::string& local, const std::string& remote,
                  const progress_callback& progress, bool append) {
        progress_state state{&progress, nullptr};
        if (progress) {
            check(FtpRegisterEvent(handle_, FTP_EVENT_PROGRESS, &client::on_progress,
                                   reinterpret_cast<DWORD_PTR>(&state)));
        }
        int rc = function(handle_, local.c_str(), remote.c_str(), append ? 1 : 0);
        if (progress) FtpRegisterEvent(handle_, FTP_EVENT_PROGRESS, nullptr, 0);
        if (state.raised) std::rethrow_exception(state.raised);
        check(rc);
        if (rc > 0) {
            // The server answered without a data connection: nothing was copied.
            auto [code, text] = last_reply();
            throw error(ERROR_FTP_OPENFAIL, code, text);
        }
    }

    int check(int result, int failure = FTP_ERROR) const {
        return detail::check(handle_, result, failure);
    }

    HCLIENT handle_ = INVALID_CLIENT;
};

}  // namespace qnf

#endif /* QNFCLI32_HPP */
