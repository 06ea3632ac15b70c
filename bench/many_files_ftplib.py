#!/usr/bin/env python3
"""The same many-small-files download with Python's ftplib."""
import ftplib
import sys
import time

host, port, user, password, directory, count, local = sys.argv[1:8]
start = time.perf_counter()
ftp = ftplib.FTP()
ftp.connect(host, int(port))
ftp.login(user, password)
ftp.cwd(directory)
for i in range(int(count)):
    name = "f%04d" % i
    with open(f"{local}/{name}", "wb") as out:
        ftp.retrbinary("RETR " + name, out.write)
ftp.quit()
took = time.perf_counter() - start
print(f"ftplib: {count} files in {took:.3f} s: {took * 1000 / int(count):.3f} ms a file")
