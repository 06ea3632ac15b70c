"""The Python client against vsftpd, plain and with explicit TLS."""
import datetime
import os
import socket
import threading

import pytest

import qnfcli32
from qnfcli32 import api


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def test_session_walks_the_remote_tree(connect, server):
    with connect() as ftp:
        assert ftp.pwd() == "/"
        ftp.mkdir("session")
        ftp.cwd("session")
        assert ftp.pwd() == "/session"
        with ftp.open("notes.txt", "wb") as f:
            f.write(b"first\n")
        ftp.rename("notes.txt", "renamed.txt")
        code, text = ftp.command("NOOP")
        assert code == 200 and text
        assert [e.name for e in ftp.listdir()] == ["renamed.txt"]
        ftp.delete("renamed.txt")
        ftp.cdup()
        ftp.rmdir("session")
        assert not os.path.exists(server.path("session"))


def test_get_and_put_are_byte_exact(connect, server, tmp_path):
    data = os.urandom(3 << 20) + b"\r\n\n\r\x00" * 100
    write(tmp_path / "up.bin", data)
    with connect() as ftp:
        ftp.put(tmp_path / "up.bin", "exact.bin")
        assert read(server.path("exact.bin")) == data
        ftp.get("exact.bin", str(tmp_path / "down.bin"))
        assert read(tmp_path / "down.bin") == data
        assert ftp.size("exact.bin") == len(data)
        ftp.put(tmp_path / "up.bin", "exact.bin", append=True)
        assert ftp.size("exact.bin") == 2 * len(data)


def test_listing_yields_parsed_entries(connect, server):
    os.makedirs(server.path("tree/sub"), exist_ok=True)
    write(server.path("tree/a.txt"), b"12345")
    # Recent enough for the listing to show the time of day (vsftpd lists UTC).
    when = (datetime.datetime.utcnow() - datetime.timedelta(days=30)).replace(second=0,
                                                                              microsecond=0)
    stamp = when.replace(tzinfo=datetime.timezone.utc).timestamp()
    os.utime(server.path("tree/a.txt"), (stamp, stamp))
    with connect() as ftp:
        listing = ftp.listdir("tree")
        entries = {e.name: e for e in listing}
        assert set(entries) == {"a.txt", "sub"}
        a, sub = entries["a.txt"], entries["sub"]
        assert (a.size, a.is_dir, sub.is_dir) == (5, False, True)
        assert isinstance(a.mtime, datetime.datetime)
        assert a.mtime == when
        assert ftp.stat("tree/a.txt").size == 5


def test_a_listing_left_early_closes_its_stream(connect, server):
    os.makedirs(server.path("many"), exist_ok=True)
    for i in range(50):
        write(server.path("many/f%02d" % i), b"x")
    with connect() as ftp:
        listing = ftp.listdir("many")
        next(listing)
        listing.close()
        assert ftp.pwd() == "/"
        assert len(list(ftp.listdir("many"))) == 50


def test_streams_are_file_objects(connect, server):
    data = os.urandom(200_000)
    write(server.path("stream.bin"), data)
    with connect() as ftp:
        with ftp.open("stream.bin") as f:
            head = f.read(1000)
            rest = f.read()
        assert head + rest == data
        assert f.closed
        with ftp.open("text.txt", "w") as f:
            f.write("grüße\nzwei\n")
        with ftp.open("text.txt", "r") as f:
            assert list(f) == ["grüße\n", "zwei\n"]
        with pytest.raises(ValueError):
            ftp.open("x", "rw")


def test_progress_reports_the_whole_file(connect, tmp_path):
    data = os.urandom(1 << 20)
    write(tmp_path / "p.bin", data)
    calls = []
    with connect(buffer_size=4096) as ftp:
        ftp.put(tmp_path / "p.bin", "p.bin", progress=lambda done, total: calls.append(done))
        assert calls and calls[-1] == len(data)
        assert calls == sorted(calls)
        calls.clear()
        totals = []
        ftp.get("p.bin", tmp_path / "back.bin",
                progress=lambda done, total: (calls.append(done), totals.append(total)))
        assert calls[-1] == len(data) and totals[-1] == len(data)


def test_an_exception_in_progress_stops_the_transfer(connect, tmp_path):
    write(tmp_path / "c.bin", os.urandom(1 << 20))

    def refuse(done, total):
        raise KeyboardInterrupt

    with connect() as ftp:
        with pytest.raises(KeyboardInterrupt):
            ftp.put(tmp_path / "c.bin", "c.bin", progress=refuse)
        assert ftp.pwd() == "/"


@pytest.mark.parametrize("action, kind, code, reply", [
    (lambda ftp, tmp: ftp.get("missing.bin", tmp / "m"), qnfcli32.NotFoundError,
     api.ERROR_FTP_ACCESS, 550),
    (lambda ftp, tmp: ftp.cwd("no/such/dir"), qnfcli32.NotFoundError, api.ERROR_FTP_ACCESS, 550),
    (lambda ftp, tmp: ftp.command("BOGUS"), qnfcli32.FtpError, api.ERROR_FTP_COMMAND, 500),
])
def test_failures_carry_code_text_and_reply(connect, tmp_path, action, kind, code, reply):
    with connect() as ftp:
        with pytest.raises(kind) as caught:
            action(ftp, tmp_path)
        error = caught.value
        assert (error.code, error.reply_code) == (code, reply)
        assert error.text == api.ERRORS[code][1]
        assert error.reply
        assert ftp.pwd() == "/"


def test_a_wrong_password_is_a_login_error(server, trust):
    trust(server)
    with pytest.raises(qnfcli32.LoginError) as caught:
        qnfcli32.Client("127.0.0.1", server.user, "wrong", port=server.port, tls=server.tls)
    assert caught.value.code in (api.ERROR_FTP_LOGIN, api.ERROR_FTP_NOLOGIN)
    assert caught.value.reply_code == 530


def test_the_context_manager_disconnects_on_an_exception(connect):
    with pytest.raises(RuntimeError):
        with connect() as ftp:
            handle = ftp.handle
            raise RuntimeError("boom")
    assert ftp.closed
    assert qnfcli32.library().FtpGetSocket(handle) == -1
    assert qnfcli32.library().FtpGetLastError() == api.ERROR_FTP_HANDLE


def test_tls_is_negotiated(tls_server, trust):
    trust(tls_server)
    with qnfcli32.Client("127.0.0.1", tls_server.user, tls_server.password,
                         port=tls_server.port, tls="explicit") as ftp:
        info = ftp.security()
        assert info["protocol"] in ("TLS 1.2", "TLS 1.3")
        assert info["certificate"] == "valid"
        assert "qnf test CA" in info["cert_issuer"]


def test_an_untrusted_certificate_is_refused_unless_asked(tls_server, monkeypatch, tmp_path):
    write(tmp_path / "empty.pem", b"")
    monkeypatch.setenv("SSL_CERT_FILE", str(tmp_path / "empty.pem"))
    monkeypatch.setenv("SSL_CERT_DIR", str(tmp_path))
    options = dict(port=tls_server.port, tls="explicit", timeout=20)
    with pytest.raises(qnfcli32.CertificateError) as caught:
        qnfcli32.Client("127.0.0.1", tls_server.user, tls_server.password, **options)
    assert caught.value.code == api.ERROR_FTP_SECURE_CERTIFICATE
    with pytest.warns(qnfcli32.SecurityWarning):
        ftp = qnfcli32.Client("127.0.0.1", tls_server.user, tls_server.password, verify=False,
                              **options)
    with ftp:
        assert ftp.security()["certificate"] == "untrusted"
        assert ftp.pwd() == "/"


def test_a_server_that_stops_answering_times_out():
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        port = listener.getsockname()[1]

        def greet_then_fall_silent():
            peer, _ = listener.accept()
            peer.sendall(b"220 ready\r\n")
            peer.recv(100)
            done.wait(10)
            peer.close()
        done = threading.Event()
        thread = threading.Thread(target=greet_then_fall_silent)
        thread.start()
        try:
            with pytest.raises(qnfcli32.TimeoutError) as caught:
                qnfcli32.Client("127.0.0.1", "user", "password", port=port, timeout=1)
        finally:
            done.set()
            thread.join()
    assert isinstance(caught.value, TimeoutError)
    assert caught.value.code == api.ERROR_FTP_TIMEOUT


def test_a_refused_connection_is_a_connection_error():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    with pytest.raises(qnfcli32.ConnectionError) as caught:
        qnfcli32.Client("127.0.0.1", port=port, timeout=5)
    assert isinstance(caught.value, ConnectionError)


def test_text_with_nul_is_refused_before_anything_is_sent(connect):
    with connect() as ftp:
        with pytest.raises(ValueError):
            ftp.delete("a\0b")
        with pytest.raises(ValueError):
            ftp.get("x", "local\0name")


@pytest.mark.parametrize("passive", [True, False], ids=["passive", "active"])
def test_every_connection_goes_through_the_proxy(connect, server, socks5, tmp_path, passive):
    data = os.urandom(1 << 20)
    write(tmp_path / "up.bin", data)
    url = "socks5://127.0.0.2:%d" % socks5.port
    with connect(proxy=url, passive=passive, keepalive=30) as ftp:
        code, text = ftp.command("STAT")
        assert code == 211 and "Connected to 127.0.0.2" in text
        ftp.put(tmp_path / "up.bin", "proxied.bin")
        ftp.get("proxied.bin", str(tmp_path / "down.bin"))
        assert read(tmp_path / "down.bin") == data


def test_proxy_urls_the_client_cannot_use_are_refused(server):
    for url in ("ftp://127.0.0.2:21", "socks5://", "http://127.0.0.2:8080/path"):
        with pytest.raises(ValueError):
            qnfcli32.Client("127.0.0.1", port=server.port, proxy=url)
