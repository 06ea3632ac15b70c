#!/usr/bin/env python3
"""Writes the low layer of the Python package from the interface description:
one ctypes module with every constant, error, record and function prototype.

    make_python_api.py qnfcli32.json _api.py
"""
import json
import os
import sys

INTEGERS = {(1, True): "c_int8", (1, False): "c_uint8", (2, True): "c_int16",
            (2, False): "c_uint16", (4, True): "c_int32", (4, False): "c_uint32",
            (8, True): "c_int64", (8, False): "c_uint64"}


class Types:
    def __init__(self, description):
        self.types = description["types"]
        self.records = {r["name"] for r in description["records"]}

    def canonical(self, spelling):
        const = spelling.startswith("const ")
        spelling = spelling.replace("const ", "")
        if spelling.endswith("*") and spelling not in self.types:
            # A pointer spelled out in a declaration ("const SYSTEMTIME*").
            return {"kind": "pointer", "target": spelling[:-1].strip(), "const": const}
        if spelling in self.records:
            return {"kind": "record", "record": spelling}
        desc = self.types.get(spelling)
        if desc is None:
            base = {"char": {"kind": "char", "size": 1}, "void": {"kind": "void"}}
            return base[spelling]
        if desc["kind"] == "alias":
            return desc["canonical"]
        return desc

    def ctype(self, spelling):
        """The ctypes expression for a C type spelling."""
        if spelling == "void":
            return "None"
        bare = spelling.replace("const ", "")
        if bare in self.types and self.types[bare]["kind"] == "function":
            return bare
        desc = self.canonical(spelling)
        kind = desc["kind"]
        if kind == "integer":
            return INTEGERS[(desc["size"], desc["signed"])]
        if kind == "char":
            return "c_char" if desc["size"] == 1 else "c_uint16"
        if kind == "handle":
            return "c_void_p"
        if kind == "record":
            return desc["record"]
        if kind == "function":
            return bare
        if kind == "pointer":
            target = self.canonical(desc["target"])
            if target["kind"] == "void":
                return "c_void_p"
            if target["kind"] == "char" and target["size"] == 1:
                return "c_char_p" if desc["const"] else "POINTER(c_char)"
            return "POINTER(%s)" % self.ctype(desc["target"])
        raise SystemExit("make_python_api.py: no ctypes type for " + spelling)


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        d = json.load(f)
    types = Types(d)
    lib = d["library"]
    out = [
        '"""Low layer of the qnfcli32 package, generated from the interface',
        'description of %s %s; do not edit."""' % (lib["name"], lib["version"]),
        "# flake8: noqa",
        "from ctypes import (CFUNCTYPE, POINTER, Structure, c_char, c_char_p, c_int8, c_int16,",
        "                    c_int32, c_int64, c_uint8, c_uint16, c_uint32, c_uint64, c_void_p,",
        "                    sizeof)",
        "",
        "VERSION = %r" % lib["version"],
        "SONAME = %r" % lib["soname"],
        "",
        "# ---- Constants",
    ]
    for c in d["constants"]:
        out.append("%s = %d" % (c["name"], c["value"]))
    out += ["", "# ---- Error codes"]
    for e in d["errors"]:
        out.append("%s = %d" % (e["name"], e["code"]))
    out += ["", "# Error code: (name, text); the text is None where the library has none.",
            "ERRORS = {"]
    for e in d["errors"]:
        out.append("    %d: (%r, %r)," % (e["code"], e["name"], e["text"]))
    out += ["}", "", "# ---- Events"]
    for e in d["events"]:
        out.append("%s = %d" % (e["name"], e["value"]))

    # A callback type goes out once every record its parameters point at is
    # defined, and before the first record that holds it.
    pending = [(name, desc) for name, desc in d["types"].items() if desc["kind"] == "function"]
    defined = set()

    def records_used(desc):
        used = set()
        for p in desc["parameters"]:
            target = types.canonical(p["type"])
            while target["kind"] == "pointer":
                target = types.canonical(target["target"])
            if target["kind"] == "record":
                used.add(target["record"])
        return used

    def emit_ready_callbacks():
        for name, desc in list(pending):
            if records_used(desc) <= defined:
                args = ", ".join([types.ctype(desc["returns"])] +
                                 [types.ctype(p["type"]) for p in desc["parameters"]])
                out.append("%s = CFUNCTYPE(%s)" % (name, args))
                pending.remove((name, desc))

    out += ["", "# ---- Callback types"]
    emit_ready_callbacks()

    out += ["", "# ---- Records"]
    for r in d["records"]:
        emit_ready_callbacks()
        out.append("")
        out.append("class %s(Structure):" % r["name"])
        out.append("    _fields_ = [")
        for f in r["fields"]:
            ct = types.ctype(f["type"])
            if "count" in f:
                ct = "%s * %d" % (ct, f["count"])
            out.append("        (%r, %s)," % (f["name"], ct))
        out.append("    ]")
        out.append("")
        out.append("")
        out.append("assert sizeof(%s) == %d, 'layout of %s'" % (r["name"], r["size"], r["name"]))
        for alias in r["aliases"]:
            out.append("%s = %s" % (alias, r["name"]))
        for pointer in r["pointer_types"]:
            out.append("%s = POINTER(%s)" % (pointer, r["name"]))
        defined.add(r["name"])

    out += ["", "# ---- Functions: name -> (result type, argument types, available)",
            "FUNCTIONS = {"]
    for f in d["functions"]:
        args = ", ".join(types.ctype(p["type"]) for p in f["parameters"])
        out.append("    %r: (%s, [%s], %s)," % (f["name"], types.ctype(f["returns"]), args,
                                                 f["available"]))
    out += [
        "}",
        "",
        "",
        "def bind(library):",
        '    """Gives every available function of a loaded ctypes.CDLL its prototype."""',
        "    for name, (restype, argtypes, available) in FUNCTIONS.items():",
        "        if available:",
        "            function = getattr(library, name)",
        "            function.restype = restype",
        "            function.argtypes = argtypes",
        "    return library",
    ]
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    tmp = target + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    os.replace(tmp, target)


if __name__ == "__main__":
    main()
