#!/usr/bin/env python3
"""Compares the interface description with what the shared library exports:
every exported function is described, every function described as available
is exported, and none described as not built yet is.

    exports_match.py qnfcli32.json libqnfcli32.so
"""
import json
import subprocess
import sys


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        functions = json.load(f)["functions"]
    nm = subprocess.run(["nm", "-D", "--defined-only", sys.argv[2]], check=True,
                        capture_output=True, text=True).stdout
    exported = {parts[2] for parts in (l.split() for l in nm.splitlines())
                if len(parts) == 3 and parts[1] in "TW"}
    described = {f["name"] for f in functions}
    available = {f["name"] for f in functions if f["available"]}
    problems = []
    problems += ["exported but not described: " + n for n in sorted(exported - described)]
    problems += ["described as available but not exported: " + n
                 for n in sorted(available - exported)]
    problems += ["exported but described as not built: " + n
                 for n in sorted((described - available) & exported)]
    if problems:
        print("\n".join(problems))
        sys.exit(1)
    print("exports match the description: %d functions, %d not built yet" % (
        len(available), len(described - available)))


if __name__ == "__main__":
    main()
