#!/usr/bin/env python3
"""The same explicit-TLS connect-login-quit sessions with Python's ftplib.

    tls_sessions_ftplib.py HOST PORT USER PASSWORD COUNT

The server's CA is trusted through SSL_CERT_FILE, as for the library.
"""
import ftplib
import ssl
import sys
import time

host, port, user, password, count = sys.argv[1:6]
context = ssl.create_default_context()
start = time.perf_counter()
for _ in range(int(count)):
    ftp = ftplib.FTP_TLS(context=context)
    ftp.connect(host, int(port))
    ftp.login(user, password)
    ftp.quit()
took = time.perf_counter() - start
print(f"ftplib: {count} sessions in {took:.3f} s: {took * 1000 / int(count):.2f} ms a session")
