"""The exceptions: one class for every failure, subclasses for the common kinds.

Failures of local files are the standard OSError subclasses
(FileNotFoundError, PermissionError, ...) with errno and filename, raised by
Python's own file calls; these classes are for what the library or the
server refused."""
import builtins
import errno as _errno
from typing import Optional, Type

from . import _api


class FtpError(Exception):
    """A call failed. ``code`` is the library's error code (``ERROR_FTP_*``),
    ``text`` its text, ``reply_code`` and ``reply`` the server's reply to the
    command that failed (0 and "" when the failure was not a reply)."""

    def __init__(self, code: int, text: Optional[str] = None, reply_code: int = 0,
                 reply: str = "", message: Optional[str] = None) -> None:
        self.code = code
        self.text = text if text is not None else error_text(code)
        self.reply_code = reply_code
        self.reply = reply
        if message is None:
            message = "%s (%d)" % (self.text, code)
            if reply_code:
                message += ": server replied %d %s" % (reply_code, reply.strip())
        self.message = message
        Exception.__init__(self, message)

    def __str__(self) -> str:
        return self.message

    @property
    def name(self) -> str:
        """The code's name, for example "ERROR_FTP_TIMEOUT"."""
        return _api.ERRORS.get(self.code, ("ERROR_FTP_UNKNOWN", None))[0]


class LoginError(FtpError):
    """The server (or a proxy) refused the user name, password or account."""


class NotFoundError(FtpError, builtins.FileNotFoundError):
    """The server refused access to a file or directory (reply 550: missing or
    not accessible). ``filename`` is the remote name asked for."""


class TimeoutError(FtpError, builtins.TimeoutError):  # noqa: A001 - the builtin is a base
    """The server did not answer within the client's time-out."""


class CertificateError(FtpError):
    """The server's TLS certificate failed verification."""


class ConnectionError(FtpError, builtins.ConnectionError):  # noqa: A001
    """The server could not be reached, or it closed the connection."""


class BusyError(FtpError):
    """The client is busy with a stream from open(): close that first. Nothing
    was sent to the server."""


class DigestMismatchError(FtpError):
    """A verified transfer's bytes differ from the server's file: the digests
    do not match. The local or remote copy stays as it was written."""


class DeleteLimitError(FtpError):
    """A mirror would delete more than max_delete files: it deleted none."""


_KINDS = {
    _api.ERROR_FTP_DIGEST_MISMATCH: DigestMismatchError,
    _api.ERROR_FTP_DELETE_LIMIT: DeleteLimitError,
    _api.ERROR_FTP_LOGIN: LoginError,
    _api.ERROR_FTP_NOLOGIN: LoginError,
    _api.ERROR_FTP_PROXYLOGIN: LoginError,
    _api.ERROR_FTP_ACCESS: NotFoundError,
    _api.ERROR_FTP_TIMEOUT: TimeoutError,
    _api.ERROR_FTP_SECURE_CERTIFICATE: CertificateError,
    _api.ERROR_FTP_CONNECT: ConnectionError,
    _api.ERROR_FTP_HOSTNAME: ConnectionError,
    _api.ERROR_FTP_CLOSED: ConnectionError,
    _api.ERROR_FTP_NOTAVAIL: ConnectionError,
}

# The errno each OSError-derived kind carries.
_ERRNOS = {
    NotFoundError: _errno.ENOENT,
    TimeoutError: _errno.ETIMEDOUT,
    ConnectionError: _errno.ECONNREFUSED,
}

#: The codes that stand for a reply of the server: only these carry it.
REPLY_ERRORS = frozenset([
    _api.ERROR_FTP_NOTREADY, _api.ERROR_FTP_NOTAVAIL, _api.ERROR_FTP_OPENFAIL,
    _api.ERROR_FTP_FILEBUSY, _api.ERROR_FTP_NOSPACE, _api.ERROR_FTP_COMMAND,
    _api.ERROR_FTP_ARGUMENT, _api.ERROR_FTP_CMDIMP, _api.ERROR_FTP_CMDSEQ,
    _api.ERROR_FTP_NOLOGIN, _api.ERROR_FTP_NOACCOUNT, _api.ERROR_FTP_ACCESS,
    _api.ERROR_FTP_FILEALLOC, _api.ERROR_FTP_FILENAME, _api.ERROR_FTP_UNEXPECTED,
    _api.ERROR_FTP_LOGIN, _api.ERROR_FTP_PROXYLOGIN, _api.ERROR_FTP_RESTART,
    _api.ERROR_FTP_DIRECTORY_EXISTS, _api.ERROR_FTP_BAD_PROT_LEVEL,
    _api.ERROR_FTP_CACHED_TLS_REQUIRED,
])


def error_text(code: int) -> str:
    """The library's text for an error code."""
    text = _api.ERRORS.get(code, (None, None))[1]
    return text if text is not None else "error %d" % code


def error_for(code: int, reply_code: int = 0, reply: str = "", message: Optional[str] = None,
              filename: Optional[str] = None, kind: Optional[Type[FtpError]] = None) -> FtpError:
    """The exception for an error code, of the subclass that fits it."""
    cls = kind or _KINDS.get(code, FtpError)
    # OSError's constructor reads its arguments itself: fill the fields by hand.
    error = cls.__new__(cls)
    FtpError.__init__(error, code, None, reply_code, reply, message)
    if isinstance(error, OSError):
        error.errno = _ERRNOS.get(cls)
        error.strerror = error.message
        error.filename = filename
    return error
