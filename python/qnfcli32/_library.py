"""Finds, loads and starts the shared library, once per process."""
import atexit
import ctypes
import os
import sysconfig
import threading
from typing import Any, List

from . import _api

#: Environment variable naming the library file to load instead of searching.
LIBRARY_VARIABLE = "QNFCLI32_LIBRARY"

_lock = threading.Lock()
_library = None


def _beside_package() -> List[str]:
    """Where an install under one prefix put the library: <prefix>/lib (or its
    multiarch directory) holds both the library and python3*/*-packages/qnfcli32."""
    here = os.path.dirname(os.path.abspath(__file__))
    multiarch = sysconfig.get_config_var("MULTIARCH") or ""
    found = []
    directory = here
    for _ in range(3):
        directory = os.path.dirname(directory)
        candidates = [os.path.join(directory, _api.SONAME)]
        if multiarch:
            candidates.append(os.path.join(directory, multiarch, _api.SONAME))
        found += [c for c in candidates if os.path.isfile(c) and c not in found]
    return found


def _load() -> Any:
    named = os.environ.get(LIBRARY_VARIABLE)
    candidates = [named] if named else _beside_package() + [_api.SONAME]
    failures = []
    for path in candidates:
        try:
            return ctypes.CDLL(path)
        except OSError as exc:
            failures.append(str(exc))
    where = ("the file named by $%s" % LIBRARY_VARIABLE if named else
             "%s beside the package or through the system's library search" % _api.SONAME)
    raise OSError("qnfcli32: cannot load %s (%s); install the library or set $%s to its file"
                  % (where, "; ".join(failures), LIBRARY_VARIABLE))


def library() -> Any:
    """The loaded library with its prototypes set, started on first use.

    The file named by $QNFCLI32_LIBRARY is loaded if set; else the
    libqnfcli32.so.3 installed under the same prefix as the package (its lib
    directory, or that directory's multiarch subdirectory); else the one the
    dynamic linker's normal search finds."""
    global _library
    with _lock:
        if _library is None:
            lib = _api.bind(_load())
            if not lib.FtpInitializeA(None, None):
                raise OSError("libqnfcli32 could not start its socket layer")
            atexit.register(lib.FtpUninitialize)
            _library = lib
        return _library
