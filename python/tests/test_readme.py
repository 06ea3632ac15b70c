"""The README's Python example runs as it stands against vsftpd with TLS."""
import os
import re
import subprocess
import sys

import pytest


def test_readme_example_runs(tls_server, tmp_path):
    readme = os.environ.get("QNF_README") or os.path.join(
        os.path.dirname(__file__), "..", "..", "README.md")
    with open(readme, encoding="utf-8") as f:
        blocks = re.findall(r"```python\n(.*?)```", f.read(), flags=re.S)
    assert len(blocks) == 1
    example = blocks[0]
    for literal, value in [('"user"', repr(tls_server.user)),
                           ('"password"', "%r, port=%d" % (tls_server.password, tls_server.port))]:
        assert literal in example
        example = example.replace(literal, value, 1)
    (tmp_path / "notes.txt").write_bytes(b"written by the README example\n")
    env = dict(os.environ, SSL_CERT_FILE=tls_server.ca_file)
    done = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "written by the README example" in done.stdout
    assert "notes.txt" in done.stdout
    assert "25751 Unable to access file on server 550" in done.stdout
