"""The client: a connection to one FTP server, for Python programmers."""
import ctypes
import datetime
import errno as _errno
import io
import math
import os
import posixpath
import re
import threading
import time
import warnings
from typing import (IO, Any, BinaryIO, Callable, Dict, Iterator, List, NamedTuple, Optional,
                    Sequence, Tuple, Union)

from . import _api
from ._library import library
from .errors import (REPLY_ERRORS, BusyError, ConnectionError, FtpError, NotFoundError,
                     error_for, error_text)

#: A remote name or a local path: str, bytes or any os.PathLike (pathlib.Path).
PathType = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
#: progress(bytes_copied, bytes_total or None)
ProgressCallback = Callable[[int, Optional[int]], None]

#: The transfer buffer a client gets unless buffer_size says otherwise: large
#: blocks cost far fewer system calls than the library's own 4 KiB.
DEFAULT_BUFFER_SIZE = 1 << 20

_REPLY_SIZE = 2048
_PATH_SIZE = 1024
_MAX_CALL = 1 << 30
_AUTH_OPTIONS = {
    "TLS": _api.FTP_OPTION_SECURE_AUTH_TLS,
    "SSL": _api.FTP_OPTION_SECURE_AUTH_SSL,
    "TLS-P": 0,
}
_PROTOCOLS = {
    _api.SECURITY_PROTOCOL_NONE: None, _api.SECURITY_PROTOCOL_SSL2: "SSL 2.0",
    _api.SECURITY_PROTOCOL_SSL3: "SSL 3.0", _api.SECURITY_PROTOCOL_PCT1: "PCT 1.0",
    _api.SECURITY_PROTOCOL_TLS1: "TLS 1.0", _api.SECURITY_PROTOCOL_TLS11: "TLS 1.1",
    _api.SECURITY_PROTOCOL_TLS12: "TLS 1.2", _api.SECURITY_PROTOCOL_TLS13: "TLS 1.3",
}
_CIPHERS = {
    _api.SECURITY_CIPHER_NONE: None, _api.SECURITY_CIPHER_RC2: "RC2",
    _api.SECURITY_CIPHER_RC4: "RC4", _api.SECURITY_CIPHER_DES: "DES",
    _api.SECURITY_CIPHER_DES3: "3DES", _api.SECURITY_CIPHER_SKIPJACK: "Skipjack",
    _api.SECURITY_CIPHER_AES: "AES", _api.SECURITY_CIPHER_CHACHA20: "ChaCha20-Poly1305",
}
_HASHES = {
    _api.SECURITY_HASH_NONE: None, _api.SECURITY_HASH_MD5: "MD5",
    _api.SECURITY_HASH_SHA: "SHA-1", _api.SECURITY_HASH_SHA256: "SHA-256",
    _api.SECURITY_HASH_SHA384: "SHA-384",
}
_KEY_EXCHANGES = {
    _api.SECURITY_KEYEX_NONE: None, _api.SECURITY_KEYEX_RSA: "RSA",
    _api.SECURITY_KEYEX_KEA: "KEA", _api.SECURITY_KEYEX_DH: "DHE",
    _api.SECURITY_KEYEX_ECDH: "ECDHE",
}
_CERTIFICATES = {
    _api.SECURITY_CERTIFICATE_NONE: None, _api.SECURITY_CERTIFICATE_VALID: "valid",
    _api.SECURITY_CERTIFICATE_NOMATCH: "name mismatch",
    _api.SECURITY_CERTIFICATE_EXPIRED: "expired", _api.SECURITY_CERTIFICATE_REVOKED: "revoked",
    _api.SECURITY_CERTIFICATE_UNTRUSTED: "untrusted",
    _api.SECURITY_CERTIFICATE_INVALID: "invalid",
}
# $SSL_CERT_FILE and $SSL_CERT_DIR are read by the library at every TLS handshake, data
# connections included: cafile and capath set them for the process.
_TRUST_LOCK = threading.Lock()

_ALGORITHMS = {"md5": _api.FTP_HASH_MD5, "sha1": _api.FTP_HASH_SHA1,
               "sha256": _api.FTP_HASH_SHA256, "sha512": _api.FTP_HASH_SHA512}
_VERIFICATIONS = {_api.FTP_VERIFY_MATCHED: "verified",
                  _api.FTP_VERIFY_UNAVAILABLE: "not verified",
                  _api.FTP_VERIFY_MISMATCH: "mismatch"}
_MIRROR_ACTIONS = {_api.FTP_MIRROR_ACTION_COPY: "copy", _api.FTP_MIRROR_ACTION_MKDIR: "mkdir",
                   _api.FTP_MIRROR_ACTION_DELETE: "delete",
                   _api.FTP_MIRROR_ACTION_RMDIR: "rmdir", _api.FTP_MIRROR_ACTION_SKIP: "skip",
                   _api.FTP_MIRROR_ACTION_EXCLUDED: "excluded",
                   _api.FTP_MIRROR_ACTION_LINK: "link", _api.FTP_MIRROR_ACTION_UNSAFE: "unsafe"}
# Failures of the local file in a library whole-file transfer.
_LOCAL_ERRORS = frozenset([_api.ERROR_FTP_CREATEFILE, _api.ERROR_FTP_OPENFILE,
                           _api.ERROR_FTP_READFILE, _api.ERROR_FTP_WRITEFILE])


def _algorithm(name: Any, crc: bool = False) -> int:
    """FTP_HASH_* of "sha256", "sha512", "sha1", "md5" (and "crc32" for hash())."""
    key = str(name).lower().replace("-", "")
    if crc and key == "crc32":
        return _api.FTP_HASH_CRC32
    if key not in _ALGORITHMS:
        raise ValueError("algorithm must be one of %s" % ", ".join(
            list(_ALGORITHMS) + (["crc32"] if crc else [])))
    return _ALGORITHMS[key]


class MirrorAction(NamedTuple):
    """One action of a mirror: kind ("copy", "mkdir", "delete", "rmdir",
    "skip", "excluded", "link", "unsafe"), path relative to the roots, size
    of the source file (copy, skip), and verification of a verified copy
    ("verified", "not verified"; None otherwise)."""
    kind: str
    path: str
    size: int
    verification: Optional[str]


class MirrorResult(NamedTuple):
    """What a mirror did: files copied, deleted (files and directories),
    skipped, copied without a server digest (verify on), and bytes copied."""
    copied: int
    deleted: int
    skipped: int
    not_verified: int
    bytes: int


class SecurityWarning(UserWarning):
    """A TLS connection goes on without verifying the server's certificate."""


def _text(value: Any, what: str) -> bytes:
    """A remote name or command text as the library takes it: UTF-8."""
    if isinstance(value, bytes):
        data = value
    elif isinstance(value, str):
        data = value.encode("utf-8", "surrogateescape")
    elif isinstance(value, os.PathLike):
        data = os.fsencode(value)
    else:
        raise TypeError("%s must be str, bytes or a path, not %s" % (what, type(value).__name__))
    if b"\0" in data:
        raise ValueError("%s cannot hold a NUL character" % what)
    return data


def _optional_text(value: Any, what: str) -> Optional[bytes]:
    return None if value is None else _text(value, what)


def _name(value: Any) -> str:
    """A remote name as the caller gave it, for messages and error.filename."""
    if isinstance(value, bytes):
        return _decode(value)
    return os.fspath(value) if isinstance(value, os.PathLike) else str(value)


def _integer(value: Any, what: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be an int, not %s" % (what, type(value).__name__))
    return value


_PROXY_SCHEMES = {
    "socks5": (_api.FTP_NETPROXY_SOCKS5, 0),
    "socks5h": (_api.FTP_NETPROXY_SOCKS5, _api.FTP_NETPROXY_REMOTE_NAMES),
    "http": (_api.FTP_NETPROXY_HTTP, 0),
}


def _proxy_record(url: str) -> Tuple[Any, List[bytes]]:
    """The FTPNETPROXY of a proxy URL, and the texts it points at (kept alive
    for the call)."""
    import urllib.parse
    parts = urllib.parse.urlsplit(url)
    if parts.scheme.lower() not in _PROXY_SCHEMES or not parts.hostname:
        raise ValueError("proxy must be socks5://, socks5h:// or http://"
                         "[user[:password]@]host[:port]")
    if parts.path not in ("", "/"):
        raise ValueError("a proxy URL has no path")
    kind, flags = _PROXY_SCHEMES[parts.scheme.lower()]
    texts = [parts.hostname.encode("utf-8")]
    user = password = None
    if parts.username is not None:
        user = urllib.parse.unquote(parts.username).encode("utf-8")
        texts.append(user)
    if parts.password is not None:
        password = urllib.parse.unquote(parts.password).encode("utf-8")
        texts.append(password)
    record = _api.FTPNETPROXY()
    record.dwSize = ctypes.sizeof(record)
    record.dwProxyType = kind
    record.dwFlags = flags
    record.nProxyPort = parts.port or 0
    record.lpszProxyHost = texts[0]
    record.lpszProxyUser = user
    record.lpszProxyPassword = password
    return record, texts


def _seconds(value: Any) -> int:
    """A time-out in whole seconds, rounded up: the library counts seconds."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError("timeout must be a number of seconds, not %s" % type(value).__name__)
    if not value > 0 or math.isinf(value):
        raise ValueError("timeout must be a positive number of seconds")
    return max(1, math.ceil(value))


def _decode(data: bytes) -> str:
    return data.decode("utf-8", "surrogateescape")


def _datetime(st: Any) -> Optional[datetime.datetime]:
    if st.wYear == 0:
        return None
    try:
        return datetime.datetime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                 st.wMilliseconds * 1000)
    except ValueError:
        return None


def _mode(perms: int) -> int:
    """FILE_* bits (an octal digit in each nibble) as a stat-style mode: 0o644."""
    return ((perms >> 8) & 7) << 6 | ((perms >> 4) & 7) << 3 | (perms & 7)


class FileInfo:
    """One file of a listing or of a status query.

    name, size (bytes, 64-bit), is_dir, is_link, link_target (the target of a
    symbolic link as the server's LIST shows it; None otherwise or when the
    server does not show it), mtime (a naive datetime as the server lists it,
    with seconds from MLSD/MLST, which give UTC; None when unknown), owner,
    group, permissions (a stat-style mode such as 0o644) and links (the link
    count; None when the listing gives none). A symbolic link has is_link True
    and is_dir False whatever it points to: listings do not tell."""

    __slots__ = ("name", "size", "is_dir", "is_link", "link_target", "mtime", "owner", "group",
                 "permissions", "links")

    def __init__(self, name: str, size: int, is_dir: bool, mtime: Optional[datetime.datetime],
                 owner: str = "", group: str = "", permissions: int = 0,
                 links: Optional[int] = None, is_link: bool = False,
                 link_target: Optional[str] = None) -> None:
        self.name = name
        self.size = size
        self.is_dir = is_dir
        self.is_link = is_link
        self.link_target = link_target
        self.mtime = mtime
        self.owner = owner
        self.group = group
        self.permissions = permissions
        self.links = links

    @classmethod
    def _from_status(cls, status: Any) -> "FileInfo":
        is_link = bool(status.dwFilePerms & _api.FILE_SYMBOLIC_LINK)
        return cls(_decode(status.szFileName), status.qwFileSize,
                   bool(status.bIsDirectory) and not is_link, _datetime(status.stFileDate),
                   _decode(status.szFileOwner), _decode(status.szFileGroup),
                   _mode(status.dwFilePerms), status.dwFileLinks or None, is_link)

    def __repr__(self) -> str:
        kind = "link" if self.is_link else "dir" if self.is_dir else "file"
        return "FileInfo(name=%r, kind=%s, size=%d, mtime=%r, permissions=0o%03o)" % (
            self.name, kind, self.size, self.mtime, self.permissions)


class Client:
    """A connection to an FTP server, logged in when a user is given.

    ::

        with Client("ftp.example.org", "user", "secret", tls="explicit") as ftp:
            for entry in ftp.listdir("/pub"):
                print(entry.name, entry.size, entry.mtime)

    tls is None (plain), "explicit" (AUTH after a plain greeting) or
    "implicit" (TLS from the start; port 990 by default); auth chooses the
    AUTH argument ("TLS", "SSL" or "TLS-P"). The server certificate is
    verified against the system's trusted roots, or against cafile (a PEM
    file) and capath (a directory of hashed certificates): these set
    $SSL_CERT_FILE and $SSL_CERT_DIR for the whole process, which the library
    reads at every handshake. verify=False goes on when verification fails,
    with a SecurityWarning.

    mlsd and utf8 (both on by default) let the library list with MLSD and
    query with MLST where the server has them (sizes, exact UTC times with
    seconds) and switch the server to UTF-8 names. timeout is in seconds (a
    float is rounded up to whole seconds). buffer_size is the transfer block
    size (1 MiB unless given).

    proxy is a network proxy that carries every connection:
    "socks5://[user[:password]@]host[:port]" (the server's name resolved
    here), "socks5h://..." (by the proxy) or "http://..." (HTTP CONNECT,
    passive mode only). ccc=True clears the control connection after a TLS
    login (CCC); data connections stay protected. active_ports=(low, high)
    and active_address choose the port range and the address active mode
    listens on and announces; keepalive sends NOOP on the control connection
    after that many idle seconds during a transfer.

    Paths are str (sent as UTF-8), bytes or os.PathLike. Transfers are
    binary unless binary=False. A client belongs to the thread that made it;
    one stream from open() at a time, and no other command while it is open.
    """

    def __init__(self, host: str, user: Optional[str] = None, password: Optional[str] = None,
                 *, port: int = 0, timeout: float = 60, tls: Optional[str] = None,
                 verify: bool = True, cafile: Optional[PathType] = None,
                 capath: Optional[PathType] = None, auth: str = "TLS",
                 account: Optional[str] = None, passive: bool = True, binary: bool = True,
                 mlsd: bool = True, utf8: bool = True,
                 buffer_size: Optional[int] = DEFAULT_BUFFER_SIZE,
                 proxy: Optional[str] = None, ccc: bool = False,
                 active_ports: Optional[Tuple[int, int]] = None,
                 active_address: Optional[str] = None, keepalive: int = 0) -> None:
        self._lib = library()
        self._handle = _api.INVALID_CLIENT
        self._owner = threading.get_ident()
        self._stream: Optional["RemoteFile"] = None
        self._verification: Optional[str] = None
        host_bytes = _text(host, "host")
        port = _integer(port, "port")
        seconds = _seconds(timeout)
        if buffer_size is not None:
            _integer(buffer_size, "buffer_size")
        options = 0
        if tls == "explicit":
            if auth not in _AUTH_OPTIONS:
                raise ValueError("auth must be one of %s" % ", ".join(_AUTH_OPTIONS))
            options = _api.FTP_OPTION_SECURE | _api.FTP_OPTION_SECURE_AUTH | _AUTH_OPTIONS[auth]
        elif tls == "implicit":
            options = _api.FTP_OPTION_SECURE
        elif tls is not None:
            raise ValueError("tls must be None, 'explicit' or 'implicit'")
        if mlsd:
            options |= _api.FTP_OPTION_USE_MLSD
        if utf8:
            options |= _api.FTP_OPTION_UTF8
        if tls and not verify:
            options |= _api.FTP_OPTION_SECURE_UNVERIFIED
            warnings.warn("TLS to %s without verifying the server's certificate (verify=False)"
                          % host, SecurityWarning, stacklevel=2)
        if tls:
            _trust(cafile, capath)
        if ccc:
            options |= _api.FTP_OPTION_CLEAR_CONTROL
        if proxy is None:
            handle = self._lib.FtpConnectExA(host_bytes, port, seconds, options)
        else:
            record, _texts = _proxy_record(proxy)
            handle = self._lib.FtpConnectThroughA(host_bytes, port, seconds, options,
                                                  ctypes.byref(record))
        if handle == _api.INVALID_CLIENT:
            raise _connect_error(self._lib.FtpGetLastError(), host, tls)
        self._handle = handle
        try:
            self._lib.FtpSetPassiveMode(handle, 1 if passive else 0)
            if active_ports is not None:
                low, high = active_ports
                self._check(self._lib.FtpSetActivePortRange(handle, _integer(low, "port"),
                                                            _integer(high, "port")))
            if active_address is not None:
                self._check(self._lib.FtpSetActiveAddressA(handle,
                                                           _text(active_address, "address")))
            if keepalive:
                self._check(self._lib.FtpSetKeepAliveInterval(
                    handle, _integer(keepalive, "keepalive")))
            if buffer_size is not None:
                self._check(self._lib.FtpSetBufferSize(handle, buffer_size))
            if user is not None:
                self.login(user, password, account)
                if binary:
                    self._check(self._lib.FtpSetFileType(handle, _api.FILE_TYPE_IMAGE))
        except BaseException:
            self.close()
            raise

    # ---- life -----------------------------------------------------------

    def __enter__(self) -> "Client":
        return self

    def __exit__(self, *exc: Any) -> bool:
        self.close()
        return False

    @property
    def closed(self) -> bool:
        """True once close() has been called."""
        return self._handle == _api.INVALID_CLIENT

    @property
    def handle(self) -> int:
        """The library's client handle, for calls through qnfcli32.api."""
        return self._handle

    def close(self) -> None:
        """Sends QUIT and releases the client; calling it again does nothing.
        A stream still open is abandoned."""
        if self._handle != _api.INVALID_CLIENT:
            handle, self._handle = self._handle, _api.INVALID_CLIENT
            self._stream = None
            self._lib.FtpDisconnect(handle)

    # ---- errors ---------------------------------------------------------

    def _ready(self, stream: Optional["RemoteFile"] = None) -> int:
        """The handle, when a command may be sent now."""
        if self._handle == _api.INVALID_CLIENT:
            raise error_for(_api.ERROR_FTP_HANDLE, message="the client is closed")
        if threading.get_ident() != self._owner:
            raise error_for(_api.ERROR_FTP_NOTOWNER,
                            message="the client belongs to the thread that made it: use it "
                                    "there, or connect another client in this thread")
        if self._stream is not None and self._stream is not stream:
            raise error_for(_api.ERROR_FTP_DATAOPEN, kind=BusyError,
                            message="a stream from open(%r) is still open: close it before "
                                    "the next command" % self._stream.name)
        return self._handle

    def _error(self, filename: Optional[str] = None) -> FtpError:
        code = self._lib.FtpGetLastError()
        reply_code, reply = 0, ""
        if self._handle != _api.INVALID_CLIENT and code in REPLY_ERRORS:
            reply_code, reply = self.last_reply
            if reply_code < 0:
                reply_code, reply = 0, ""
        return error_for(code, reply_code, reply, filename=filename)

    def _check(self, result: int, failure: int = _api.FTP_ERROR,
               filename: Optional[str] = None) -> int:
        if result == failure:
            raise self._error(filename)
        return result

    # ---- commands -------------------------------------------------------

    @property
    def last_reply(self) -> Tuple[int, str]:
        """(code, text) of the server's last reply."""
        code = self._lib.FtpGetResultCode(self._handle)
        buffer = ctypes.create_string_buffer(_REPLY_SIZE)
        length = self._lib.FtpGetResultStringA(self._handle, buffer, _REPLY_SIZE)
        return code, _decode(buffer.raw[:max(length, 0)]).rstrip()

    def login(self, user: str, password: Optional[str] = None,
              account: Optional[str] = None) -> int:
        """Logs in (USER, PASS and, when asked for, ACCT); returns the reply code."""
        handle = self._ready()
        return self._check(self._lib.FtpLoginA(handle, _text(user, "user"),
                                               _optional_text(password, "password"),
                                               _optional_text(account, "account")))

    def command(self, command: str, argument: Optional[str] = None) -> Tuple[int, str]:
        """Sends one command; returns (code, text) of a positive reply."""
        handle = self._ready()
        self._check(self._lib.FtpCommandA(handle, _text(command, "command"),
                                          _optional_text(argument, "argument")))
        return self.last_reply

    def pwd(self) -> str:
        """The current remote directory."""
        buffer = ctypes.create_string_buffer(_PATH_SIZE)
        self._check(self._lib.FtpGetDirectoryA(self._ready(), buffer, _PATH_SIZE))
        return _decode(buffer.value)

    def cwd(self, path: PathType) -> None:
        """Changes the current remote directory."""
        handle = self._ready()
        self._check(self._lib.FtpChangeDirectoryA(handle, _text(path, "path")),
                    filename=_name(path))

    def cdup(self) -> None:
        """Changes to the parent of the current remote directory."""
        self._check(self._lib.FtpChangeDirectoryUp(self._ready()))

    def mkdir(self, path: PathType) -> None:
        """Creates a remote directory."""
        handle = self._ready()
        self._check(self._lib.FtpCreateDirectoryA(handle, _text(path, "path")),
                    filename=_name(path))

    def rmdir(self, path: PathType) -> None:
        """Removes an empty remote directory."""
        handle = self._ready()
        self._check(self._lib.FtpRemoveDirectoryA(handle, _text(path, "path")),
                    filename=_name(path))

    def delete(self, path: PathType) -> None:
        """Removes a remote file."""
        handle = self._ready()
        self._check(self._lib.FtpRemoveFileA(handle, _text(path, "path")), filename=_name(path))

    def rename(self, old: PathType, new: PathType) -> None:
        """Renames a remote file or directory."""
        handle = self._ready()
        self._check(self._lib.FtpRenameFileA(handle, _text(old, "old"), _text(new, "new")),
                    filename=_name(old))

    def size(self, path: PathType) -> int:
        """The size of a remote file in bytes (SIZE, or the file's status)."""
        handle = self._ready()
        size = ctypes.c_uint64()
        self._check(self._lib.FtpGetFileLengthExA(handle, _text(path, "path"),
                                                  ctypes.byref(size)), filename=_name(path))
        return size.value

    def mtime(self, path: PathType) -> datetime.datetime:
        """The modification time of a remote file from MDTM: a naive datetime in UTC."""
        handle = self._ready()
        st = _api.SYSTEMTIME()
        self._check(self._lib.FtpGetFileTimeA(handle, _text(path, "path"), ctypes.byref(st)),
                    filename=_name(path))
        when = _datetime(st)
        if when is None:
            raise error_for(_api.ERROR_FTP_UNEXPECTED, *self.last_reply)
        return when

    def stat(self, path: PathType) -> FileInfo:
        """A FileInfo for one remote file, from the server's MLST or STAT. A
        missing file raises NotFoundError."""
        handle = self._ready()
        status = _api.FTPFILESTATUSEX()
        if not self._lib.FtpGetFileStatusExA(handle, _text(path, "path"), ctypes.byref(status)):
            code = self._lib.FtpGetLastError()
            if code == _api.ERROR_FTP_PARSELIST:
                # The status reply listed nothing for the name.
                raise error_for(_api.ERROR_FTP_ACCESS, *self.last_reply,
                                message="no such remote file: %s" % _name(path),
                                filename=_name(path))
            raise self._error(_name(path))
        return FileInfo._from_status(status)

    def exists(self, path: PathType) -> bool:
        """Whether the server knows the remote file or directory."""
        try:
            self.stat(path)
        except NotFoundError:
            return False
        return True

    def security(self) -> Dict[str, Any]:
        """How the control connection is protected: protocol ("TLS 1.3"),
        cipher ("AES"), cipher_strength (bits), hash ("SHA-384"),
        hash_strength, key_exchange ("ECDHE"), certificate ("valid",
        "untrusted", "name mismatch", "expired", "revoked", "invalid"),
        cert_issuer, cert_subject, cert_issued and cert_expires (UTC). The
        names are None for a plain connection."""
        handle = self._ready()
        info = _api.SECURITYINFO()
        info.dwSize = ctypes.sizeof(info)
        self._check(self._lib.FtpGetSecurityInformationA(handle, ctypes.byref(info)), failure=0)

        def named(table: Dict[int, Optional[str]], value: int) -> Optional[str]:
            return table.get(value, "unknown (%d)" % value)
        return {
            "protocol": named(_PROTOCOLS, info.dwProtocol),
            "cipher": named(_CIPHERS, info.dwCipher),
            "cipher_strength": info.dwCipherStrength,
            "hash": named(_HASHES, info.dwHash), "hash_strength": info.dwHashStrength,
            "key_exchange": named(_KEY_EXCHANGES, info.dwKeyExchange),
            "certificate": named(_CERTIFICATES, info.dwCertStatus),
            "cert_issuer": _decode(info.lpszCertIssuer or b""),
            "cert_subject": _decode(info.lpszCertSubject or b""),
            "cert_issued": _datetime(info.stCertIssued),
            "cert_expires": _datetime(info.stCertExpires),
        }

    # ---- listings -------------------------------------------------------

    def listdir(self, path: Optional[PathType] = None) -> Iterator[FileInfo]:
        """Iterates over a directory listing (MLSD where the server has it,
        else LIST), as FileInfo objects. The listing is read whole, and link
        targets with a second LIST when it holds symbolic links, before the
        first entry is handed out: the client is free for other commands
        while the iteration goes on."""
        handle = self._ready()
        directory = _optional_text(path, "path")
        entries = self._read_listing(handle, directory, path)
        if any(e.is_link for e in entries):
            targets = self._link_targets(handle, directory, path, entries)
            for entry in entries:
                entry.link_target = targets.get(entry.name)
        yield from entries

    def _open_listing(self, path: Any, opener: Callable[[], int]) -> None:
        rc = opener()
        if rc == _api.FTP_ERROR:
            raise self._error(None if path is None else _name(path))
        if rc not in (125, 150):
            raise error_for(_api.ERROR_FTP_OPENFAIL, *self.last_reply)

    def _read_listing(self, handle: int, directory: Optional[bytes],
                      path: Any) -> List[FileInfo]:
        lib = self._lib
        self._open_listing(path,
                           lambda: lib.FtpOpenDirectoryA(handle, directory))
        entries = []
        try:
            status = _api.FTPFILESTATUSEX()
            found = lib.FtpGetFirstFileExA(handle, ctypes.byref(status))
            while found:
                entries.append(FileInfo._from_status(status))
                found = lib.FtpGetNextFileExA(handle, ctypes.byref(status))
            if lib.FtpGetLastError() not in (_api.ERROR_FTP_ENDOFLIST, _api.ERROR_FTP_NOFILELIST):
                raise self._error()
        except BaseException:
            lib.FtpCloseDirectory(handle)
            raise
        self._check(lib.FtpCloseDirectory(handle))
        return entries

    def _read_lines(self, handle: int) -> List[str]:
        """The lines of an open listing stream (one line a read), then closes it."""
        lib = self._lib
        lines = []
        buffer = ctypes.create_string_buffer(65536)
        try:
            while True:
                count = lib.FtpRead(handle, buffer, len(buffer))
                if count == _api.FTP_ERROR:
                    if lib.FtpGetLastError() == _api.ERROR_FTP_EOF:
                        break
                    raise self._error()
                if count == 0:
                    if lib.FtpEndOfFile(handle):
                        break
                    continue
                lines.append(_decode(buffer.raw[:count]).rstrip("\r\n"))
        except BaseException:
            lib.FtpCloseDirectory(handle)
            raise
        self._check(lib.FtpCloseDirectory(handle))
        return lines

    def _link_targets(self, handle: int, directory: Optional[bytes], path: Any,
                      entries: List[FileInfo]) -> Dict[str, str]:
        # The parsed records drop a link's target; a LIST line shows "name -> target".
        lib = self._lib
        previous = lib.FtpGetDirectoryFormat(handle)
        lib.FtpSetDirectoryFormat(handle, _api.FTP_DIRECTORY_UNIX)
        try:
            self._open_listing(path,
                               lambda: lib.FtpOpenDirectoryA(handle, directory))
        finally:
            lib.FtpSetDirectoryFormat(handle, previous)
        lines = self._read_lines(handle)
        targets = {}
        for entry in entries:
            if entry.is_link:
                marker = " %s -> " % entry.name
                for line in lines:
                    at = line.find(marker)
                    if at >= 0:
                        targets[entry.name] = line[at + len(marker):]
                        break
        return targets

    def nlst(self, path: Optional[PathType] = None) -> List[str]:
        """The names the server's NLST gives for a directory (or a pattern)."""
        handle = self._ready()
        directory = _optional_text(path, "path")
        self._open_listing(path,
                           lambda: self._lib.FtpFileListA(handle, directory, 1))
        return [line for line in self._read_lines(handle) if line]

    def mlsd(self, path: Optional[PathType] = None,
             facts: Optional[List[str]] = None) -> Iterator[Tuple[str, Dict[str, str]]]:
        """The server's MLSD listing as (name, facts) pairs, the facts a dict
        with lower-case names ("type", "size", "modify", "unix.mode", ...).
        facts, when given, keeps only those facts. Raises FtpError when the
        server has no MLSD."""
        handle = self._ready()
        directory = _optional_text(path, "path")
        lib = self._lib
        previous = lib.FtpGetDirectoryFormat(handle)
        lib.FtpSetDirectoryFormat(handle, _api.FTP_DIRECTORY_MLSD)
        try:
            self._open_listing(path,
                               lambda: lib.FtpOpenDirectoryA(handle, directory))
        finally:
            lib.FtpSetDirectoryFormat(handle, previous)
        wanted = None if facts is None else {f.lower() for f in facts}
        listed = []
        for line in self._read_lines(handle):
            head, space, name = line.partition(" ")
            if not space:
                continue
            found = {}
            for fact in head.split(";"):
                key, equals, value = fact.partition("=")
                if equals and (wanted is None or key.lower() in wanted):
                    found[key.lower()] = value
            listed.append((name, found))
        return iter(listed)

    def walk(self, top: PathType = ".") -> Iterator[Tuple[str, List[str], List[str]]]:
        """Walks a remote tree as os.walk does: (directory, subdirectory
        names, file names) for top and each directory below it, top first.
        Symbolic links are listed as files and not followed."""
        start = _name(top)
        pending = [start]
        while pending:
            current = pending.pop(0)
            dirs, files = [], []
            for entry in self.listdir(current):
                (dirs if entry.is_dir else files).append(entry.name)
            yield current, dirs, files
            pending[0:0] = [posixpath.join(current, d) for d in dirs]

    # ---- whole files ----------------------------------------------------

    def get(self, remote: PathType, local: Union[PathType, BinaryIO, Callable[[bytes], Any]],
            progress: Optional[ProgressCallback] = None, *, offset: int = 0,
            resume: bool = False, append: bool = False, verify: Union[bool, str] = False) -> int:
        """Downloads remote into local and returns the bytes received.

        local is a path, a binary file object open for writing, or a callable
        called with each block received. offset starts the download there
        (REST): a path is then written from that offset on, its earlier bytes
        kept; resume=True takes the offset from the local file's size.
        append=True adds the whole remote file to the end of a local file.
        progress, when given, is called as progress(bytes_copied,
        bytes_total) (at most once a second, and at the end); bytes_total is
        None when the size is unknown. An exception it raises cancels the
        transfer. Local file errors are OSError (FileNotFoundError,
        PermissionError, ... with errno and filename), raised before anything
        is sent.

        verify=True (or an algorithm: "sha256", "sha512", "sha1", "md5")
        compares the server's digest of the file with the digest of the bytes
        received (a whole file into a path only): a difference raises
        DigestMismatchError, and verification then tells the outcome
        ("verified", or "not verified" when the server has no digest)."""
        handle = self._ready()
        offset = _integer(offset, "offset")
        if offset < 0:
            raise ValueError("offset cannot be negative")
        if verify:
            path = self._verifiable(local, offset or resume or append)
            open(path, "wb").close()  # local errors are OSError, before anything is sent
            return self._whole_file(lambda h, l, r: self._lib.FtpGetFileA(h, l, r, 0), remote,
                                    path, verify, progress)
        if callable(local) and not hasattr(local, "write"):
            callback = local

            def sink(block: memoryview) -> None:
                callback(block.tobytes())
            close = None
        elif hasattr(local, "write"):
            sink, close = local.write, None  # type: ignore[union-attr]
        else:
            path = os.fspath(local)  # type: ignore[arg-type]
            if resume:
                offset = os.path.getsize(path) if os.path.exists(path) else 0
            if append:
                target: IO[bytes] = open(path, "ab")
            elif offset:
                target = open(path, "r+b")
                target.seek(offset)
                target.truncate()
            else:
                target = open(path, "wb")
            sink, close = target.write, target.close  # type: ignore[assignment]
        try:
            total = None
            if progress is not None:
                total = self._size_or_none(handle, remote)
            return self._copy_in(handle, remote, sink, offset, total, progress)
        finally:
            if close is not None:
                close()

    def put(self, local: Union[PathType, BinaryIO], remote: PathType,
            progress: Optional[ProgressCallback] = None, *, offset: int = 0,
            append: bool = False, verify: Union[bool, str] = False) -> int:
        """Uploads local (a path or a binary file object open for reading) to
        remote and returns the bytes sent. offset sends the local file from
        there on and has the server write from the same offset (REST, then
        STOR); append=True appends to the remote file (APPE). progress as
        for get(); bytes_total is the local file's size when known. verify
        as for get(), from a path."""
        handle = self._ready()
        offset = _integer(offset, "offset")
        if offset < 0:
            raise ValueError("offset cannot be negative")
        if verify:
            path = self._verifiable(local, offset or append)
            open(path, "rb").close()  # local errors are OSError, before anything is sent
            return self._whole_file(lambda h, l, r: self._lib.FtpPutFileA(h, l, r, 0), remote,
                                    path, verify, progress)
        if hasattr(local, "read"):
            source, close = local, None
            if offset:
                source.seek(offset)  # type: ignore[union-attr]
        else:
            source = open(os.fspath(local), "rb")  # type: ignore[arg-type]
            close = source.close
            source.seek(offset)
        try:
            total = None
            try:
                total = os.fstat(source.fileno()).st_size  # type: ignore[union-attr]
            except (AttributeError, OSError, io.UnsupportedOperation):
                pass
            return self._copy_out(handle, source, remote, offset, append, total,
                                  progress)  # type: ignore[arg-type]
        finally:
            if close is not None:
                close()

    # ---- digests, verification, times, mirrors, parallel gets -------------

    def hash(self, path: PathType, algorithm: str = "sha256", start: int = 0,
             end: Optional[int] = None) -> str:
        """The server's digest of a remote file, or of its bytes from start up
        to (not including) end, in lower-case hex like sha256sum prints it.
        algorithm is "sha256", "sha512", "sha1", "md5" or "crc32". A server
        without that digest raises FtpError with ERROR_FTP_NOTSUPPORTED."""
        handle = self._ready()
        start = _integer(start, "start")
        stop = 0 if end is None else _integer(end, "end")
        if start < 0 or (end is not None and stop <= start):
            raise ValueError("the range must have end above start, both from 0")
        hex_digits = ctypes.create_string_buffer(160)
        self._check(self._lib.FtpGetFileHashA(handle, _text(path, "path"),
                                              _algorithm(algorithm, crc=True), start, stop,
                                              hex_digits, len(hex_digits)),
                    filename=_name(path))
        return _decode(hex_digits.value)

    @property
    def verification(self) -> Optional[str]:
        """The outcome of the last get, put or get_parallel called with
        verify: "verified", "not verified" (the server gave no digest) or
        "mismatch"; None before one (a mirror reports each copy's in its
        actions and counts the copies not verified)."""
        return self._verification

    def set_mtime(self, path: PathType, when: datetime.datetime) -> None:
        """Sets a remote file's modification time (MFMT, SITE UTIME or MDTM
        with a time). A naive datetime is taken as UTC, an aware one is
        converted; seconds are kept, fractions dropped."""
        handle = self._ready()
        if not isinstance(when, datetime.datetime):
            raise TypeError("when must be a datetime, not %s" % type(when).__name__)
        if when.tzinfo is not None:
            when = when.astimezone(datetime.timezone.utc).replace(tzinfo=None)
        st = _api.SYSTEMTIME()
        st.wYear, st.wMonth, st.wDay = when.year, when.month, when.day
        st.wHour, st.wMinute, st.wSecond = when.hour, when.minute, when.second
        self._check(self._lib.FtpSetFileTimeA(handle, _text(path, "path"), ctypes.byref(st)),
                    filename=_name(path))

    @property
    def transfer_connections(self) -> int:
        """How many connections get_parallel(), get_files(), put_files() and
        mirror() may use: this client's own and extra sessions opened like it
        (1 by default, at most 16). Set it to use more."""
        return self._check(self._lib.FtpGetTransferConnections(self._ready()))

    @transfer_connections.setter
    def transfer_connections(self, count: int) -> None:
        self._check(self._lib.FtpSetTransferConnections(self._ready(),
                                                        _integer(count, "count")))

    def get_parallel(self, remote: PathType, local: PathType,
                     progress: Optional[ProgressCallback] = None, *, resume: bool = False,
                     verify: Union[bool, str] = False) -> int:
        """Downloads remote into the local path in ranges over
        transfer_connections connections at once and returns its size. A
        small file, or one connection, is one ordinary download. A failed call
        leaves LOCAL.qnfpart beside the file; resume=True finishes it.
        progress as for get(). verify as for get(): each range is checked
        with the server's digest of it, and only a bad one is fetched again
        ("not verified" on a server without range digests)."""
        path = os.fspath(local)
        if not resume:
            open(path, "wb").close()  # local errors are OSError, before anything is sent
        flags = _api.FTP_PARALLEL_RESUME if resume else 0
        return self._whole_file(
            lambda h, l, r: self._lib.FtpGetFileParallelA(h, l, r, flags), remote, path,
            verify, progress)

    def get_files(self, files: Sequence[Tuple[PathType, PathType]], *,
                  verify: Union[bool, str] = False) -> None:
        """Downloads each (remote, local) pair of files, in one call over
        transfer_connections connections at once (one connection: one file
        after another, as get() copies each). The names are taken as they
        are. The first failure raises (OSError for a local one, FtpError
        otherwise) once the files under way have finished; no file is
        started after it, and the files copied stay. verify checks each file
        as get() does, and verification then tells the worst file's
        outcome."""
        self._named_files(self._lib.FtpGetNamedFilesA,
                          [(local, remote) for remote, local in files], verify)

    def put_files(self, files: Sequence[Tuple[PathType, PathType]], *,
                  verify: Union[bool, str] = False) -> None:
        """Uploads each (local, remote) pair of files as get_files()
        downloads them. Every local file is opened first: one that cannot be
        read raises OSError before anything is sent."""
        pairs = list(files)
        for local, _remote in pairs:
            open(os.fspath(local), "rb").close()
        self._named_files(self._lib.FtpPutNamedFilesA, pairs, verify)

    def _named_files(self, call: Callable[..., int], pairs: Sequence[Tuple[PathType, PathType]],
                     verify: Union[bool, str]) -> None:
        handle = self._ready()
        pairs = list(pairs)
        if not pairs:
            return
        locals_ = [os.fsencode(local) for local, _remote in pairs]
        remotes = [_text(remote, "remote") for _local, remote in pairs]
        local_array = (ctypes.c_char_p * len(pairs))(*locals_)
        remote_array = (ctypes.c_char_p * len(pairs))(*remotes)
        algorithm = _algorithm(verify) if isinstance(verify, str) else (
            _api.FTP_HASH_AUTO if verify else _api.FTP_HASH_NONE)
        self._check(self._lib.FtpSetTransferVerification(handle, algorithm))
        try:
            if call(handle, len(pairs), local_array, remote_array, 0) == _api.FTP_ERROR:
                code = self._lib.FtpGetLastError()
                if code in _LOCAL_ERRORS:
                    raise OSError(_errno.EIO, error_text(code))
                raise self._error()
        finally:
            if algorithm != _api.FTP_HASH_NONE:
                self._verification = _VERIFICATIONS.get(
                    self._lib.FtpGetTransferVerification(handle))
            self._lib.FtpSetTransferVerification(handle, _api.FTP_HASH_NONE)

    def put_parallel(self, local: PathType, remote: PathType,
                     progress: Optional[ProgressCallback] = None, *,
                     verify: Union[bool, str] = False) -> int:
        """Uploads the local path to remote in ranges over
        transfer_connections connections at once and returns its size, once
        a probe showed that the server writes a STOR after REST in place;
        the remote length, and the digests where the server has them, are
        checked after. A small file, one connection, or a server that does
        not write in place gets one ordinary upload. progress as for get();
        verify names the digest the check uses and records its outcome."""
        path = os.fspath(local)
        open(path, "rb").close()  # local errors are OSError, before anything is sent
        return self._whole_file(
            lambda h, l, r: self._lib.FtpPutFileParallelA(h, l, r, 0), remote, path, verify,
            progress)

    def mirror(self, local: PathType, remote: PathType, *, upload: bool = False,
               delete: bool = False, max_delete: int = 0, dry_run: bool = False,
               checksum: bool = False, verify: Union[bool, str] = False,
               include: Sequence[str] = (), exclude: Sequence[str] = (),
               time_zone_offset: Union[int, datetime.timedelta] = 0,
               on_action: Optional[Callable[["MirrorAction"], Any]] = None) -> "MirrorResult":
        """Makes the destination directory hold what the source holds,
        recursively: remote is the source unless upload=True. A file is copied
        when missing or when its size or time differs (checksum=True: its
        digest); each goes through a temporary name and gets the source's
        time, so a second run finds nothing to do. delete=True deletes what
        the source lacks, and with max_delete above 0 only when that is at
        most max_delete files (else nothing is deleted and DeleteLimitError
        is raised). dry_run=True reports every action and changes nothing.
        include and exclude are glob patterns on the path relative to the
        root (or on the name, without a "/"). time_zone_offset is how far the
        server's LIST times are east of UTC (minutes, or a timedelta), for
        servers without MLSD. verify checks every copy as get() does.
        on_action(action) is called for each action; returning False stops
        the mirror (FtpError with ERROR_FTP_CANCELED). Returns a
        MirrorResult; an exception carries the counts so far in .result."""
        handle = self._ready()
        if isinstance(time_zone_offset, datetime.timedelta):
            time_zone_offset = int(time_zone_offset.total_seconds() // 60)
        options = _api.FTPMIRROROPTIONS()
        options.dwSize = ctypes.sizeof(options)
        options.dwFlags = ((_api.FTP_MIRROR_UPLOAD if upload else 0) |
                           (_api.FTP_MIRROR_DELETE if delete else 0) |
                           (_api.FTP_MIRROR_DRY_RUN if dry_run else 0) |
                           (_api.FTP_MIRROR_CHECKSUM if checksum else 0) |
                           (_api.FTP_MIRROR_VERIFY if verify else 0))
        options.dwMaxDelete = _integer(max_delete, "max_delete")
        options.lTimeZoneOffset = _integer(time_zone_offset, "time_zone_offset")
        if isinstance(verify, str):
            options.dwHashAlgorithm = _algorithm(verify)
        texts = [b"\n".join(_text(p, "pattern") for p in patterns) if patterns else None
                 for patterns in (include, exclude)]
        options.lpszInclude, options.lpszExclude = texts
        raised: List[BaseException] = []

        def called(_handle: int, action: Any, _param: int) -> int:
            try:
                record = action.contents
                taken = MirrorAction(_MIRROR_ACTIONS.get(record.dwAction, "unknown"),
                                     _decode(record.szPath), record.qwFileSize,
                                     _VERIFICATIONS.get(record.dwVerify))
                return 0 if on_action(taken) is False else 1  # type: ignore[misc]
            except BaseException as exc:  # noqa: B902 - handed back to the caller
                raised.append(exc)
                return 0
        callback = _api.FTPMIRRORPROC(called) if on_action is not None else None
        if callback is not None:
            options.lpfnAction = callback
        rc = self._lib.FtpMirrorDirectoryA(handle, _text(local, "local"), _text(remote, "remote"),
                                           ctypes.byref(options))
        result = MirrorResult(options.dwFilesCopied, options.dwFilesDeleted,
                              options.dwFilesSkipped, options.dwFilesNotVerified,
                              options.qwBytesCopied)
        if raised:
            raise raised[0]
        if rc == _api.FTP_ERROR:
            error = self._error()
            error.result = result  # type: ignore[attr-defined]
            raise error
        return result

    @staticmethod
    def _verifiable(local: Any, partial: Any) -> str:
        """The path of a transfer that can be verified: a whole file, a path."""
        if partial:
            raise ValueError("verify needs the whole file: no offset, resume or append")
        if hasattr(local, "read") or hasattr(local, "write") or callable(local):
            raise ValueError("verify needs a local path, not a file object or callable")
        return os.fspath(local)

    def _whole_file(self, call: Callable[[int, bytes, bytes], int], remote: PathType,
                    local: str, verify: Union[bool, str],
                    progress: Optional[ProgressCallback]) -> int:
        """A whole-file transfer of the library, with verification as asked
        (kept only for the call); the bytes copied."""
        handle = self._ready()
        algorithm = _algorithm(verify) if isinstance(verify, str) else (
            _api.FTP_HASH_AUTO if verify else _api.FTP_HASH_NONE)
        raised: List[BaseException] = []

        def on_progress(event_handle: int, _event: int, _error: int, _param: int) -> None:
            try:
                status = _api.FTPTRANSFERSTATUSEX()
                if self._lib.FtpGetTransferStatusExA(event_handle, ctypes.byref(status)):
                    progress(status.qwBytesCopied,  # type: ignore[misc]
                             status.qwBytesTotal or None)
            except BaseException as exc:  # noqa: B902 - handed back to the caller
                raised.append(exc)
                self._lib.FtpCancel(event_handle)
        callback = _api.FTPEVENTPROC(on_progress)
        self._check(self._lib.FtpSetTransferVerification(handle, algorithm))
        try:
            if progress is not None:
                self._check(self._lib.FtpRegisterEvent(handle, _api.FTP_EVENT_PROGRESS,
                                                       callback, 0))
            result = call(handle, os.fsencode(local), _text(remote, "remote"))
            if raised:
                raise raised[0]
            if result == _api.FTP_ERROR:
                code = self._lib.FtpGetLastError()
                if code in _LOCAL_ERRORS:
                    raise OSError(_errno.EIO, error_text(code), local)
                raise self._error(_name(remote))
            if result > 0:  # answered without a data connection: nothing copied
                raise error_for(_api.ERROR_FTP_OPENFAIL, *self.last_reply)
            status = _api.FTPTRANSFERSTATUSEX()
            self._check(self._lib.FtpGetTransferStatusExA(handle, ctypes.byref(status)), 0)
            return status.qwBytesCopied
        finally:
            if progress is not None:
                self._lib.FtpRegisterEvent(handle, _api.FTP_EVENT_PROGRESS, _api.FTPEVENTPROC(), 0)
            if algorithm != _api.FTP_HASH_NONE:
                self._verification = _VERIFICATIONS.get(
                    self._lib.FtpGetTransferVerification(handle))
            self._lib.FtpSetTransferVerification(handle, _api.FTP_HASH_NONE)

    def _size_or_none(self, handle: int, remote: PathType) -> Optional[int]:
        size = ctypes.c_uint64()
        if self._lib.FtpGetFileLengthExA(handle, _text(remote, "remote"),
                                         ctypes.byref(size)) == _api.FTP_ERROR:
            return None
        return size.value

    def _copy_in(self, handle: int, remote: PathType, sink: Callable[[memoryview], Any],
                 offset: int,
                 total: Optional[int], progress: Optional[ProgressCallback]) -> int:
        stream = RemoteFile(self, remote, _api.FTP_FILE_READ, offset)
        copied, reported = 0, time.monotonic()
        buffer = ctypes.create_string_buffer(max(self._lib.FtpGetBufferSize(handle), 65536))
        view = memoryview(buffer)
        try:
            while True:
                count = stream.readinto(view)
                if not count:
                    break
                sink(view[:count])
                copied += count
                if progress is not None and time.monotonic() - reported >= 1:
                    reported = time.monotonic()
                    progress(copied, total)
        except BaseException:
            stream.abandon()
            raise
        stream.close()
        if progress is not None:
            progress(copied, total if total is not None else copied)
        return copied

    def _copy_out(self, handle: int, source: BinaryIO, remote: PathType, offset: int,
                  append: bool, total: Optional[int],
                  progress: Optional[ProgressCallback]) -> int:
        mode = _api.FTP_FILE_APPEND if append else _api.FTP_FILE_WRITE
        block = max(self._lib.FtpGetBufferSize(handle), 65536)
        stream = RemoteFile(self, remote, mode, offset)
        copied, reported = 0, time.monotonic()
        try:
            while True:
                data = source.read(block)
                if not data:
                    break
                stream.write(data)
                copied += len(data)
                if progress is not None and time.monotonic() - reported >= 1:
                    reported = time.monotonic()
                    progress(offset + copied, total)
        except BaseException:
            stream.abandon()
            raise
        stream.close()
        if progress is not None:
            progress(offset + copied, total)
        return copied

    # ---- streams --------------------------------------------------------

    def open(self, path: PathType, mode: str = "rb", encoding: str = "utf-8", *,
             offset: int = 0) -> IO[Any]:
        """A remote file as a file object: "rb" reads (RETR), "wb" writes
        (STOR), "ab" appends (APPE); without "b" the object reads or writes
        text in the given encoding. offset starts there (REST). One stream
        at a time per client, and no other command until it is closed (use
        "with"): other calls raise BusyError at once. Closing a read stream
        before its end aborts the transfer quietly."""
        if not isinstance(mode, str):
            raise TypeError("mode must be a str, not %s" % type(mode).__name__)
        kind = mode.replace("b", "").replace("t", "")
        modes = {"r": _api.FTP_FILE_READ, "w": _api.FTP_FILE_WRITE, "a": _api.FTP_FILE_APPEND}
        if kind not in modes or ("b" in mode and "t" in mode):
            raise ValueError("mode must be one of r, w, a, with b or t")
        raw = RemoteFile(self, path, modes[kind], _integer(offset, "offset"))
        if "b" in mode:
            return raw  # type: ignore[return-value]
        buffered: Any = io.BufferedReader(raw) if kind == "r" else io.BufferedWriter(raw)
        return io.TextIOWrapper(buffered, encoding=encoding)


def _trust(cafile: Optional[PathType], capath: Optional[PathType]) -> None:
    with _TRUST_LOCK:
        for value, variable in ((cafile, "SSL_CERT_FILE"), (capath, "SSL_CERT_DIR")):
            if value is None:
                continue
            path = os.fsdecode(os.fspath(value))
            if not os.access(path, os.R_OK):
                raise FileNotFoundError(2, "cannot read the trusted certificates", path)
            os.environ[variable] = path


def _connect_error(code: int, host: str, tls: Optional[str]) -> FtpError:
    """The connect's error, with the texts a user needs for the common causes."""
    if code == _api.ERROR_FTP_HOSTNAME:
        return error_for(code, message="the host name %r does not resolve" % host)
    if tls == "explicit" and (code in REPLY_ERRORS or code == _api.ERROR_FTP_SERVICE):
        return error_for(code, message="%s does not offer TLS: AUTH was refused (%s)"
                         % (host, error_text(code)))
    if tls and code in (_api.ERROR_FTP_TLS_NEGOTIATION_FAILED, _api.ERROR_FTP_READ,
                        _api.ERROR_FTP_CLOSED, _api.ERROR_FTP_TIMEOUT):
        kind = ConnectionError if code != _api.ERROR_FTP_TIMEOUT else None
        return error_for(code, kind=kind,
                         message="the TLS handshake with %s failed (%s): is it a %s server?"
                         % (host, error_text(code),
                            "plain FTP" if tls == "implicit" else "TLS"))
    return error_for(code)


_REMOTE_SIZE = re.compile(r"\((\d+) bytes\)")


class RemoteFile(io.RawIOBase):
    """A remote file opened for reading or writing (see Client.open)."""

    def __init__(self, client: Client, path: PathType, fu_mode: int, offset: int = 0) -> None:
        super().__init__()
        handle = client._ready()
        self._client = client
        self._lib = client._lib
        self._handle = handle
        self._reading = fu_mode == _api.FTP_FILE_READ
        self._ended = False
        self.name = _name(path)
        name = _text(path, "path")
        if offset < 0:
            raise ValueError("offset cannot be negative")
        if offset:
            client._check(self._lib.FtpRestartEx(handle, offset))
        rc = client._check(self._lib.FtpOpenFileA(handle, name, fu_mode), filename=self.name)
        if rc not in (125, 150):
            raise error_for(_api.ERROR_FTP_OPENFAIL, *client.last_reply, filename=self.name)
        client._stream = self

    def readable(self) -> bool:
        return self._reading

    def writable(self) -> bool:
        return not self._reading

    def _live(self) -> int:
        if self.closed:
            raise ValueError("I/O operation on closed file")
        return self._client._ready(self)

    def readinto(self, buffer: Any) -> int:
        handle = self._live()
        if not self._reading:
            raise io.UnsupportedOperation("not readable")
        view = memoryview(buffer).cast("B")
        size = min(len(view), _MAX_CALL)
        if size == 0 or self._ended:
            return 0
        target = (ctypes.c_char * size).from_buffer(view)
        while True:
            count = self._lib.FtpRead(handle, target, size)
            if count == _api.FTP_ERROR:
                if self._lib.FtpGetLastError() == _api.ERROR_FTP_EOF:
                    self._ended = True
                    return 0
                raise self._client._error()
            if count == 0 and not self._lib.FtpEndOfFile(handle):
                continue
            if count == 0:
                self._ended = True
            return count

    def write(self, data: Any) -> int:
        handle = self._live()
        if self._reading:
            raise io.UnsupportedOperation("not writable")
        view = memoryview(data).cast("B")
        sent = 0
        while sent < len(view):
            chunk = bytes(view[sent:sent + _MAX_CALL])
            count = self._lib.FtpWrite(handle, chunk, len(chunk))
            if count == _api.FTP_ERROR:
                raise self._client._error()
            sent += count
        return sent

    def abandon(self) -> None:
        """Closes the stream without checking the server's final reply."""
        if self.closed:
            return
        super().close()
        if self._client._stream is self:
            self._client._stream = None
            if self._client._handle == self._handle:
                self._lib.FtpCloseFile(self._handle)

    def close(self) -> None:
        """Ends the transfer and checks the server's final reply; a read
        stream closed before its end aborts the transfer without an error."""
        if self.closed:
            return
        super().close()
        if self._client._stream is not self:
            return
        self._client._stream = None
        if self._client._handle != self._handle:
            return
        result = self._lib.FtpCloseFile(self._handle)
        if result == _api.FTP_ERROR:
            code = self._lib.FtpGetLastError()
            if self._reading and not self._ended and code == _api.ERROR_FTP_CANCELED:
                return  # the abort the caller asked for by closing early
            raise self._client._error(self.name)
