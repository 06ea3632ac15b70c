#!/usr/bin/env python3
"""Writes the reference pages (man section 3) from the interface description:
one page per function family with the header's text for it, a link page for
every other name of the family, and qnfcli32(3) with the overview, the
constants and the error codes. Each page's EXAMPLE is the C file of the
page's name in EXAMPLES_DIR.

    make_man_pages.py qnfcli32.json OUTPUT_DIR EXAMPLES_DIR
"""
import json
import os
import re
import shutil
import sys

FUNCTION_NAME = r"(?:Ftp[A-Z][A-Za-z]*|QnfWin[A-Z][A-Za-z]*|DllGetVersion)"


def escape(text):
    text = text.replace("\\", "\\e")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def example(examples, page):
    """The page's example program as man source, set as code: the reader copies
    it as it is shown, so minus signs and quotes stay ASCII."""
    path = os.path.join(examples, page + ".c")
    if not os.path.isfile(path):
        return []  # the ReferencePages test names the missing file
    out = [".SH EXAMPLE", ".EX"]
    with open(path, encoding="utf-8") as f:
        for line in f.read().rstrip("\n").split("\n"):
            line = line.rstrip().replace("\\", "\\e").replace("-", "\\-")
            line = line.replace("'", "\\(aq").replace("`", "\\(ga")
            out.append("\\&" + line if line.startswith(".") else line)
    return out + [".EE"]


def prose(lines):
    """Comment text as man source: runs of plain lines become filled text,
    lines indented deeper than their paragraph stay as they are."""
    out = []
    lines = [l for l in lines]
    base = min((len(l) - len(l.lstrip()) for l in lines if l.strip()), default=0)
    verbatim = False
    for line in lines:
        if not line.strip():
            if verbatim:
                out += [".fi", ".RE"]
                verbatim = False
            out.append(".PP")
            continue
        indent = len(line) - len(line.lstrip()) - base
        if indent > 0 and not verbatim:
            out += [".RS 4", ".nf"]
            verbatim = True
        elif indent <= 0 and verbatim:
            out += [".fi", ".RE"]
            verbatim = False
        out.append(escape(line.strip() if not verbatim else line[base + 2:].rstrip()
                          if indent >= 2 else line.strip()))
    if verbatim:
        out += [".fi", ".RE"]
    return out


def summary(doc_lines):
    """The first sentence, whole: a NAME line is never cut."""
    text = " ".join(l.strip() for l in doc_lines if l.strip())
    text = re.split(r"(?<=[a-z0-9)])[.;:](\s|$)", text)[0] if text else ""
    return text[:1].lower() + text[1:] if text[:2] != text[:2].upper() else text


def sentences(lines):
    """The body's text as sentences (plain lines only, joined)."""
    text = " ".join(l.strip() for l in lines if l.strip())
    return [t for t in re.split(r"(?<=[.)])\s+(?=[A-Z])", text) if t]


def return_value(lines, family):
    """The sentences that say what the functions return."""
    all_sentences = sentences(lines)
    found = [t for t in all_sentences if re.match(r"(Returns?|Both return|Set returns|Get "
                                                  r"returns)\b", t)]
    if not found:
        found = [t for t in all_sentences if re.search(r"\breturns?\b", t, re.I)]
    if found:
        return " ".join(found)
    if family["name"].endswith("Ex"):
        return "As for the functions without Ex (see SEE ALSO)."
    return "See DESCRIPTION."


def error_codes(lines, errors):
    """The ERROR_FTP_* codes the text names, in the order of the header's list."""
    text = "\n".join(lines)
    named = set(re.findall(r"\bERROR_FTP_[A-Z0-9_]+\b", text))
    return [e for e in errors if e["name"] in named]


def related(family, families, body):
    """Other pages worth reading: the Ex or plain form of the same family and the
    functions the text names."""
    own = set(family["functions"])
    names = {f["name"]: f for f in families}
    pages = []
    page_of = {}
    for f in families:
        for n in f["functions"]:
            page_of[n] = f["name"]
        page_of[f["name"]] = f["name"]
    base = family["name"][:-2] if family["name"].endswith("Ex") else family["name"] + "Ex"
    if base in names:
        pages.append(base)
    for own_name in family["functions"]:
        stem, suffix = (own_name[:-1], own_name[-1]) if own_name[-1] in "AW" else (own_name, "")
        other = stem[:-2] + suffix if stem.endswith("Ex") else stem + "Ex" + suffix
        page = page_of.get(other)
        if page and page != family["name"] and page not in pages:
            pages.append(page)
    for name in re.findall(r"\b" + FUNCTION_NAME + r"\b", "\n".join(body)):
        page = page_of.get(name)
        if page and page != family["name"] and page not in pages and name not in own:
            pages.append(page)
    return pages


def prototype(f):
    params = ", ".join("%s %s" % (p["type"], p["name"]) for p in f["parameters"]) or "void"
    returns = f["returns"]
    space = "" if returns.endswith("*") else " "
    return "%s%s%s(%s);" % (returns, space, f["name"], params)


def split_doc(doc):
    """(heading lines, body lines) of a family's text."""
    lines = doc.split("\n")
    heading = []
    while lines and lines[0] and not lines[0].startswith(" "):
        heading.append(lines.pop(0))
    return heading, lines


def body_source(lines):
    """Body lines, with the headings of further functions inside it bold."""
    out, chunk = [], []
    for line in lines:
        if line and not line.startswith(" ") and re.match(FUNCTION_NAME, line):
            out += prose(chunk)
            chunk = []
            out += [".PP", ".B " + escape(line.strip())]
        else:
            chunk.append(line)
    out += prose(chunk)
    return out


def page_header(name, version, title="qnfcli32 reference"):
    return ['.TH "%s" 3 "" "qnfcli32 %s" "%s"' % (name.upper() if name.islower() else name,
                                                 version, title)]


def family_page(page, family, functions, version, families=(), errors=(), examples=None):
    members = [functions[n] for n in family["functions"]]
    heading, body = split_doc(family["doc"]) if family["section"] or not family.get("docs") \
        else ([], [])
    names = ", ".join(f["name"] for f in members)
    if family.get("docs"):
        short = "the message windows of qnfcli32"
    else:
        short = summary(body) or family["name"]
    out = page_header(page, version)
    out += [".SH NAME", escape(names) + " \\- " + escape(short), ".SH SYNOPSIS", ".nf",
            ".B #include <%s>" % family["header"], ""]
    out += [escape(prototype(f)) for f in members]
    out += [".fi"]
    generic = sorted({f["generic"] for f in members if f["generic"]})
    if generic:
        out += [".PP", "Unsuffixed names, the A forms or the W forms when UNICODE is defined:",
                ".B " + escape(", ".join(generic))]
    out += [".SH DESCRIPTION"]
    if family.get("docs"):
        out += prose(family["doc"].split("\n"))
        for f in members:
            out += [".SS " + escape(prototype(f))]
            out += prose((family["docs"].get(f["name"]) or "").split("\n"))
    else:
        out += body_source(body)
    notes = [n for n in (family.get("notes"), family.get("section_notes")) if n]
    if notes:
        out += [".SH NOTES"]
        for n in notes:
            out += prose(n.split("\n")) + [".PP"]
    out += [".SH RETURN VALUE", escape(return_value(body, family))]
    codes = error_codes(body, errors)
    out += [".SH ERRORS"]
    if codes:
        out += ["The error codes these functions set (FtpGetLastError(3)):"]
        for e in codes:
            out += [".TP", ".B " + escape(e["name"]),
                    escape(e["text"] or "no error")]
    elif family["name"].endswith("Ex"):
        out += ["As for the functions without Ex (see SEE ALSO)."]
    else:
        out += ["No error codes of their own; see DESCRIPTION."]
    missing = [f["name"] for f in members if not f["available"]]
    if missing:
        out += [".SH AVAILABILITY",
                escape(", ".join(missing)) + " " + ("is" if len(missing) == 1 else "are") +
                " declared but not built in this version of the library."]
    if examples:
        out += example(examples, page)
    see = related(family, families, body) if families else []
    out += [".SH SEE ALSO"]
    for name in see:
        out += [".BR %s (3)," % name]
    out += [".BR qnfcli32 (3)"]
    return out


def overview_source(lines):
    """The header's overview: "Heading" over a line of dashes becomes a heading, "- "
    items a list, and a section that only says nothing is missing is left out."""
    out, chunk, i = [], [], 0
    skipping = False
    while i < len(lines):
        line = lines[i]
        underline = i + 1 < len(lines) and re.fullmatch(r"\s*-{3,}\s*", lines[i + 1] or "")
        if underline and line.strip():
            out += prose(chunk)
            chunk = []
            skipping = line.strip().lower().startswith("not available")
            if not skipping:
                out += [".SS " + escape(line.strip())]
            i += 2
            continue
        if skipping:
            i += 1
            continue
        if re.match(r"\s*- ", line):
            out += prose(chunk)
            chunk = []
            item = [line.strip()[2:]]
            i += 1
            while i < len(lines) and lines[i].strip() and not re.match(r"\s*- ", lines[i]) \
                    and not (i + 1 < len(lines) and re.fullmatch(r"\s*-{3,}\s*",
                                                                   lines[i + 1] or "")):
                item.append(lines[i].strip())
                i += 1
            out += [".IP \\(bu 2", escape(" ".join(item))]
            continue
        chunk.append(line)
        i += 1
    out += prose(chunk)
    return out


def overview_page(d, families, examples=None):
    version = d["library"]["version"]
    out = page_header("qnfcli32", version)
    out += [".SH NAME", "qnfcli32 \\- FTP and FTPS client library with a flat C interface",
            ".SH SYNOPSIS", ".nf", ".B #include <qnfcli32.h>", ".fi", ".PP",
            "Link with \\fB\\-lqnfcli32\\fP (pkg-config: \\fBqnfcli32\\fP).",
            ".SH DESCRIPTION"]
    out += overview_source(d["library"]["overview"].split("\n"))
    out += [".SH FUNCTIONS"]
    section = None
    for family in families:
        if family["section"] != section and family["section"]:
            section = family["section"]
            out += [".SS " + escape(section)]
        out += [".TP", ".BR %s (3)" % family["name"]]
        out.append(escape(", ".join(family["functions"])))
    out += [".SH CONSTANTS"]
    group = None
    for c in d["constants"]:
        if c["group"] != group:
            group = c["group"]
            out += [".SS " + escape(group or "Other values")]
        value = ("0x%X" % c["value"]) if c["value"] > 255 and c["value"] & 0xF == 0 else \
            str(c["value"])
        out += [".TP", ".B %s" % escape(c["name"]),
                escape(value) + (" \\(em " + escape(c["comment"]) if c["comment"] else "")]
    out += [".SH EVENTS"]
    for e in d["events"]:
        out += [".TP", ".B %s" % escape(e["name"]),
                "0x%X" % e["value"] + (" \\(em " + escape(e["comment"]) if e["comment"] else "")]
    out += [".SH ERRORS"]
    for e in d["errors"]:
        out += [".TP", ".B %s" % escape(e["name"]),
                "%d \\(em %s" % (e["code"], escape(e["text"] or "no error"))]
    out += [".SH FILES", escape("The interface description: share/qnfcli32/qnfcli32.json "
                                "(pkg-config \\-\\-variable=interface qnfcli32).")]
    if examples:
        out += example(examples, "qnfcli32")
    return out


def main():
    source, target = sys.argv[1], sys.argv[2]
    examples = sys.argv[3] if len(sys.argv) > 3 else None
    with open(source, encoding="utf-8") as f:
        d = json.load(f)
    functions = {f["name"]: f for f in d["functions"]}
    version = d["library"]["version"]
    pages = {}
    links = {}
    for family in d["families"]:
        page = family["name"] if family["name"] != "QnfWin" else "qnfwin"
        pages[page] = family_page(page, family, functions, version, d["families"], d["errors"],
                                  examples)
        for name in family["functions"] + [functions[n]["generic"] for n in family["functions"]
                                           if functions[n]["generic"]]:
            if name != page:
                links[name] = page
    pages["qnfcli32"] = overview_page(d, d["families"], examples)
    scratch = target + ".tmp"
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)  # with its parents
    for page, lines in pages.items():
        with open(os.path.join(scratch, page + ".3"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
    for name, page in links.items():
        with open(os.path.join(scratch, name + ".3"), "w", encoding="utf-8") as f:
            f.write(".so man3/%s.3\n" % page)
    shutil.rmtree(target, ignore_errors=True)
    os.replace(scratch, target)


if __name__ == "__main__":
    main()
