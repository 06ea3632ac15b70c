#!/usr/bin/env python3
"""The rooms of src/ depend on each other only downwards, and visibly.

Two rules, both from docs/architecture.md:
- a room includes only rooms below it, never one of its own rank;
- a room calls no exported function that another room defines: across rooms
  code calls internal entry points, so that every dependency is an include.
A call into a lower room through an exported name is as hidden as one into a
higher room, so both are reported.
"""
import pathlib
import re
import sys

# Rank by room, top first; a room may include only rooms of a higher number.
RANKS = {
    "transfers": 1, "events": 1, "nethook": 1,
    "listing": 2,
    "data": 3,
    "control": 4,
    "security": 5,
    "net": 6, "event_delivery": 6,
    "frame": 7,
    "platform": 8,
}

# Calls known to be on their way out, by file and name; an entry that no
# longer matches anything is reported, so that it goes too.
PENDING = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.M)
DEFINITION = re.compile(r"^QNFAPI\b[^(;]*?\b([A-Za-z_][A-Za-z0-9_]*)\s*\(", re.M)
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"')


def code_of(text):
    """The text without comments and string literals, lines kept in place."""
    blank = lambda m: re.sub(r"[^\n]", " ", m.group(0))
    return COMMENT.sub(blank, STRING.sub(blank, text))


def main(src):
    files = sorted(p for p in src.rglob("*") if p.suffix in (".cpp", ".h", ".inc"))
    room_of = {p: p.relative_to(src).parts[0] for p in files}
    problems = []

    for path in files:
        room = room_of[path]
        if room not in RANKS:
            problems.append(f"{path.relative_to(src)}: room '{room}' has no rank here")
            continue
        for target in INCLUDE.findall(path.read_text()):
            if target == room or target not in RANKS:
                continue
            if RANKS[target] <= RANKS[room]:
                problems.append(f"{path.relative_to(src)}: {room}/ includes {target}/")

    defined_in = {}
    for path in files:
        for name in DEFINITION.findall(code_of(path.read_text())):
            defined_in[name] = room_of[path]
    if not defined_in:
        problems.append("no exported definition found: the pattern no longer matches")
    call = re.compile(r"\b(" + "|".join(sorted(defined_in)) + r")\s*\(")

    pending_seen = set()
    for path in files:
        room = room_of[path]
        code = code_of(path.read_text())
        defining = {m.start(1) for m in DEFINITION.finditer(code)}
        for m in call.finditer(code):
            owner = defined_in[m.group(1)]
            if owner == room or m.start(1) in defining:
                continue
            key = (str(path.relative_to(src)), m.group(1))
            if key in PENDING:
                pending_seen.add(key)
                continue
            line = code.count("\n", 0, m.start()) + 1
            problems.append(
                f"{path.relative_to(src)}:{line}: calls {m.group(1)} of {owner}/ by its exported name")

    for file, name in sorted(PENDING - pending_seen):
        problems.append(f"{file}: no longer calls {name}: take it off the pending list")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
