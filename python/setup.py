"""Installs the qnfcli32 package from the source tree, without network:

    pip install --no-build-isolation ./python

The low layer (qnfcli32/_api.py) is generated from the public headers at build
time, as the CMake build does."""
import os
import subprocess
import sys
import tempfile

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
VERSION = "3.60.3650"


class BuildWithApi(build_py):
    def run(self):
        super().run()
        tools = os.path.join(SOURCE, "tools", "interface")
        headers = [os.path.join(SOURCE, "include", h) for h in ("qnfcli32.h", "qnfwin.h")]
        target = os.path.join(self.build_lib, "qnfcli32", "_api.py")
        with tempfile.TemporaryDirectory() as scratch:
            description = os.path.join(scratch, "qnfcli32.json")
            subprocess.run([sys.executable, os.path.join(tools, "describe.py"), "--version",
                            VERSION, "--soname", "libqnfcli32.so.3", "--output", description]
                           + headers, check=True)
            subprocess.run([sys.executable, os.path.join(tools, "make_python_api.py"),
                            description, target], check=True)


setup(
    name="qnfcli32",
    version=VERSION,
    description="FTP and FTPS client (ctypes binding of libqnfcli32)",
    packages=["qnfcli32"],
    python_requires=">=3.8",
    cmdclass={"build_py": BuildWithApi},
)
