#!/usr/bin/env python3
"""Runs the Windows test program under Wine one test suite per process, several processes at
once, and writes every test's outcome to a JSON file. A process that dies (a crash, a hang
past the time limit) costs only the test it was in: the suite goes on in a new process
without the tests that have an outcome, the dead one counted as crashed. A test that did not pass runs once more in a process of its
own: one that passes then is recorded as "passed again", so that the check names it as
unsteady under Wine without failing the run for it.

usage: run_suites.py PROGRAM LIST RESULTS_DIR JOBS [FILTER]
LIST is the program's --gtest_list_tests output; FILTER a GoogleTest filter for a part."""
import concurrent.futures
import json
import os
import re
import subprocess
import sys

SUITE_SECONDS = 600
OUTCOME = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] ([^ ,]+)")
STARTED = re.compile(r"^\[ RUN +\] ([^ ]+)")


def suites_of(list_file):
    suites, suite = {}, None
    for line in open(list_file, encoding="utf-8", errors="replace"):
        line = line.rstrip("\r\n")
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
            suites[suite] = []
        elif suite:
            suites[suite].append(suite + line.split("#")[0].strip())
    return suites


def run_suite(program, suite, tests, results):
    # `suite` is as the list gives it, with its dot ("Channels/WholeFiles."), or one test's
    # whole name: it starts the filter.
    outcomes, log_name = {}, os.path.join(results, suite.replace("/", "_").rstrip(".") + ".log")
    with open(log_name, "w", encoding="utf-8") as log:
        for attempt in range(len(tests) + 1):
            left = [t for t in tests if t not in outcomes]
            if not left:
                break
            done = [t for t in tests if t in outcomes]
            wanted = (suite if suite in tests else suite + "*") + \
                ("-" + ":".join(done) if done else "")
            try:
                run = subprocess.run(["wine", program, "--gtest_filter=" + wanted],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     timeout=SUITE_SECONDS)
                text, ended = run.stdout.decode("utf-8", "replace"), True
            except subprocess.TimeoutExpired as stopped:
                text, ended = (stopped.stdout or b"").decode("utf-8", "replace"), False
            log.write("==== attempt %d: %s\n%s\n" % (attempt + 1, wanted, text))
            current = None
            for line in text.splitlines():
                line = line.rstrip("\r")
                if STARTED.match(line):
                    current = STARTED.match(line).group(1)
                elif OUTCOME.match(line):
                    kind, name = OUTCOME.match(line).groups()
                    if name in tests and name not in outcomes:
                        outcomes[name] = {"OK": "passed", "FAILED": "failed",
                                          "SKIPPED": "skipped"}[kind]
                        current = None
            if current in tests and current not in outcomes:
                outcomes[current] = "crashed" if ended else "timed out"
            elif ended and all(t in outcomes for t in tests):
                break
            elif ended:
                break  # the program ran to its end: what is missing was not run
    return outcomes


def run_again(program, name, results):
    # Alone, as the only test of its process: a second failure stands.
    again = run_suite(program, name, [name], os.path.join(results, "again"))
    return name, again.get(name)


def main():
    program, list_file, results, jobs = sys.argv[1:5]
    suites = suites_of(list_file)
    outcomes = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(jobs)) as pool:
        futures = [pool.submit(run_suite, program, s, t, results) for s, t in suites.items()]
        for future in futures:
            outcomes.update(future.result())
        os.makedirs(os.path.join(results, "again"), exist_ok=True)
        failed = [n for n, o in outcomes.items() if o not in ("passed", "skipped")]
        for future in [pool.submit(run_again, program, n, results) for n in failed]:
            name, outcome = future.result()
            if outcome == "passed":
                outcomes[name] = "passed again"
    with open(os.path.join(results, "outcomes.json"), "w") as out:
        json.dump(outcomes, out, indent=0, sort_keys=True)


if __name__ == "__main__":
    main()
