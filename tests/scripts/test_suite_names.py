#!/usr/bin/env python3
"""No GoogleTest suite's name is in two test programs. The test steps run a suite a process, a
ctest test named after the suite (cmake/navi_ctest.cmake), and ctest knows a test by its name
alone: the second program's properties (its folder, time limit, fixtures) went to the first's
test of that name, and the cost of one went to both.

usage: test_suite_names.py PROGRAMS_FILE (a test program's path a line)"""
import collections
import os
import re
import subprocess
import sys

# A suite's line of --gtest_list_tests ends in '.' (a typed suite's with "# TypeParam = ...").
SUITE = re.compile(r"^([^ #][^ ]*)\.( *#.*)?$")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[-1])
    with open(sys.argv[1], encoding="utf-8") as f:
        programs = [line.strip() for line in f if line.strip()]
    owners = collections.defaultdict(list)
    faults = []
    for program in programs:
        listed = subprocess.run([program, "--gtest_list_tests"], cwd=os.path.dirname(program),
                                capture_output=True, text=True, timeout=60)
        if listed.returncode != 0:
            faults.append("%s --gtest_list_tests ended with %d:\n%s" %
                          (program, listed.returncode, listed.stdout + listed.stderr))
            continue
        for line in listed.stdout.splitlines():
            m = SUITE.match(line)
            if m and os.path.basename(program) not in owners[m.group(1)]:
                owners[m.group(1)].append(os.path.basename(program))
    for suite, names in sorted(owners.items()):
        if len(names) > 1:
            faults.append("suite %s is in %s: give each program's its own name" %
                          (suite, " and ".join(names)))
    for fault in faults:
        print(fault)
    if faults:
        sys.exit(1)
    print("%d suites of %d programs, each suite's name one program's" %
          (len(owners), len(programs)))


if __name__ == "__main__":
    main()
