"""qnfcli32: FTP and FTPS client.

The ``Client`` class is the interface for Python programs; ``api`` is the
library's flat C interface as ctypes prototypes, with every constant, and
``library()`` the loaded library for calling it directly.

The shared library is found as libqnfcli32.so.3 by the dynamic linker's
normal search, or taken from the file named by $QNFCLI32_LIBRARY.
"""
from . import _api as api
from ._library import LIBRARY_VARIABLE, library
from .client import Client, FileInfo, RemoteFile
from .errors import (CertificateError, ConnectionError, FtpError, LoginError, NotFoundError,
                     TimeoutError)

__version__ = api.VERSION
__all__ = [
    "api", "library", "LIBRARY_VARIABLE", "Client", "FileInfo", "RemoteFile", "FtpError",
    "LoginError", "NotFoundError", "TimeoutError", "CertificateError", "ConnectionError",
]
