"""What the Python client reports against real servers: sizes past 4 GiB, links,
MLSD times with seconds, a busy client, local file errors, resumed transfers."""
import datetime
import errno
import io
import os
import pathlib
import threading
import warnings

import pytest

import qnfcli32
from qnfcli32 import api

from conftest import login

HUGE = 5 << 30
TAIL = b"the last sixteen"


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def owned(server, name):
    """A directory of the served tree the FTP user may write into."""
    path = server.path(name)
    os.makedirs(path, exist_ok=True)
    os.chown(path, *[os.stat(server.root)[i] for i in (4, 5)])
    return path


@pytest.fixture(scope="module", params=["vsftpd", "proftpd"])
def any_server(request):
    return request.getfixturevalue(request.param)


@pytest.fixture(scope="module")
def huge(any_server):
    """A sparse 5 GiB file whose last bytes are known."""
    path = any_server.path("huge.bin")
    with open(path, "wb") as f:
        f.truncate(HUGE - len(TAIL))
        f.seek(HUGE - len(TAIL))
        f.write(TAIL)
    yield "huge.bin"
    os.unlink(path)


def test_sizes_past_four_gib_are_exact(any_server, huge):
    with login(any_server) as ftp:
        assert ftp.size(huge) == HUGE
        assert ftp.stat(huge).size == HUGE
        assert {e.name: e.size for e in ftp.listdir()}[huge] == HUGE
        # A restart past 4 GiB, into a callback.
        blocks = []
        assert ftp.get(huge, blocks.append, offset=HUGE - len(TAIL)) == len(TAIL)
        assert b"".join(blocks) == TAIL


def test_a_link_is_a_link_with_its_target(any_server):
    tree = owned(any_server, "links")
    write(os.path.join(tree, "a.txt"), b"12345")
    os.makedirs(os.path.join(tree, "sub"), exist_ok=True)
    for name, target in (("to-file", "a.txt"), ("to-dir", "sub")):
        if not os.path.islink(os.path.join(tree, name)):
            os.symlink(target, os.path.join(tree, name))
    with login(any_server) as ftp:
        entries = {e.name: e for e in ftp.listdir("links")}
        assert set(entries) == {"a.txt", "sub", "to-file", "to-dir"}
        kinds = {n: (e.is_dir, e.is_link, e.link_target) for n, e in entries.items()}
        assert kinds == {"a.txt": (False, False, None), "sub": (True, False, None),
                         "to-file": (False, True, "a.txt"), "to-dir": (False, True, "sub")}
        assert entries["a.txt"].permissions == 0o644
        assert entries["sub"].permissions == 0o755
        # The walk lists links as files and does not follow them.
        walked = [(d, sorted(ds), sorted(fs)) for d, ds, fs in ftp.walk("links")]
        assert walked == [("links", ["sub"], ["a.txt", "to-dir", "to-file"]),
                          ("links/sub", [], [])]


@pytest.mark.parametrize("mlsd, second", [(True, 37), (False, 0)])
def test_mlsd_times_keep_their_seconds(proftpd, mlsd, second):
    path = proftpd.path("timed.txt")
    write(path, b"t")
    # Recent, for LIST to show the time of day.
    when = (datetime.datetime.utcnow() - datetime.timedelta(days=20)).replace(
        minute=6, second=37, microsecond=0)
    stamp = when.replace(tzinfo=datetime.timezone.utc).timestamp()
    os.utime(path, (stamp, stamp))
    with login(proftpd, mlsd=mlsd) as ftp:
        listed = {e.name: e for e in ftp.listdir()}["timed.txt"].mtime
        assert (listed.minute, listed.second) == (6, second)
        if mlsd:
            assert listed == when
            assert ftp.stat("timed.txt").mtime == when
            facts = dict(ftp.mlsd(facts=["modify", "type"]))["timed.txt"]
            assert facts == {"modify": when.strftime("%Y%m%d%H%M%S"), "type": "file"}
        assert ftp.mtime("timed.txt") == when


def test_a_busy_client_refuses_commands_at_once(vsftpd):
    write(vsftpd.path("stream.bin"), os.urandom(4 << 20))
    with login(vsftpd) as ftp:
        stream = ftp.open("stream.bin")
        assert len(stream.read(1000)) == 1000
        for call in (ftp.pwd, lambda: ftp.size("stream.bin"), lambda: list(ftp.listdir()),
                     lambda: ftp.open("stream.bin")):
            with pytest.raises(qnfcli32.BusyError) as caught:
                call()
            assert "stream.bin" in str(caught.value)
            assert caught.value.reply_code == 0
        stream.close()  # half-read: aborted without an error
        assert ftp.pwd() == "/"
        # A listing half iterated holds nothing: commands go on.
        listing = ftp.listdir()
        next(listing)
        assert ftp.pwd() == "/"


def test_local_file_errors_are_os_errors_before_anything_is_sent(vsftpd, tmp_path):
    write(vsftpd.path("small.txt"), b"small")
    with login(vsftpd) as ftp:
        ftp.command("NOOP")
        cases = [
            (lambda: ftp.get("small.txt", tmp_path / "no" / "dir"), FileNotFoundError,
             errno.ENOENT, str(tmp_path / "no" / "dir")),
            (lambda: ftp.put(tmp_path / "missing.txt", "x.txt"), FileNotFoundError,
             errno.ENOENT, str(tmp_path / "missing.txt")),
            (lambda: ftp.get("small.txt", tmp_path), IsADirectoryError, errno.EISDIR,
             str(tmp_path)),
        ]
        for action, kind, number, filename in cases:
            with pytest.raises(kind) as caught:
                action()
            assert not isinstance(caught.value, qnfcli32.FtpError)
            assert (caught.value.errno, caught.value.filename) == (number, filename)
            assert ftp.last_reply[0] == 200  # no command went out for it
        # A full disk is the write's own error.
        with pytest.raises(OSError) as caught:
            ftp.get("small.txt", "/dev/full")
        assert caught.value.errno == errno.ENOSPC
        assert ftp.pwd() == "/"


def test_remote_failures_name_the_file_and_carry_their_own_reply(vsftpd, tmp_path):
    with login(vsftpd) as ftp:
        ftp.command("NOOP")
        for action in (lambda: ftp.stat("missing.txt"), lambda: ftp.get("missing.txt", tmp_path /
                                                                        "m"),
                       lambda: ftp.delete("missing.txt")):
            with pytest.raises(qnfcli32.NotFoundError) as caught:
                action()
            assert caught.value.filename == "missing.txt"
            assert caught.value.errno == errno.ENOENT
            assert caught.value.reply_code in (213, 550)  # its own reply, never NOOP's
        assert not ftp.exists("missing.txt")
        # An error that is not a reply carries none, however recent the last one.
        ftp.command("NOOP")
        with pytest.raises(qnfcli32.FtpError) as caught:
            ftp.stat("wild*card")
        assert caught.value.code == api.ERROR_FTP_NOTSUPPORTED
        assert (caught.value.reply_code, caught.value.reply) == (0, "")


def test_resume_and_offsets(vsftpd, tmp_path):
    data = os.urandom(3 << 20)
    write(vsftpd.path("whole.bin"), data)
    owned(vsftpd, "up")
    partial = tmp_path / "partial.bin"
    write(partial, data[:1000] + b"garbage")
    with login(vsftpd) as ftp:
        # The local file keeps its first bytes; the rest comes from the offset.
        assert ftp.get("whole.bin", partial, offset=1000) == len(data) - 1000
        assert partial.read_bytes() == data
        write(partial, data[:12345])
        assert ftp.get("whole.bin", partial, resume=True) == len(data) - 12345
        assert partial.read_bytes() == data
        # An upload resumed at an offset: the server keeps what it has.
        write(vsftpd.path("up/half.bin"), data[:2000])
        os.chown(vsftpd.path("up/half.bin"), *[os.stat(vsftpd.root)[i] for i in (4, 5)])
        assert ftp.put(partial, "up/half.bin", offset=2000) == len(data) - 2000
        assert pathlib.Path(vsftpd.path("up/half.bin")).read_bytes() == data
        with ftp.open("whole.bin", offset=len(data) - 10) as f:
            assert f.read() == data[-10:]


def test_file_objects_callbacks_and_paths(vsftpd, tmp_path):
    owned(vsftpd, "objects")
    data = os.urandom(1 << 20)
    with login(vsftpd) as ftp:
        assert ftp.put(io.BytesIO(data), pathlib.PurePosixPath("objects/a.bin")) == len(data)
        sink = io.BytesIO()
        ftp.get("objects/a.bin", sink)
        assert sink.getvalue() == data
        blocks = []
        ftp.get(b"objects/a.bin", blocks.append)
        assert b"".join(blocks) == data
        ftp.get(pathlib.Path("objects/a.bin"), tmp_path / "a.bin")
        assert (tmp_path / "a.bin").read_bytes() == data
        ftp.put(tmp_path / "a.bin", "objects/b.bin", append=True)
        ftp.put(tmp_path / "a.bin", "objects/b.bin", append=True)
        assert ftp.size("objects/b.bin") == 2 * len(data)
        assert sorted(ftp.nlst("objects")) in (["a.bin", "b.bin"],
                                               ["objects/a.bin", "objects/b.bin"])
        assert ftp.exists("objects") and ftp.exists("objects/a.bin")


def test_wrong_types_and_values_are_refused_plainly(vsftpd):
    with login(vsftpd, timeout=2.5) as ftp:
        for call in (lambda: ftp.delete(3), lambda: ftp.cwd(None), lambda: ftp.size(["a"]),
                     lambda: ftp.get("a", "b", offset="1"), lambda: ftp.open("a", 1)):
            with pytest.raises(TypeError):
                call()
        assert ftp.pwd() == "/"
    for options in ({"port": "21"}, {"timeout": "5"}, {"buffer_size": 1.5}):
        with pytest.raises(TypeError):
            login(vsftpd, **options)
    with pytest.raises(ValueError):
        login(vsftpd, timeout=0)


def test_a_client_belongs_to_its_thread(vsftpd):
    with login(vsftpd) as ftp:
        caught = []
        thread = threading.Thread(target=lambda: caught.append(_raised(ftp.pwd)))
        thread.start()
        thread.join()
        assert caught[0].code == api.ERROR_FTP_NOTOWNER
        assert "thread" in str(caught[0])
        assert ftp.pwd() == "/"


def _raised(call):
    try:
        call()
    except qnfcli32.FtpError as e:
        return e
    return None


def test_connect_failures_say_why(vsftpd):
    with pytest.raises(qnfcli32.ConnectionError) as caught:
        qnfcli32.Client("no-such-host.invalid", timeout=5)
    assert "does not resolve" in str(caught.value)
    # Explicit TLS against a server without it.
    with pytest.raises(qnfcli32.FtpError) as caught:
        qnfcli32.Client("127.0.0.1", vsftpd.user, vsftpd.password, port=vsftpd.port,
                        tls="explicit", timeout=5)
    assert "does not offer TLS" in str(caught.value)


def test_trust_from_a_ca_file_and_a_warning_without_it(tls_server, monkeypatch):
    monkeypatch.delenv("SSL_CERT_FILE", raising=False)
    monkeypatch.delenv("SSL_CERT_DIR", raising=False)
    options = dict(port=tls_server.port, tls="explicit", timeout=20)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with qnfcli32.Client("127.0.0.1", tls_server.user, tls_server.password,
                             cafile=tls_server.ca_file, **options) as ftp:
            info = ftp.security()
            assert info["certificate"] == "valid"
            assert info["protocol"] in ("TLS 1.2", "TLS 1.3")
            assert info["cipher"] in ("AES", "ChaCha20-Poly1305")
            assert info["cert_expires"] > datetime.datetime.utcnow()
            ftp.put(io.BytesIO(b"over a verified data connection"), "verified.txt")
    with pytest.warns(qnfcli32.SecurityWarning):
        qnfcli32.Client("127.0.0.1", tls_server.user, tls_server.password, verify=False,
                        **options).close()
    with pytest.raises(FileNotFoundError):
        qnfcli32.Client("127.0.0.1", cafile="/no/such/ca.pem", **options)
