"""The client: a connection to one FTP server, for Python programmers."""
import ctypes
import datetime
import io
import os

from . import _api
from ._library import library
from .errors import FtpError, error_for

_REPLY_SIZE = 2048
_PATH_SIZE = 1024
# Errors after which the connection may still owe a reply: asking for the last
# reply then would wait for it again.
_NO_REPLY_ASKED = {
    _api.ERROR_FTP_TIMEOUT, _api.ERROR_FTP_CLOSED, _api.ERROR_FTP_READ,
    _api.ERROR_FTP_WRITE, _api.ERROR_FTP_HANDLE, _api.ERROR_FTP_BLOCKED,
}
_AUTH_OPTIONS = {
    "TLS": _api.FTP_OPTION_SECURE_AUTH_TLS,
    "SSL": _api.FTP_OPTION_SECURE_AUTH_SSL,
    "TLS-P": 0,
}


def _remote(text):
    """A remote name or command text as the library takes it: UTF-8."""
    if text is None:
        return None
    if isinstance(text, bytes):
        data = text
    else:
        data = str(text).encode("utf-8", "surrogateescape")
    if b"\0" in data:
        raise ValueError("a name or command cannot hold a NUL character")
    return data


def _local(path):
    """A local path as the file system takes it."""
    data = os.fsencode(path)
    if b"\0" in data:
        raise ValueError("a path cannot hold a NUL character")
    return data


def _decode(data):
    return data.decode("utf-8", "surrogateescape")


def _datetime(st):
    if st.wYear == 0:
        return None
    try:
        return datetime.datetime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond)
    except ValueError:
        return None


class FileInfo:
    """One file of a listing or of a status query."""

    __slots__ = ("name", "size", "is_dir", "mtime", "owner", "group", "permissions", "links")

    def __init__(self, name, size, is_dir, mtime, owner="", group="", permissions=0, links=0):
        self.name = name
        self.size = size
        self.is_dir = is_dir
        self.mtime = mtime  #: a naive datetime, as the server lists it; None when unknown
        self.owner = owner
        self.group = group
        self.permissions = permissions  #: FILE_* bits
        self.links = links

    @classmethod
    def _from_status(cls, status):
        return cls(_decode(status.szFileName), status.dwFileSize, bool(status.bIsDirectory),
                   _datetime(status.stFileDate), _decode(status.szFileOwner),
                   _decode(status.szFileGroup), status.dwFilePerms, status.dwFileLinks)

    def __repr__(self):
        return "FileInfo(name=%r, size=%d, is_dir=%r, mtime=%r)" % (
            self.name, self.size, self.is_dir, self.mtime)


class Client:
    """A connection to an FTP server, logged in when a user is given.

    ::

        with Client("ftp.example.org", "user", "secret", tls="explicit") as ftp:
            for entry in ftp.listdir("/pub"):
                print(entry.name, entry.size, entry.mtime)

    tls is None (plain), "explicit" (AUTH after a plain greeting) or
    "implicit" (TLS from the start; port 990 by default); auth chooses the
    AUTH argument ("TLS", "SSL" or "TLS-P"). verify=False accepts a server
    certificate that fails verification. Certificates are verified against
    the system's trusted roots, or those of $SSL_CERT_FILE / $SSL_CERT_DIR.

    Paths are str (sent as UTF-8) or bytes. Transfers are binary unless
    binary=False. A client belongs to the thread that made it.
    """

    def __init__(self, host, user=None, password=None, *, port=0, timeout=60, tls=None,
                 verify=True, auth="TLS", account=None, passive=True, binary=True,
                 buffer_size=None):
        self._lib = library()
        self._handle = _api.INVALID_CLIENT
        options = 0
        if tls == "explicit":
            if auth not in _AUTH_OPTIONS:
                raise ValueError("auth must be one of %s" % ", ".join(_AUTH_OPTIONS))
            options = _api.FTP_OPTION_SECURE | _api.FTP_OPTION_SECURE_AUTH | _AUTH_OPTIONS[auth]
        elif tls == "implicit":
            options = _api.FTP_OPTION_SECURE
        elif tls is not None:
            raise ValueError("tls must be None, 'explicit' or 'implicit'")
        if tls and not verify:
            options |= _api.FTP_OPTION_SECURE_UNVERIFIED
        handle = self._lib.FtpConnectExA(_remote(host), port, timeout, options)
        if handle == _api.INVALID_CLIENT:
            raise error_for(self._lib.FtpGetLastError())
        self._handle = handle
        try:
            self._lib.FtpSetPassiveMode(handle, 1 if passive else 0)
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

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    @property
    def closed(self):
        return self._handle == _api.INVALID_CLIENT

    @property
    def handle(self):
        """The library's client handle, for calls through qnfcli32.api."""
        return self._handle

    def close(self):
        """Sends QUIT and releases the client; calling it again does nothing."""
        if self._handle != _api.INVALID_CLIENT:
            handle, self._handle = self._handle, _api.INVALID_CLIENT
            self._lib.FtpDisconnect(handle)

    # ---- errors ---------------------------------------------------------

    def _error(self):
        code = self._lib.FtpGetLastError()
        reply_code, reply = 0, ""
        if self._handle != _api.INVALID_CLIENT and code not in _NO_REPLY_ASKED:
            reply_code, reply = self.last_reply
            if reply_code < 0:
                reply_code, reply = 0, ""
        return error_for(code, reply_code, reply)

    def _check(self, result, failure=_api.FTP_ERROR):
        if self._handle == _api.INVALID_CLIENT:
            raise error_for(_api.ERROR_FTP_HANDLE)
        if result == failure:
            raise self._error()
        return result

    # ---- commands -------------------------------------------------------

    @property
    def last_reply(self):
        """(code, text) of the server's last reply."""
        code = self._lib.FtpGetResultCode(self._handle)
        buffer = ctypes.create_string_buffer(_REPLY_SIZE)
        length = self._lib.FtpGetResultStringA(self._handle, buffer, _REPLY_SIZE)
        return code, _decode(buffer.raw[:max(length, 0)])

    def login(self, user, password=None, account=None):
        lib = self._lib
        return self._check(lib.FtpLoginA(self._handle, _remote(user), _remote(password),
                                         _remote(account)))

    def command(self, command, argument=None):
        """Sends one command; returns (code, text) of a positive reply."""
        self._check(self._lib.FtpCommandA(self._handle, _remote(command), _remote(argument)))
        return self.last_reply

    def pwd(self):
        buffer = ctypes.create_string_buffer(_PATH_SIZE)
        self._check(self._lib.FtpGetDirectoryA(self._handle, buffer, _PATH_SIZE))
        return _decode(buffer.value)

    def cwd(self, path):
        self._check(self._lib.FtpChangeDirectoryA(self._handle, _remote(path)))

    def cdup(self):
        self._check(self._lib.FtpChangeDirectoryUp(self._handle))

    def mkdir(self, path):
        self._check(self._lib.FtpCreateDirectoryA(self._handle, _remote(path)))

    def rmdir(self, path):
        self._check(self._lib.FtpRemoveDirectoryA(self._handle, _remote(path)))

    def delete(self, path):
        self._check(self._lib.FtpRemoveFileA(self._handle, _remote(path)))

    def rename(self, old, new):
        self._check(self._lib.FtpRenameFileA(self._handle, _remote(old), _remote(new)))

    def size(self, path):
        size = ctypes.c_uint32()
        self._check(self._lib.FtpGetFileLengthA(self._handle, _remote(path), ctypes.byref(size)))
        return size.value

    def stat(self, path):
        """A FileInfo for one remote file, from the server's STAT."""
        status = _api.FTPFILESTATUS()
        self._check(self._lib.FtpGetFileStatusA(self._handle, _remote(path),
                                                ctypes.byref(status)), failure=0)
        return FileInfo._from_status(status)

    def security(self):
        """How the control connection is protected, as a dict of the record's
        fields (protocol, cipher, ..., cert_issuer, cert_subject)."""
        info = _api.SECURITYINFO()
        info.dwSize = ctypes.sizeof(info)
        self._check(self._lib.FtpGetSecurityInformationA(self._handle, ctypes.byref(info)),
                    failure=0)
        return {
            "protocol": info.dwProtocol, "cipher": info.dwCipher,
            "cipher_strength": info.dwCipherStrength, "hash": info.dwHash,
            "key_exchange": info.dwKeyExchange, "cert_status": info.dwCertStatus,
            "cert_issuer": _decode(info.lpszCertIssuer or b""),
            "cert_subject": _decode(info.lpszCertSubject or b""),
        }

    # ---- listings -------------------------------------------------------

    def listdir(self, path=None):
        """Iterates over a directory listing, yielding FileInfo objects as the
        listing is read. The listing's data connection stays open until the
        iteration ends (or the iterator is closed)."""
        lib, handle = self._lib, self._handle
        rc = self._check(lib.FtpOpenDirectoryA(handle, _remote(path)))
        opened = rc in (125, 150)
        try:
            status = _api.FTPFILESTATUS()
            found = lib.FtpGetFirstFileA(handle, ctypes.byref(status))
            while found:
                yield FileInfo._from_status(status)
                found = lib.FtpGetNextFileA(handle, ctypes.byref(status))
            code = lib.FtpGetLastError()
            if code not in (_api.ERROR_FTP_ENDOFLIST, _api.ERROR_FTP_NOFILELIST):
                raise self._error()
        finally:
            if opened and self._handle == handle:
                closing = lib.FtpCloseDirectory(handle)
        if opened and closing == _api.FTP_ERROR:
            raise self._error()

    # ---- whole files ----------------------------------------------------

    def get(self, remote, local, progress=None, append=False):
        """Downloads remote into the local file. progress, when given, is
        called as progress(bytes_copied, bytes_total) during the transfer (at
        most once a second, and at the end); bytes_total is None when the
        size is unknown. An exception it raises cancels the transfer."""
        self._transfer(self._lib.FtpGetFileA, _local(local), _remote(remote), append, progress)

    def put(self, local, remote, progress=None, append=False):
        """Uploads the local file to remote; progress as for get()."""
        self._transfer(self._lib.FtpPutFileA, _local(local), _remote(remote), append, progress)

    def _transfer(self, function, local, remote, append, progress):
        lib, handle = self._lib, self._handle
        raised = []
        callback = None
        if progress is not None:
            def on_progress(client, event, error, param):
                try:
                    status = _api.FTPTRANSFERSTATUS()
                    if lib.FtpGetTransferStatusA(client, ctypes.byref(status)):
                        progress(status.dwBytesCopied, status.dwBytesTotal or None)
                except BaseException as exc:  # re-raised once the library returns
                    raised.append(exc)
                    lib.FtpCancel(client)
            callback = _api.FTPEVENTPROC(on_progress)
            self._check(lib.FtpRegisterEvent(handle, _api.FTP_EVENT_PROGRESS, callback, 0))
        try:
            result = function(handle, local, remote, 1 if append else 0)
        finally:
            if callback is not None and self._handle == handle:
                lib.FtpRegisterEvent(handle, _api.FTP_EVENT_PROGRESS, _api.FTPEVENTPROC(), 0)
        if raised:
            raise raised[0]
        self._check(result)
        if result > 0:
            # The server answered without a data connection: nothing was copied.
            raise error_for(_api.ERROR_FTP_OPENFAIL, *self.last_reply)

    # ---- streams --------------------------------------------------------

    def open(self, path, mode="rb", encoding="utf-8"):
        """A remote file as a file object: "rb" reads (RETR), "wb" writes
        (STOR), "ab" appends (APPE); without "b" the object reads or writes
        text in the given encoding. One stream at a time per client; close it
        (or use "with") before the next command."""
        kind = mode.replace("b", "").replace("t", "")
        modes = {"r": _api.FTP_FILE_READ, "w": _api.FTP_FILE_WRITE, "a": _api.FTP_FILE_APPEND}
        if kind not in modes or ("b" in mode and "t" in mode):
            raise ValueError("mode must be one of r, w, a, with b or t")
        raw = RemoteFile(self, path, modes[kind])
        if "b" in mode:
            return raw
        buffered = io.BufferedReader(raw) if kind == "r" else io.BufferedWriter(raw)
        return io.TextIOWrapper(buffered, encoding=encoding)


class RemoteFile(io.RawIOBase):
    """A remote file opened for reading or writing (see Client.open)."""

    def __init__(self, client, path, fu_mode):
        super().__init__()
        self._client = client
        self._lib = client._lib
        self._handle = client._handle
        self._reading = fu_mode == _api.FTP_FILE_READ
        self.name = path
        rc = client._check(self._lib.FtpOpenFileA(self._handle, _remote(path), fu_mode))
        if rc not in (125, 150):
            raise error_for(_api.ERROR_FTP_OPENFAIL, *client.last_reply)

    def readable(self):
        return self._reading

    def writable(self):
        return not self._reading

    def readinto(self, buffer):
        if self.closed:
            raise ValueError("I/O operation on closed file")
        if not self._reading:
            raise io.UnsupportedOperation("not readable")
        view = memoryview(buffer).cast("B")
        size = min(len(view), 1 << 30)
        if size == 0:
            return 0
        target = (ctypes.c_char * size).from_buffer(view)
        count = self._lib.FtpRead(self._handle, target, size)
        if count == _api.FTP_ERROR:
            if self._lib.FtpGetLastError() == _api.ERROR_FTP_EOF:
                return 0
            raise self._client._error()
        return count

    def write(self, data):
        if self.closed:
            raise ValueError("I/O operation on closed file")
        if self._reading:
            raise io.UnsupportedOperation("not writable")
        data = bytes(data)
        sent = 0
        while sent < len(data):
            chunk = data[sent:sent + (1 << 30)]
            count = self._lib.FtpWrite(self._handle, chunk, len(chunk))
            if count == _api.FTP_ERROR:
                raise self._client._error()
            sent += count
        return sent

    def close(self):
        if self.closed:
            return
        super().close()
        if self._client._handle == self._handle:
            self._client._check(self._lib.FtpCloseFile(self._handle))
