"""Finds, loads and starts the shared library, once per process."""
import atexit
import ctypes
import os
import threading

from . import _api

#: Environment variable naming the library file to load instead of searching.
LIBRARY_VARIABLE = "QNFCLI32_LIBRARY"

_lock = threading.Lock()
_library = None


def library():
    """The loaded library with its prototypes set, started on first use.

    The file named by $QNFCLI32_LIBRARY is loaded if set, else
    libqnfcli32.so.3 through the dynamic linker's normal search."""
    global _library
    with _lock:
        if _library is None:
            path = os.environ.get(LIBRARY_VARIABLE) or _api.SONAME
            lib = _api.bind(ctypes.CDLL(path))
            if not lib.FtpInitializeA(None, None):
                raise OSError("libqnfcli32 could not start its socket layer")
            atexit.register(lib.FtpUninitialize)
            _library = lib
        return _library
