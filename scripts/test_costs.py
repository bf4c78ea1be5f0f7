#!/usr/bin/env python3
"""Writes tests/test_costs.txt from test runs' logs (ctest's Testing/Temporary/LastTest.log).

    scripts/test_costs.py [--alone S] [--suite S] LOG... > tests/test_costs.txt

A test's seconds are GoogleTest's own, a suite's those of its tests that do not run alone and
the start of its process (its process's time less its tests'); with several logs (the Release
step's, the sanitizer step's, runs again) the slowest figure counts. A test of --alone seconds
or more (10) gets a line, and so runs alone; a suite of --suite seconds or more (2) gets one,
and so starts before the suites without. The file's comment lines at its top are kept.
"""
import argparse
import collections
import pathlib
import re

COSTS = pathlib.Path(__file__).resolve().parent.parent / "tests" / "test_costs.txt"


def read(logs):
    """GoogleTest's seconds of each test and each suite's start, the slowest of the logs."""
    test = collections.defaultdict(float)
    start = collections.defaultdict(float)
    for log in logs:
        times = []
        for line in open(log, encoding="utf-8", errors="replace"):
            if re.match(r"^\d+/\d+ Testing: ", line):
                times = []
            elif m := re.match(r"^\[ *(OK|FAILED|SKIPPED) *\] (\S+) \((\d+) ms\)$", line):
                name, secs = m.group(2), int(m.group(3)) / 1000
                test[name] = max(test[name], secs)
                times.append((name, secs))
            elif (m := re.match(r"^Test time = +([\d.]+) sec", line)) and times:
                suite = times[0][0].split(".", 1)[0]
                rest = float(m.group(1)) - sum(s for _, s in times)
                start[suite] = max(start[suite], rest)
                times = []
    return test, start


def lines(test, start, alone, least):
    suites = collections.defaultdict(float)
    out = []
    for name, secs in test.items():
        suite = name.split(".", 1)[0]
        if secs >= alone:
            out.append((secs, name))
        else:
            suites[suite] += secs
    for suite, secs in suites.items():
        secs += start[suite]
        if secs >= least:
            out.append((secs, suite + ".*"))
    return sorted(((round(s), n) for s, n in out), key=lambda x: (-x[0], x[1]))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--alone", type=float, default=10)
    p.add_argument("--suite", type=float, default=2)
    p.add_argument("logs", nargs="+")
    a = p.parse_args()
    head = []
    for line in COSTS.read_text(encoding="utf-8").splitlines():
        if not line.startswith("#"):
            break
        head.append(line)
    test, start = read(a.logs)
    print("\n".join(head))
    for secs, name in lines(test, start, a.alone, a.suite):
        print(secs, name)


if __name__ == "__main__":
    main()
