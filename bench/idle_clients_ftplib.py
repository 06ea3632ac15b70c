#!/usr/bin/env python3
"""The resident memory of idle explicit-TLS clients with Python's ftplib.

    idle_clients_ftplib.py HOST PORT USER PASSWORD COUNT

The server's CA is trusted through SSL_CERT_FILE.
"""
import ftplib
import ssl
import sys


def resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


host, port, user, password, count = sys.argv[1:6]
context = ssl.create_default_context()


def open_client():
    ftp = ftplib.FTP_TLS(context=context)
    ftp.connect(host, int(port))
    ftp.login(user, password)
    return ftp


first = open_client()
before = resident_kib()
clients = [open_client() for _ in range(int(count))]
after = resident_kib()
print(f"ftplib: {count} idle TLS clients: {(after - before) / int(count):.1f} KiB resident a client")
for ftp in clients + [first]:
    ftp.quit()
