"""The exceptions: one class for every failure, subclasses for the common kinds."""
import builtins

from . import _api


class FtpError(Exception):
    """A call failed. ``code`` is the library's error code (``ERROR_FTP_*``),
    ``text`` its text, ``reply_code`` and ``reply`` the server's last reply
    (0 and "" when there was none)."""

    def __init__(self, code, text=None, reply_code=0, reply=""):
        self.code = code
        self.text = text if text is not None else error_text(code)
        self.reply_code = reply_code
        self.reply = reply
        message = "%s (%d)" % (self.text, code)
        if reply_code:
            message += ": server replied %d %s" % (reply_code, reply.strip())
        super().__init__(message)

    @property
    def name(self):
        """The code's name, for example "ERROR_FTP_TIMEOUT"."""
        return _api.ERRORS.get(self.code, ("ERROR_FTP_UNKNOWN", None))[0]


class LoginError(FtpError):
    """The server (or a proxy) refused the user name, password or account."""


class NotFoundError(FtpError, builtins.FileNotFoundError):
    """The server refused access to a file or directory (reply 550: missing or
    not accessible)."""


class TimeoutError(FtpError, builtins.TimeoutError):  # noqa: A001 - the builtin is a base
    """The server did not answer within the client's time-out."""


class CertificateError(FtpError):
    """The server's TLS certificate failed verification."""


class ConnectionError(FtpError, builtins.ConnectionError):  # noqa: A001
    """The server could not be reached, or it closed the connection."""


_KINDS = {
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


def error_text(code):
    text = _api.ERRORS.get(code, (None, None))[1]
    return text if text is not None else "error %d" % code


def error_for(code, reply_code=0, reply=""):
    """The exception for an error code, of the subclass that fits it."""
    # OSError's constructor reads its arguments itself; give it only the message.
    cls = _KINDS.get(code, FtpError)
    error = cls.__new__(cls)
    FtpError.__init__(error, code, None, reply_code, reply)
    return error
