"""qnfcli32: FTP and FTPS client.

The ``Client`` class is the interface for Python programs; ``api`` is the
library's flat C interface as ctypes prototypes, with every constant, and
``library()`` the loaded library for calling it directly.

The shared library is taken from the file named by $QNFCLI32_LIBRARY, else
found as libqnfcli32.so.3 in the lib directory of the prefix the package was
installed under, else through the dynamic linker's normal search.
"""
from . import _api as api
from ._library import LIBRARY_VARIABLE, library
from .client import (DEFAULT_BUFFER_SIZE, Client, FileInfo, MirrorAction, MirrorResult,
                     RemoteFile, SecurityWarning)
from .errors import (BusyError, CertificateError, ConnectionError, DeleteLimitError,
                     DigestMismatchError, FtpError, LoginError, NotFoundError, TimeoutError)

__version__ = api.VERSION
__all__ = [
    "api", "library", "LIBRARY_VARIABLE", "DEFAULT_BUFFER_SIZE", "Client", "FileInfo",
    "RemoteFile", "SecurityWarning", "FtpError", "LoginError", "NotFoundError", "TimeoutError",
    "CertificateError", "ConnectionError", "BusyError", "DigestMismatchError",
    "DeleteLimitError", "MirrorAction", "MirrorResult",
]
