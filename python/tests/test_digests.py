"""Digests, verified transfers, remote file times, parallel gets and mirrors of the
Python client against real servers: proftpd gives digests (also of ranges), vsftpd and
pure-ftpd none, so their transfers are "not verified"."""
import datetime
import hashlib
import os

import pytest

import qnfcli32
from qnfcli32 import api

from conftest import login


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def owned(server, name):
    """A directory of the served tree the FTP user may write into."""
    path = server.path(name)
    os.makedirs(path, exist_ok=True)
    os.chown(path, *[os.stat(server.root)[i] for i in (4, 5)])
    return path


@pytest.fixture(scope="module", params=["proftpd", "vsftpd", "pureftpd"])
def any_server(request):
    return request.getfixturevalue(request.param)


def expected(server):
    return "verified" if server.kind == "proftpd" else "not verified"


def test_the_servers_digests_of_files_and_ranges(proftpd):
    data = os.urandom(300000)
    write(proftpd.path("digest.bin"), data)
    with login(proftpd) as ftp:
        for algorithm, made in [("sha256", hashlib.sha256), ("sha512", hashlib.sha512),
                                ("sha1", hashlib.sha1), ("md5", hashlib.md5)]:
            assert ftp.hash("digest.bin", algorithm) == made(data).hexdigest(), algorithm
        assert ftp.hash("digest.bin", "md5", 1000, 70000) == hashlib.md5(
            data[1000:70000]).hexdigest()
        assert ftp.hash("digest.bin", "SHA-256", start=299000) == hashlib.sha256(
            data[299000:]).hexdigest()
        with pytest.raises(qnfcli32.NotFoundError):
            ftp.hash("missing.bin")
        with pytest.raises(ValueError):
            ftp.hash("digest.bin", "sha3")
        with pytest.raises(ValueError):
            ftp.hash("digest.bin", start=10, end=10)


def test_a_server_without_digests_says_so(vsftpd):
    write(vsftpd.path("plain.bin"), b"abc")
    with login(vsftpd) as ftp:
        with pytest.raises(qnfcli32.FtpError) as caught:
            ftp.hash("plain.bin")
        assert caught.value.code == api.ERROR_FTP_NOTSUPPORTED


def test_verified_transfers_both_ways(any_server, tmp_path):
    data = os.urandom(5 << 20)
    write(tmp_path / "up.bin", data)
    owned(any_server, "verified")
    seen = []
    with login(any_server) as ftp:
        assert ftp.verification is None
        assert ftp.put(tmp_path / "up.bin", "verified/copy.bin", verify="sha512") == len(data)
        assert ftp.verification == expected(any_server)
        assert ftp.get("verified/copy.bin", tmp_path / "back.bin", verify=True,
                       progress=lambda done, total: seen.append((done, total))) == len(data)
        assert ftp.verification == expected(any_server)
        assert read(tmp_path / "back.bin") == data
        assert seen[-1] == (len(data), len(data))
        # Without verify the transfer goes on as before, and the outcome stays the last one.
        ftp.get("verified/copy.bin", tmp_path / "again.bin")
        assert ftp.verification == expected(any_server)
        for partial in [dict(offset=5), dict(append=True)]:
            with pytest.raises(ValueError):
                ftp.get("verified/copy.bin", tmp_path / "back.bin", verify=True, **partial)
        with pytest.raises(ValueError):
            ftp.get("verified/copy.bin", lambda block: None, verify=True)
        with pytest.raises(FileNotFoundError):
            ftp.put(tmp_path / "missing.bin", "verified/x.bin", verify=True)


def test_parallel_get_and_put_verify_their_ranges(any_server, tmp_path):
    data = os.urandom(6 << 20)
    write(any_server.path("parallel.bin"), data)
    with login(any_server) as ftp:
        assert ftp.transfer_connections == 1
        ftp.transfer_connections = 3
        assert ftp.transfer_connections == 3
        assert ftp.get_parallel("parallel.bin", tmp_path / "p.bin", verify="sha256") == len(data)
        assert read(tmp_path / "p.bin") == data
        assert ftp.verification == expected(any_server)
        assert not os.path.exists(str(tmp_path / "p.bin") + ".qnfpart")
        assert ftp.put_parallel(tmp_path / "p.bin", "up.bin", verify="sha256") == len(data)
        assert read(any_server.path("up.bin")) == data
        assert ftp.verification == expected(any_server)


def test_remote_file_times_are_set_in_utc(any_server, tmp_path):
    write(tmp_path / "t.txt", b"times")
    owned(any_server, "times")
    when = datetime.datetime(2021, 3, 4, 5, 6, 7)
    with login(any_server) as ftp:
        ftp.put(tmp_path / "t.txt", "times/t.txt")
        ftp.set_mtime("times/t.txt", when)
        assert ftp.mtime("times/t.txt") == when
        three_east = datetime.timezone(datetime.timedelta(hours=3))
        ftp.set_mtime("times/t.txt", datetime.datetime(2022, 1, 1, 3, 0, 0, tzinfo=three_east))
        assert ftp.mtime("times/t.txt") == datetime.datetime(2022, 1, 1, 0, 0, 0)
        with pytest.raises(TypeError):
            ftp.set_mtime("times/t.txt", "2021-03-04")


def test_a_mirror_is_copied_once_and_then_kept_in_step(any_server, tmp_path):
    tree = owned(any_server, "tree")
    os.makedirs(os.path.join(tree, "sub dir"), exist_ok=True)
    files = {"a.txt": b"alpha", "sub dir/b.bin": os.urandom(70000), "skip.log": b"log"}
    for name, data in files.items():
        write(os.path.join(tree, name), data)
    local = tmp_path / "mirror"
    with login(any_server) as ftp:
        ftp.transfer_connections = 2
        actions = []
        first = ftp.mirror(local, "tree", exclude=["*.log"], verify=True,
                           on_action=actions.append)
        assert first.copied == 2 and first.bytes == 5 + 70000
        assert first.not_verified == (0 if any_server.kind == "proftpd" else 2)
        copies = sorted((a.path, a.verification) for a in actions if a.kind == "copy")
        assert copies == [("a.txt", expected(any_server)),
                          ("sub dir/b.bin", expected(any_server))]
        assert ("excluded", "skip.log") in [(a.kind, a.path) for a in actions]
        assert read(local / "sub dir" / "b.bin") == files["sub dir/b.bin"]
        assert not (local / "skip.log").exists()

        second = ftp.mirror(local, "tree", exclude=["*.log"])
        assert second.copied == 0 and second.bytes == 0

        # A changed time alone is found; a dry run reports it and changes nothing.
        old = datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc).timestamp()
        os.utime(os.path.join(tree, "a.txt"), (old, old))
        dry = []
        assert ftp.mirror(local, "tree", exclude=["*.log"], dry_run=True,
                          on_action=dry.append).copied == 0
        assert ("copy", "a.txt") in [(a.kind, a.path) for a in dry]
        assert ftp.mirror(local, "tree", exclude=["*.log"]).copied == 1

        # Deletes beyond the limit delete nothing; the counts come with the error.
        write(local / "extra1", b"1")
        write(local / "extra2", b"2")
        with pytest.raises(qnfcli32.DeleteLimitError) as caught:
            ftp.mirror(local, "tree", exclude=["*.log"], delete=True, max_delete=1)
        assert caught.value.result.deleted == 0
        assert (local / "extra1").exists()
        assert ftp.mirror(local, "tree", exclude=["*.log"], delete=True).deleted == 2

        # The callback stops the mirror.
        write(os.path.join(tree, "new.txt"), b"new")
        with pytest.raises(qnfcli32.FtpError) as stopped:
            ftp.mirror(local, "tree", on_action=lambda action: False)
        assert stopped.value.code == api.ERROR_FTP_CANCELED


def test_an_upload_mirror_reads_listed_times_with_the_offset_given(vsftpd, tmp_path):
    source = tmp_path / "up"
    (source / "d").mkdir(parents=True)
    write(source / "d" / "f.txt", b"up")
    owned(vsftpd, "uptree")
    with login(vsftpd) as ftp:
        assert ftp.mirror(source, "uptree", upload=True).copied == 1
        assert read(os.path.join(vsftpd.path("uptree"), "d", "f.txt")) == b"up"
        assert ftp.mirror(source, "uptree", upload=True).copied == 0
        # vsftpd lists UTC: read as two hours east of it, the file's time differs.
        actions = []
        ftp.mirror(source, "uptree", upload=True, dry_run=True, on_action=actions.append,
                   time_zone_offset=datetime.timedelta(hours=2))
        assert [(a.kind, a.path) for a in actions if a.kind == "copy"] == [("copy", "d/f.txt")]


def test_lists_of_named_files_both_ways_over_three_sessions(any_server, tmp_path):
    owned(any_server, "named")
    os.makedirs(any_server.path("named/in"), exist_ok=True)
    data = {"named/a.bin": os.urandom(70000), "named/in/b c.bin": os.urandom(3),
            "named/e.bin": b"", "named/in/d.bin": os.urandom(200000)}
    for remote, body in data.items():
        write(any_server.path(remote), body)
    down = [(remote, tmp_path / ("got-%d" % i)) for i, remote in enumerate(data)]
    with login(any_server) as ftp:
        ftp.transfer_connections = 3
        ftp.get_files(down, verify=True)
        for remote, local in down:
            assert read(local) == data[remote], remote
        assert ftp.verification == expected(any_server)
        up = [(local, "named/up-" + os.path.basename(local)) for _remote, local in down]
        ftp.put_files(up)
        for local, remote in up:
            assert read(any_server.path(remote)) == read(local), remote
        # The first failure raises; a local file that cannot be read, before anything is sent.
        with pytest.raises(qnfcli32.NotFoundError):
            ftp.get_files([("named/a.bin", tmp_path / "x"), ("named/missing", tmp_path / "y")])
        with pytest.raises(FileNotFoundError):
            ftp.put_files([(tmp_path / "got-0", "named/z"), (tmp_path / "missing", "named/w")])
        assert not os.path.exists(any_server.path("named/z"))
