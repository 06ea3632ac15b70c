#!/usr/bin/env python3
"""Writes a C++ test from the interface description in which the compiler
confirms what the description states about the headers: every type, record
size and field offset, function type and constant value. The test itself
compares the error texts with the library's, and taking the address of every
function described as available makes the link fail when one is missing.

    make_interface_checks.py qnfcli32.json interface_checks_test.cpp
"""
import json
import os
import sys


def cxx_string(text):
    return json.dumps(text, ensure_ascii=False)


def type_checks(types):
    out = []
    for name, desc in types.items():
        kind = desc["kind"]
        if "*" in name or " " in name:
            continue
        if kind == "alias":
            out.append("static_assert(std::is_same_v<%s, %s>);" % (name, desc["target"]))
            desc = desc["canonical"]
            kind = desc["kind"]
        if kind == "integer":
            out.append("static_assert(sizeof(%s) == %d && std::is_integral_v<%s> && "
                       "std::is_signed_v<%s> == %s);" % (
                           name, desc["size"], name, name, "true" if desc["signed"] else "false"))
        elif kind == "char":
            out.append("static_assert(sizeof(%s) == %d);" % (name, desc["size"]))
        elif kind == "pointer":
            out.append("static_assert(std::is_same_v<%s, %s*>);" % (name, desc["target"]))
        elif kind == "handle":
            out.append("static_assert(std::is_pointer_v<%s> && sizeof(%s) == %d);" % (
                name, name, desc["size"]))
        elif kind == "function":
            params = ", ".join(p["type"] for p in desc["parameters"])
            out.append("static_assert(std::is_same_v<%s, %s (*)(%s)>);" % (
                name, desc["returns"], params))
    return out


def record_checks(records):
    out = []
    for r in records:
        name = r["name"]
        out.append("static_assert(sizeof(%s) == %d && alignof(%s) == %d);" % (
            name, r["size"], name, r["align"]))
        for alias in r["aliases"]:
            out.append("static_assert(std::is_same_v<%s, %s>);" % (alias, name))
        for pointer in r["pointer_types"]:
            out.append("static_assert(std::is_same_v<%s, %s*>);" % (pointer, name))
        for f in r["fields"]:
            spelled = f["type"] + ("[%d]" % f["count"] if "count" in f else "")
            out.append("static_assert(offsetof(%s, %s) == %d && sizeof(%s::%s) == %d);" % (
                name, f["name"], f["offset"], name, f["name"], f["size"]))
            out.append("static_assert(std::is_same_v<decltype(%s::%s), %s>);" % (
                name, f["name"], spelled))
    return out


def value_checks(entries, key):
    out = []
    for c in entries:
        value = c[key]
        literal = ("(%d)" % value) if value < 0 else ("%dull" % value)
        if value < 0:
            out.append("static_assert(%s == %s);" % (c["name"], literal))
        else:
            out.append("static_assert(%s >= 0 && static_cast<unsigned long long>(%s) == %s);" % (
                c["name"], c["name"], literal))
        if c.get("type"):
            out.append("static_assert(std::is_same_v<decltype(%s), %s>);" % (c["name"], c["type"]))
    return out


def function_checks(functions):
    out = []
    for f in functions:
        params = ", ".join(p["type"] for p in f["parameters"])
        out.append("static_assert(std::is_same_v<decltype(&%s), %s (*)(%s)>);" % (
            f["name"], f["returns"], params))
    return out


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        d = json.load(f)
    lines = [
        "// Generated from the interface description; do not edit.",
        "#include <gtest/gtest.h>",
        "",
        "#include <cstddef>",
        "#include <string>",
        "#include <type_traits>",
        "",
    ]
    lines += ['#include "%s"' % h for h in d["library"]["headers"]]
    lines += ["", "namespace {", ""]
    lines += type_checks(d["types"])
    lines += record_checks(d["records"])
    lines += value_checks(d["constants"], "value")
    lines += value_checks([{"name": e["name"], "value": e["code"]} for e in d["errors"]], "value")
    lines += value_checks(d["events"], "value")
    lines += function_checks(d["functions"])
    lines += ["", "struct DescribedError {", "    DWORD code;", "    const char* text;", "};", ""]
    lines.append("const DescribedError kErrors[] = {")
    for e in d["errors"]:
        text = "nullptr" if e["text"] is None else cxx_string(e["text"])
        lines.append("    {%s, %s}," % (e["name"], text))
    lines.append("};")
    lines.append("")
    lines.append("const void* const kAvailable[] = {")
    for f in d["functions"]:
        if f["available"]:
            lines.append("    reinterpret_cast<const void*>(&%s)," % f["name"])
    lines.append("};")
    lines += [
        "",
        "}  // namespace",
        "",
        "TEST(InterfaceDescription, ErrorTextsAreTheLibrarys) {",
        "    for (const DescribedError& e : kErrors) {",
        "        char text[512] = \"\";",
        "        int length = FtpGetErrorStringA(e.code, text, sizeof text);",
        "        if (e.text == nullptr) {",
        "            EXPECT_EQ(length, 0) << e.code;",
        "        } else {",
        "            EXPECT_EQ(std::string(text, length > 0 ? length : 0), e.text) << e.code;",
        "        }",
        "    }",
        "}",
        "",
        "TEST(InterfaceDescription, AvailableFunctionsAreLinked) {",
        "    for (const void* f : kAvailable) EXPECT_NE(f, nullptr);",
        "}",
    ]
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    tmp = target + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, target)


if __name__ == "__main__":
    main()
