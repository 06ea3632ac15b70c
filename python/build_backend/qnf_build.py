"""A build backend for the qnfcli32 package (PEP 517): builds the wheel with the
standard library alone, writing qnfcli32/_api.py from the headers of the source
tree (include/) with tools/interface, as the CMake build does."""
import base64
import hashlib
import os
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.dirname(HERE)
NAME = "qnfcli32"
VERSION = "3.60.3650"
SONAME = "libqnfcli32.so.3"
DIST_INFO = "%s-%s.dist-info" % (NAME, VERSION)
METADATA = """Metadata-Version: 2.1
Name: qnfcli32
Version: %s
Summary: FTP and FTPS client (ctypes binding of libqnfcli32)
Requires-Python: >=3.8
""" % VERSION
WHEEL = """Wheel-Version: 1.0
Generator: qnf_build
Root-Is-Purelib: true
Tag: py3-none-any
"""


def _generated_api(scratch):
    tools = os.path.join(SOURCE, "tools", "interface")
    headers = [os.path.join(SOURCE, "include", h) for h in ("qnfcli32.h", "qnfwin.h")]
    description = os.path.join(scratch, "qnfcli32.json")
    target = os.path.join(scratch, "_api.py")
    subprocess.run([sys.executable, os.path.join(tools, "describe.py"), "--version", VERSION,
                    "--soname", SONAME, "--output", description] + headers, check=True)
    subprocess.run([sys.executable, os.path.join(tools, "make_python_api.py"), description,
                    target], check=True)
    with open(target, "rb") as f:
        return f.read()


def _files(scratch):
    package = os.path.join(HERE, NAME)
    for name in sorted(os.listdir(package)):
        if name.endswith(".py") or name == "py.typed":
            if name == "_api.py":
                continue
            with open(os.path.join(package, name), "rb") as f:
                yield "%s/%s" % (NAME, name), f.read()
    yield NAME + "/_api.py", _generated_api(scratch)


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    target = os.path.join(metadata_directory, DIST_INFO)
    os.makedirs(target, exist_ok=True)
    for name, text in (("METADATA", METADATA), ("WHEEL", WHEEL)):
        with open(os.path.join(target, name), "w", encoding="utf-8") as f:
            f.write(text)
    return DIST_INFO


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    wheel = "%s-%s-py3-none-any.whl" % (NAME, VERSION)
    records = []
    with tempfile.TemporaryDirectory() as scratch, \
            zipfile.ZipFile(os.path.join(wheel_directory, wheel), "w",
                            zipfile.ZIP_DEFLATED) as archive:
        entries = list(_files(scratch))
        entries += [(DIST_INFO + "/METADATA", METADATA.encode()),
                    (DIST_INFO + "/WHEEL", WHEEL.encode())]
        for name, data in entries:
            archive.writestr(name, data)
            records.append(_record_line(name, data))
        records.append(DIST_INFO + "/RECORD,,")
        archive.writestr(DIST_INFO + "/RECORD", "\n".join(records) + "\n")
    return wheel
