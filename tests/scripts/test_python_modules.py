#!/usr/bin/python3
"""The tests' Python modules as the tree's configure found them (PythonHas(), tests/build_paths.h)
are the ones the interpreter imports now: a configure that found none would have every oracle's
test skip quietly, a stale one would have them fail or skip.

usage: test_python_modules.py "MODULE..." BUILD_PATHS_CPP
  MODULE...: the modules the configure asked about; BUILD_PATHS_CPP: the generated build_paths.cpp
"""
import importlib
import re
import sys


def main():
    asked = sys.argv[1].split()
    if not asked:
        print("no modules asked about")
        return 1
    text = open(sys.argv[2], encoding="utf-8").read()
    m = re.search(r'NaviPythonModules\(\) \{\s*return " ([^"]*) ";', text)
    if m is None:
        print("no NaviPythonModules() in", sys.argv[2])
        return 1
    configured = set(m.group(1).split())
    wrong = 0
    for name in asked:
        try:
            importlib.import_module(name)
            present = True
        except Exception:  # noqa: BLE001 -- any failure to import is a missing module here
            present = False
        if present != (name in configured):
            print("%s: imports %s, the configure found it %s" %
                  (name, "now" if present else "not", "there" if name in configured else "missing"))
            wrong = 1
    unknown = configured - set(asked)
    if unknown:
        print("found but never asked about:", " ".join(sorted(unknown)))
        wrong = 1
    if wrong:
        print("configure the tree again (cmake -S . -B BUILD)")
    return wrong


if __name__ == "__main__":
    sys.exit(main())
