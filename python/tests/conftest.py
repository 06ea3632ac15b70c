"""Real vsftpd servers for the tests, started through scripts/ftp-servers.

The package under test and its library must be named explicitly: PYTHONPATH
holds the package, $QNFCLI32_LIBRARY the library file of the same build, so
that no installed copy is picked up."""
import os
import subprocess
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.environ.get("QNF_FTP_SERVERS",
                        os.path.normpath(os.path.join(HERE, "..", "..", "scripts", "ftp-servers")))
STATE = os.environ.get("QNF_FTP_STATE", "/tmp/qnf-ftp-servers")


def pytest_configure(config):
    if not os.environ.get("QNFCLI32_LIBRARY"):
        raise pytest.UsageError("set QNFCLI32_LIBRARY to the library under test")


BINARIES = {"vsftpd": "/usr/sbin/vsftpd",
            "proftpd": "/opt/qnf-servers/proftpd/usr/sbin/proftpd",
            "pureftpd": "/opt/qnf-servers/pure-ftpd/usr/sbin/pure-ftpd",
            "socks5": "/usr/sbin/danted"}


def _unavailable(kind):
    if not os.access(BINARIES[kind], os.X_OK):
        return kind + " is not installed: run scripts/install-deps"
    if not os.access(SCRIPT, os.X_OK):
        return "no server script at " + SCRIPT
    if os.geteuid() != 0:
        return "server tests need root"
    return None


class Server:
    def __init__(self, tls, kind="vsftpd"):
        self.tls = tls
        self.kind = kind
        os.makedirs(STATE, exist_ok=True)
        self.dir = tempfile.mkdtemp(prefix=kind + ".", dir=STATE)
        command = [SCRIPT, "start", kind]
        if tls:
            command += ["--tls", tls]
        command += ["--owner", str(os.getpid()), self.dir]
        done = subprocess.run(command, capture_output=True, text=True)
        self.values = dict(line.split("=", 1) for line in done.stdout.splitlines() if "=" in line)
        if done.returncode != 0 or not self.values.get("PORT"):
            self.stop()
            raise RuntimeError(kind + " did not start: " + done.stderr)
        self.port = int(self.values["PORT"])
        self.user = self.values["USER"]
        self.password = self.values["PASSWORD"]
        self.root = self.values["ROOT"]
        self.ca_file = self.values.get("CA_FILE", "")

    def stop(self):
        subprocess.run([SCRIPT, "stop", self.dir], capture_output=True)

    def path(self, name):
        """Where a name of the login directory lies on disk."""
        return os.path.join(self.root, name)


def start_server(tls, kind="vsftpd"):
    why = _unavailable(kind)
    if why:
        if os.environ.get("QNF_REQUIRE_REAL_SERVERS", "0") != "0":
            pytest.fail(why)
        pytest.skip(why)
    return Server(tls, kind)


@pytest.fixture(scope="session", params=[None, "explicit"], ids=["plain", "explicit-tls"])
def server(request):
    s = start_server(request.param)
    yield s
    s.stop()


@pytest.fixture(scope="session")
def tls_server():
    s = start_server("explicit")
    yield s
    s.stop()


@pytest.fixture(scope="session")
def vsftpd():
    """A plain vsftpd: LIST only, no MLSD."""
    s = start_server(None)
    yield s
    s.stop()


@pytest.fixture(scope="session")
def proftpd():
    """A plain proftpd: MLSD and MLST."""
    s = start_server(None, "proftpd")
    yield s
    s.stop()


@pytest.fixture(scope="session")
def pureftpd():
    """A plain pure-ftpd: MFMT for file times, no digests."""
    s = start_server(None, "pureftpd")
    yield s
    s.stop()


@pytest.fixture(scope="session")
def socks5():
    """A SOCKS5 proxy on 127.0.0.2 that connects out from there."""
    s = start_server(None, "socks5")
    yield s
    s.stop()


def login(server, **options):
    """A client logged in to a server of the session."""
    import qnfcli32
    options = dict(dict(port=server.port, timeout=20, tls=server.tls), **options)
    return qnfcli32.Client("127.0.0.1", server.user, server.password, **options)


@pytest.fixture
def trust(monkeypatch):
    """Makes the client trust a server's throw-away CA."""
    def trust_server(server):
        if server.ca_file:
            monkeypatch.setenv("SSL_CERT_FILE", server.ca_file)
    return trust_server


@pytest.fixture
def connect(server, trust):
    """Opens clients logged in to the session's server."""
    import qnfcli32
    trust(server)
    opened = []

    def open_client(**options):
        client = qnfcli32.Client("127.0.0.1", server.user, server.password, port=server.port,
                                 timeout=20, tls=server.tls, **options)
        opened.append(client)
        return client
    yield open_client
    for client in opened:
        client.close()
