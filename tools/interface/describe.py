#!/usr/bin/env python3
"""Reads the public headers and writes the interface description (JSON).

The headers are the only source: functions, records, constants and their
documentation are taken from them as written, so the description cannot say
anything the headers do not. Record layouts are computed with ctypes, which
follows the platform's C layout rules; a compiled check confirms them.

    describe.py --version 3.60.3650 --soname libqnfcli32.so.3 \
        --output qnfcli32.json include/qnfcli32.h include/qnfwin.h

The format is documented in docs/interface-description.md.
"""

import argparse
import ctypes
import json
import os
import re
import sys

SCHEMA = "qnfcli32-interface/1"

FUNCTION_NAME = r"(?:Ftp[A-Z][A-Za-z]*|QnfWin[A-Z][A-Za-z]*|DllGetVersion)"

# The C types the headers build on.
BASE_TYPES = {
    "void": {"kind": "void"},
    "char": {"kind": "char", "size": 1, "encoding": "UTF-8"},
    "char16_t": {"kind": "char", "size": 2, "encoding": "UTF-16"},
    "uint_least16_t": {"kind": "char", "size": 2, "encoding": "UTF-16"},
    "short": {"kind": "integer", "size": 2, "signed": True},
    "int": {"kind": "integer", "size": 4, "signed": True},
    "int8_t": {"kind": "integer", "size": 1, "signed": True},
    "uint8_t": {"kind": "integer", "size": 1, "signed": False},
    "int16_t": {"kind": "integer", "size": 2, "signed": True},
    "uint16_t": {"kind": "integer", "size": 2, "signed": False},
    "int32_t": {"kind": "integer", "size": 4, "signed": True},
    "uint32_t": {"kind": "integer", "size": 4, "signed": False},
    "int64_t": {"kind": "integer", "size": 8, "signed": True},
    "uint64_t": {"kind": "integer", "size": 8, "signed": False},
    "intptr_t": {"kind": "integer", "size": ctypes.sizeof(ctypes.c_void_p), "signed": True},
    "uintptr_t": {"kind": "integer", "size": ctypes.sizeof(ctypes.c_void_p), "signed": False},
    "size_t": {"kind": "integer", "size": ctypes.sizeof(ctypes.c_size_t), "signed": False},
}

CTYPES_INTEGERS = {
    (1, True): ctypes.c_int8, (1, False): ctypes.c_uint8,
    (2, True): ctypes.c_int16, (2, False): ctypes.c_uint16,
    (4, True): ctypes.c_int32, (4, False): ctypes.c_uint32,
    (8, True): ctypes.c_int64, (8, False): ctypes.c_uint64,
}


def fail(message):
    sys.exit("describe.py: " + message)


def strip_comments(text):
    """Blanks comments out, keeping offsets and line breaks."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    return re.sub(r"/\*.*?\*/|//[^\n]*", blank, text, flags=re.S)


def strip_preprocessor(text):
    return re.sub(r"^[ \t]*#[^\n]*(?:\\\n[^\n]*)*", lambda m: " " * len(m.group(0)), text,
                  flags=re.M)


def strip_windows_branches(text):
    """Blanks out what the headers declare only for Windows (the branches of
    #ifdef _WIN32 and the like), keeping offsets and line breaks: the
    description is of the interface as Linux callers see it."""
    lines = text.split("\n")
    stack = []  # per open conditional: [current branch hidden, #else hidden]
    for i, line in enumerate(lines):
        directive = re.match(r"\s*#\s*(ifdef|ifndef|if|elif|else|endif)\b(.*)", line)
        if directive:
            word, condition = directive.group(1), directive.group(2).strip()
            windows = re.match(r"(defined\s*\(\s*_WIN32\s*\)|_WIN32\b)", condition) is not None
            if word in ("ifdef", "if"):
                stack.append([windows, False])
            elif word == "ifndef":
                stack.append([False, windows])
            elif word == "elif" and stack:
                stack[-1] = [windows, False]
            elif word == "else" and stack:
                stack[-1][0] = stack[-1][1]
            elif word == "endif" and stack:
                stack.pop()
        if any(hidden for hidden, _ in stack):
            lines[i] = " " * len(line)
    return "\n".join(lines)


def normalize_type(spelling):
    spelling = re.sub(r"\s+", " ", spelling.strip())
    spelling = re.sub(r"\s*\*", "*", spelling)
    return spelling


class Header:
    def __init__(self, path):
        self.path = path
        self.name = os.path.basename(path)
        with open(path, encoding="utf-8") as f:
            self.text = strip_windows_branches(f.read())
        self.code = strip_preprocessor(strip_comments(self.text))
        self.comments = [(m.start(), m.end(), m.group(1))
                         for m in re.finditer(r"/\*(.*?)\*/", self.text, flags=re.S)]

    def line_of(self, offset):
        return self.text.count("\n", 0, offset) + 1


class Describer:
    def __init__(self, headers):
        self.headers = headers
        self.types = {}        # typedef name -> descriptor
        self.records = {}      # record name -> record
        self.record_order = []
        self.functions = []
        self.constants = []
        self.generic = {}      # A or W name -> unsuffixed macro name
        self.ctypes_records = {}

    # ---- types ----------------------------------------------------------

    def resolve(self, spelling):
        """Descriptor of a C type spelling used in the headers."""
        spelling = normalize_type(spelling)
        const = False
        if spelling.startswith("const "):
            const = True
            spelling = spelling[6:]
        if spelling.endswith("*"):
            target = spelling[:-1]
            tconst = target.startswith("const ")
            if const:
                target = "const " + target
            return {"kind": "pointer", "target": normalize_type(target),
                    "const": tconst or const}
        if spelling.startswith("struct "):
            return {"kind": "record", "record": spelling[7:]}
        if spelling in BASE_TYPES:
            return dict(BASE_TYPES[spelling])
        if spelling in self.types:
            return {"kind": "alias", "target": spelling}
        if spelling in self.records:
            return {"kind": "record", "record": spelling}
        fail("unknown type '%s'" % spelling)

    def canonical(self, spelling):
        """Follows aliases down to a descriptor that is not an alias."""
        seen = set()
        desc = self.resolve(spelling)
        while desc["kind"] == "alias":
            name = desc["target"]
            if name in seen:
                fail("alias loop at " + name)
            seen.add(name)
            desc = self.types[name]
            if desc["kind"] == "alias":
                desc = self.resolve(desc["target"])
        return desc

    def pointee(self, desc):
        """Canonical descriptor of what a pointer descriptor points to."""
        target = desc["target"]
        if target.startswith("const "):
            target = target[6:]
        return self.canonical(target)

    def parse_typedefs(self, header):
        code = header.code
        # Function pointer types.
        for m in re.finditer(r"\btypedef\s+([\w\s\*]+?)\s*\(\s*\*\s*(\w+)\s*\)\s*\(([^)]*)\)\s*;",
                             code):
            ret, name, params = m.groups()
            self.types[name] = {"kind": "function", "returns": normalize_type(ret),
                                "parameters": self.parse_parameters(params)}
        # Records: typedef struct TAG { fields } NAME, ALIAS, *LPNAME;
        for m in re.finditer(r"\btypedef\s+struct\s+(\w+)\s*\{(.*?)\}\s*([^;]+);", code,
                             flags=re.S):
            tag, body, names = m.groups()
            fields = []
            for decl in body.split(";"):
                decl = decl.strip()
                if not decl:
                    continue
                fm = re.fullmatch(r"(.+?)\s*\b(\w+)\s*(?:\[\s*(\d+)\s*\])?", decl, flags=re.S)
                if not fm:
                    fail("cannot read field '%s' of %s" % (decl, tag))
                ftype, fname, count = fm.groups()
                field = {"name": fname, "type": normalize_type(ftype)}
                if count:
                    field["count"] = int(count)
                fields.append(field)
            aliases, pointers = [], []
            for alias in names.split(","):
                alias = alias.strip()
                if alias.startswith("*"):
                    pointers.append(alias[1:].strip())
                elif alias != tag:
                    aliases.append(alias)
            record = {"name": tag, "aliases": aliases, "pointer_types": pointers,
                      "fields": fields, "header": header.name,
                      "doc": self.comment_before(header, m.start())}
            self.records[tag] = record
            self.record_order.append(tag)
            for alias in aliases:
                self.types[alias] = {"kind": "alias", "target": tag}
            for pointer in pointers:
                self.types[pointer] = {"kind": "pointer", "target": tag, "const": False}
        # Plain typedefs (the first of two alternative spellings wins; both
        # alternatives in the headers have the same layout).
        for m in re.finditer(r"\btypedef\s+((?:const\s+)?(?:struct\s+)?\w+\s*\**)\s*(\w+)\s*;",
                             code):
            spelling, name = m.groups()
            if name in self.types:
                continue
            if name == "WCHAR":
                self.types[name] = {"kind": "char", "size": 2, "encoding": "UTF-16"}
                continue
            spelling = normalize_type(spelling)
            if spelling.startswith("struct ") and spelling.endswith("*"):
                self.types[name] = {"kind": "handle", "size": ctypes.sizeof(ctypes.c_void_p)}
            elif spelling.endswith("*"):
                self.types[name] = self.resolve(spelling)
            else:
                self.types[name] = {"kind": "alias", "target": spelling}

    # ---- functions ------------------------------------------------------

    def parse_parameters(self, text):
        text = text.strip()
        if text in ("", "void"):
            return []
        params = []
        for part in text.split(","):
            m = re.fullmatch(r"(.+?)\s*\b(\w+)", part.strip(), flags=re.S)
            if not m:
                fail("cannot read parameter '%s'" % part)
            params.append({"name": m.group(2), "type": normalize_type(m.group(1))})
        return params

    def parse_functions(self, header):
        pattern = r"\b(?:QNFAPI|QNFWIN_API)\s+([\w\s\*]+?)\s*\b(%s)\s*\(([^)]*)\)\s*;" % (
            FUNCTION_NAME)
        for m in re.finditer(pattern, header.code):
            ret, name, params = m.groups()
            self.functions.append({
                "name": name, "header": header.name, "returns": normalize_type(ret),
                "parameters": self.parse_parameters(params),
                "_offset": m.start(), "_header": header,
            })

    def parse_generic_names(self, header):
        for m in re.finditer(r"^#define\s+(%s)\s+(%s)\s*$" % (FUNCTION_NAME, FUNCTION_NAME),
                             header.text, flags=re.M):
            self.generic[m.group(2)] = m.group(1)

    # ---- constants ------------------------------------------------------

    def parse_constants(self, header):
        group = None
        lines = header.text.split("\n")
        i = 0
        while i < len(lines):
            line = lines[i]
            gm = re.match(r"/\* -{2,} (.*?) -*(?: \*/)?\s*$", line)
            if gm:
                group = gm.group(1).strip(" -")
            dm = re.match(r"#define\s+([A-Z][A-Z0-9_]*)\s+(.*)$", line)
            if dm and not re.fullmatch(FUNCTION_NAME, dm.group(1)):
                name, rest = dm.groups()
                comment = ""
                cm = re.search(r"/\*(.*)$", rest)
                if cm:
                    rest = rest[:cm.start()]
                    comment = cm.group(1)
                    while "*/" not in comment and i + 1 < len(lines):
                        i += 1
                        comment += " " + lines[i].strip()
                    comment = comment.split("*/")[0]
                value = parse_integer(rest.strip())
                if value is not None:
                    entry = {"name": name, "value": value[0], "group": group,
                             "header": header.name,
                             "comment": re.sub(r"\s+", " ", comment).strip()}
                    if value[1]:
                        entry["type"] = value[1]
                    self.constants.append(entry)
            i += 1

    # ---- documentation --------------------------------------------------

    def comment_before(self, header, offset):
        """The comment that ends just before offset (only blanks between)."""
        for start, end, body in header.comments:
            if end <= offset and not header.text[end:offset].strip():
                return clean_comment(body)
        return ""

    def families(self):
        declared = {f["name"]: f for f in self.functions}
        families = []
        owner = {}
        for header in self.headers:
            section = {"title": None, "intro": ""}
            for start, end, body in header.comments:
                lines = comment_lines(body)
                if any(re.fullmatch(r"=+", l.strip()) for l in lines):
                    title, intro = banner(lines)
                    section = {"title": title, "intro": intro}
                    continue
                paragraphs = split_paragraphs(lines)
                entries = [p for p in paragraphs if names_in_heading(p[0], declared)]
                notes = "\n\n".join(render(p) for p in paragraphs
                                    if not names_in_heading(p[0], declared))
                for paragraph in entries:
                    names = []
                    for line in paragraph:
                        if not line.startswith(" "):
                            names += [n for n in names_in_heading(line, declared)
                                      if n not in names]
                    names = [n for n in names if n not in owner]
                    if not names:
                        continue
                    first = names[0]
                    family = {"name": self.generic.get(first, first), "header": header.name,
                              "section": section["title"], "functions": names,
                              "doc": render(paragraph), "notes": notes,
                              "section_notes": section["intro"]}
                    for n in names:
                        owner[n] = family["name"]
                    families.append(family)
        # Functions no entry names are described by the comment just before them.
        for f in self.functions:
            if f["name"] in owner:
                continue
            header = f["_header"]
            doc = self.comment_before(header, f["_offset"])
            group = "QnfWin" if f["name"].startswith("QnfWin") else f["name"]
            family = next((x for x in families if x["name"] == group), None)
            if family is None:
                # Such a family is introduced by its header's opening comment.
                intro = clean_comment(header.comments[0][2]) if header.comments else ""
                family = {"name": group, "header": header.name, "section": None,
                          "functions": [], "doc": intro, "notes": "", "section_notes": "",
                          "docs": {}}
                families.append(family)
            family["functions"].append(f["name"])
            family.setdefault("docs", {})[f["name"]] = doc
            owner[f["name"]] = group
        return families, owner

    # ---- layout ---------------------------------------------------------

    def ctype_of(self, spelling):
        desc = self.canonical(spelling)
        kind = desc["kind"]
        if kind in ("integer", "char"):
            return CTYPES_INTEGERS[(desc["size"], desc.get("signed", False))]
        if kind in ("pointer", "handle", "function"):
            return ctypes.c_void_p
        if kind == "record":
            return self.ctypes_record(desc["record"])
        fail("no layout for '%s'" % spelling)

    def ctypes_record(self, name):
        if name not in self.ctypes_records:
            record = self.records[name]
            fields = []
            for field in record["fields"]:
                ct = self.ctype_of(field["type"])
                if "count" in field:
                    ct = ct * field["count"]
                fields.append((field["name"], ct))
            self.ctypes_records[name] = type(name, (ctypes.Structure,), {"_fields_": fields})
        return self.ctypes_records[name]

    def layout_records(self):
        for name in self.record_order:
            record = self.records[name]
            ct = self.ctypes_record(name)
            record["size"] = ctypes.sizeof(ct)
            record["align"] = ctypes.alignment(ct)
            for field in record["fields"]:
                descriptor = getattr(ct, field["name"])
                field["offset"] = descriptor.offset
                field["size"] = descriptor.size
            encodings = set()
            for f in record["fields"]:
                desc = self.canonical(f["type"])
                if desc["kind"] == "pointer":
                    desc = self.pointee(desc)
                elif "count" not in f:
                    continue
                if desc["kind"] == "char":
                    encodings.add(desc["encoding"])
            record["text"] = "W" if "UTF-16" in encodings else ("A" if encodings else None)

    # ---- parameters -----------------------------------------------------

    def annotate_parameters(self, function, doc, family_names):
        params = function["parameters"]
        # A sentence that names functions of the family speaks of those only.
        own = {function["name"], self.generic.get(function["name"], function["name"])}
        others = set(family_names) - own
        def concerns(sentence):
            named = set(re.findall(FUNCTION_NAME, sentence))
            return bool(named & own) or not (named & others)
        text = [s for s in doc_sentences(doc) if concerns(s)]
        for i, p in enumerate(params):
            desc = self.canonical(p["type"])
            kind = desc["kind"]
            if kind == "pointer":
                target = self.pointee(desc)
                if desc["const"]:
                    p["direction"] = "in"
                elif target["kind"] == "record":
                    first = self.records[target["record"]]["fields"][0]["name"]
                    p["direction"] = "inout" if first in ("dwSize", "cbSize") else "out"
                elif target["kind"] == "void" and not p["type"].startswith("LP"):
                    p["direction"] = "in"  # an opaque value the library keeps
                else:
                    p["direction"] = "out"
                p["nullable"] = may_be_null(p["name"], text)
                if target["kind"] in ("char", "void") and i + 1 < len(params):
                    size = params[i + 1]
                    if re.match(r"(cch|cb)[A-Z]", size["name"]) and \
                            self.canonical(size["type"])["kind"] == "integer":
                        unit = "bytes" if target["kind"] == "void" else \
                            ("UTF-16 units" if target.get("encoding") == "UTF-16" else "bytes")
                        p["size_parameter"] = size["name"]
                        p["size_unit"] = unit
            elif kind in ("handle", "function"):
                p["direction"] = "in"
                p["nullable"] = may_be_null(p["name"], text)
            else:
                p["direction"] = "in"

    # ---- the whole --------------------------------------------------------

    def describe(self, version, soname):
        for header in self.headers:
            self.parse_typedefs(header)
        for header in self.headers:
            self.parse_functions(header)
            self.parse_generic_names(header)
            self.parse_constants(header)
        self.layout_records()
        families, owner = self.families()
        family_by_name = {f["name"]: f for f in families}
        pending = not_built(self.headers)
        names = {f["name"] for f in self.functions}
        for name in pending:
            if name not in names:
                fail("'%s' is listed as not built but is not declared" % name)

        functions = []
        for f in self.functions:
            name = f["name"]
            family = family_by_name[owner[name]]
            doc = family.get("docs", {}).get(name) or family["doc"]
            family_names = set(family["functions"]) | {
                self.generic.get(n, n) for n in family["functions"]}
            self.annotate_parameters(f, doc + "\n" + family["notes"], family_names)
            text, pair = None, None
            if name[-1] in "AW" and name[:-1] + ("W" if name[-1] == "A" else "A") in names:
                text = name[-1]
                pair = name[:-1] + ("W" if text == "A" else "A")
            functions.append({
                "name": name, "header": f["header"], "family": family["name"],
                "generic": self.generic.get(name), "text": text, "pair": pair,
                "available": name not in pending, "returns": f["returns"],
                "parameters": f["parameters"],
            })

        used = set()
        for f in functions:
            used.add(f["returns"])
            used.update(p["type"] for p in f["parameters"])
        for t in self.types.values():
            if t["kind"] == "function":
                used.add(t["returns"])
                used.update(p["type"] for p in t["parameters"])
        for r in self.records.values():
            used.update(fl["type"] for fl in r["fields"])
        types = {name: desc for name, desc in self.types.items()}
        for spelling in sorted(used):
            if spelling not in types:
                types[spelling] = self.resolve(spelling)
        for name, desc in types.items():
            if desc["kind"] == "alias":
                canonical = self.canonical(name)
                desc["canonical"] = {k: v for k, v in canonical.items()}

        constants = [c for c in self.constants
                     if not c["name"].startswith("ERROR_FTP_")
                     and not c["name"].startswith("FTP_EVENT_")]
        # ERROR_FTP_NONE has no text in the library; its comment only says so.
        errors = [{"name": c["name"], "code": c["value"],
                   "text": c["comment"] if c["value"] else None, "header": c["header"]}
                  for c in self.constants if c["name"].startswith("ERROR_FTP_")]
        events = [{"name": c["name"], "value": c["value"], "comment": c["comment"],
                   "header": c["header"]}
                  for c in self.constants if c["name"].startswith("FTP_EVENT_")]
        for family in families:
            family.pop("docs", None) if not family.get("docs") else None

        overview = ""
        if self.headers and self.headers[0].comments:
            overview = clean_comment(self.headers[0].comments[0][2])
        return {
            "schema": SCHEMA,
            "library": {"name": "qnfcli32", "version": version, "soname": soname,
                        "headers": [h.name for h in self.headers], "overview": overview},
            "types": types,
            "records": [self.records[n] for n in self.record_order],
            "functions": functions,
            "families": families,
            "constants": constants,
            "errors": errors,
            "events": events,
        }


def not_built(headers):
    """Names the headers declare but list as not built yet: the "- Name" lines
    under the heading "Not available yet" in a header's comment."""
    names = set()
    for header in headers:
        m = re.search(r"Not available yet\s*\n(.*?)\*/", header.text, flags=re.S)
        if m:
            names.update(re.findall(r"^\s*\*\s+-\s+(%s)\s*$" % FUNCTION_NAME, m.group(1),
                                    flags=re.M))
    return sorted(names)


def parse_integer(text):
    """(value, type) of a constant's expansion, or None when it is not a number."""
    cast = None
    m = re.fullmatch(r"\(\s*\(\s*(\w+)\s*\)\s*(.+)\)", text)
    if m:
        cast, text = m.group(1), m.group(2)
    text = text.strip()
    while text.startswith("(") and text.endswith(")"):
        text = text[1:-1].strip()
    m = re.fullmatch(r"(-?)\s*(0[xX][0-9A-Fa-f]+|\d+)[uUlL]*", text)
    if not m:
        return None
    value = int(m.group(2), 0)
    return (-value if m.group(1) else value), cast


def comment_lines(body):
    """The text of a comment. Only a block comment whose lines each start with
    " * " can hold headings; any other comment is prose throughout."""
    lines = body.split("\n")
    block = (body.startswith("\n") or re.match(r"\s*=+\s*\n", body)) and all(
        re.match(r"^\s*\*", l) for l in lines[1:] if l.strip())
    out = []
    for line in lines:
        line = line.rstrip()
        m = re.match(r"^\s*\* ?(.*)$", line)
        if block and m:
            out.append(m.group(1))
        else:
            out.append(("   " + line.strip()) if line.strip() else "")
    while out and not out[0].strip():
        out.pop(0)
    while out and not out[-1].strip():
        out.pop()
    return out


def clean_comment(body):
    lines = comment_lines(body)
    indent = min((len(l) - len(l.lstrip()) for l in lines if l.strip()), default=0)
    return "\n".join(l[indent:] for l in lines)


def banner(lines):
    parts, current = [], []
    for line in lines:
        if re.fullmatch(r"=+", line.strip()):
            parts.append(current)
            current = []
        else:
            current.append(line)
    parts.append(current)
    parts = [p for p in parts if any(l.strip() for l in p)]
    title = parts[0][0].strip() if parts else ""
    intro = "\n".join(parts[1]).strip() if len(parts) > 1 else ""
    rest = parts[0][1:]
    if rest:
        intro = ("\n".join(rest).strip() + "\n" + intro).strip()
    return title, intro


def split_paragraphs(lines):
    paragraphs, current = [], []
    for line in lines:
        if line.strip():
            current.append(line)
        elif current:
            paragraphs.append(current)
            current = []
    if current:
        paragraphs.append(current)
    return paragraphs


def names_in_heading(line, declared):
    """Declared functions named by a heading line ("FtpGetStatusA / FtpGetStatusW",
    "FtpUsernameA/W, FtpPasswordA/W"); nothing for a line of prose."""
    if line.startswith(" ") or not re.match(FUNCTION_NAME + r"\b", line):
        return []
    names = []
    for m in re.finditer(r"\b(%s)(/W)?\b" % FUNCTION_NAME, line):
        name = m.group(1)
        candidates = [name]
        if m.group(2):
            candidates.append(name[:-1] + "W")
        elif name not in declared:
            candidates = [name + "A", name + "W"]
        names += [c for c in candidates if c in declared and c not in names]
    return names


def render(paragraph):
    return "\n".join(paragraph)


def doc_sentences(doc):
    text = re.sub(r"\s+", " ", doc)
    # Error lists ("ERROR_FTP_PARAMETER (NULL record)") describe refusals, not
    # what a parameter may be.
    text = re.sub(r"ERROR_FTP_\w+ \([^)]*\)", "", text)
    return re.split(r"(?<=\.)\s", text)


def may_be_null(name, sentences):
    n = re.escape(name)
    patterns = [
        r"\b%s((,| and| or) \w+)* may be (NULL|null)" % n,
        r"\w+ (and|or) %s may be (NULL|null)" % n,
        r"\b%s (is )?(NULL|null)\b" % n,
        r"\b%s is (not|neither) (NULL|null)\b" % n,
        r"\b%s \((NULL|null)\b" % n,
        r"\b%s\b.*\((NULL|null) (removes|clears)" % n,
        r"\b%s\b(?:(?!is required).)*(NULL|null) or empty" % n,
        r"\bwhen %s is (not|neither) (NULL|null)" % n,
        r"\b[Aa] (NULL|null) %s\b" % n,
    ]
    return any(re.search(p, s) for s in sentences for p in patterns)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("headers", nargs="+")
    parser.add_argument("--version", required=True)
    parser.add_argument("--soname", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    description = Describer([Header(p) for p in args.headers]).describe(args.version, args.soname)
    text = json.dumps(description, indent=1, ensure_ascii=False) + "\n"
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
