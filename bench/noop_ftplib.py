#!/usr/bin/env python3
"""The same NOOP round trips with Python's ftplib, for comparison."""
import ftplib
import sys
import time

host, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
count = int(sys.argv[5]) if len(sys.argv) > 5 else 10000
ftp = ftplib.FTP()
ftp.connect(host, port)
ftp.login(user, password)
start = time.perf_counter()
for _ in range(count):
    ftp.voidcmd("NOOP")
took = time.perf_counter() - start
print(f"ftplib: {count} NOOPs in {took:.3f} s, {count / took:.0f} round trips/s")
ftp.quit()
