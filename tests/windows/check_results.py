#!/usr/bin/env python3
"""Checks a Wine run of windows_tests.exe (scripts/wine-tests, run_suites.py) against the expected
differences: every test listed by --gtest_list_tests must pass unless the list names it, and
every test the list names must fail. Prints what differs, the pass figure and the time."""
import argparse
import fnmatch
import json
import os
import sys


def listed_tests(path):
    """Full names from --gtest_list_tests output."""
    names, suite = [], None
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        elif suite:
            names.append(suite + line.split("#")[0].strip())
    return names


def outcomes(directory):
    """Full name -> passed, passed again (on a second run, alone), failed, skipped, crashed or
    timed out (run_suites.py)."""
    with open(os.path.join(directory, "outcomes.json")) as found:
        return json.load(found)


def expected_differences(path):
    entries = []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        pattern, _, reason = line.partition(" ")
        if not reason.strip():
            sys.exit("%s:%d: %s has no reason" % (path, number, pattern))
        # "?pattern": the tests may fail under Wine, or pass; a pass is not taken for a fix.
        may_pass = pattern.startswith("?")
        entries.append((pattern.lstrip("?"), reason.strip(), may_pass))
    return entries


def main():
    parser = argparse.ArgumentParser()
    # One --list and one --results for each program, in the same order.
    parser.add_argument("--list", required=True, action="append")
    parser.add_argument("--results", required=True, action="append")
    parser.add_argument("--expected", required=True)
    parser.add_argument("--check", type=int, default=1)
    parser.add_argument("--seconds", type=int, default=0)
    args = parser.parse_args()

    if len(args.list) != len(args.results):
        sys.exit("check_results: one --results for each --list")
    names, seen = [], {}
    for listed, results in zip(args.list, args.results):
        names += listed_tests(listed)
        seen.update(outcomes(results))
    expected = expected_differences(args.expected)

    def expectation(name):
        for pattern, reason, may_pass in expected:
            if fnmatch.fnmatchcase(name, pattern):
                return reason, may_pass
        return None

    unexpected, fixed, expected_failures, skipped, unsteady = [], [], [], [], []
    passed = 0
    for name in names:
        outcome = seen.get(name, "no result")
        reason = expectation(name)
        if outcome == "passed again" and reason is None:
            passed += 1
            unsteady.append(name)
        elif outcome == "passed":
            passed += 1
            if reason is not None and not reason[1]:
                fixed.append(name)
        elif outcome == "skipped":
            skipped.append(name)
        elif reason is not None:
            expected_failures.append((name, reason[0]))
        else:
            unexpected.append((name, outcome))
    unused = [p for p, _, _ in expected if not any(fnmatch.fnmatchcase(n, p) for n in names)]

    for name, reason in expected_failures:
        print("expected under Wine: %s (%s)" % (name, reason))
    for name in skipped:
        print("skipped: %s" % name)
    for name in unsteady:
        print("UNSTEADY under Wine: %s failed, then passed when run again alone" % name)
    for name, outcome in unexpected:
        print("FAILED under Wine: %s (%s)" % (name, outcome))
    for name in fixed:
        print("PASSED though listed as a Wine difference (take it off the list): %s" % name)
    # Not a failure: a build without the library's tests (QNF_WINDOWS_LIBRARY_TESTS=OFF).
    for pattern in unused:
        print("listed, not in this build: %s" % pattern)
    total = len(names)
    share = 100.0 * passed / total if total else 0.0
    print("wine-tests: %d of %d tests passed under Wine (%.1f%%), %d expected differences, "
          "%d skipped, %d unexpected failures, %d fixed, %d passed only when run again; %d min %02d s"
          % (passed, total, share, len(expected_failures), len(skipped), len(unexpected),
             len(fixed), len(unsteady), args.seconds // 60, args.seconds % 60))
    if args.check and (unexpected or fixed or skipped or not total):
        sys.exit(1)


if __name__ == "__main__":
    main()
