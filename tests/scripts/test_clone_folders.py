#!/usr/bin/env python3
"""No unity batch names the clone's folders, neither its text nor its object. A batch's text
that named the folder (including its files by absolute path, as CMake writes batches) would miss
the compiler cache's direct mode in a clone in another folder; an object that kept the path (in
__FILE__ of GoogleTest's macros or in the debug information) would miss the cache altogether, and
one taken from that cache would name the other clone's files in its failures and sanitizer
reports. A type's name is not a path: clang 14 names a lambda or an unnamed class by where it
stands ("(lambda at /clone/port/win_file.cpp:721:19)") as the compiler was given the file,
which the prefix maps do not reach when nothing made the paths relative (a build without the
compiler cache's base folder); such names are left out.

usage: test_clone_folders.py SOURCE_DIR BINARY_DIR"""
import os
import re
import sys

SKIPPED = {"test-cards", "fuzz", "Testing"}  # test products, not compiler output
# Clang's names of a lambda and of an unnamed class, struct or union, by their place.
PLACE_NAMED = re.compile(rb"\((?:lambda|unnamed [a-z]+|anonymous [a-z]+) at [^)\0]*\)")


def batches(binary):
    # The batches the build uses: a tree built before the build wrote its own batches keeps
    # CMake's beside them, which nothing compiles any more.
    ninja = os.path.join(binary, "build.ninja")
    if os.path.exists(ninja):
        with open(ninja, encoding="utf-8", errors="replace") as f:
            named = set(re.findall(r"[^\s:|$]*/Unity/[^\s:|$]+", f.read()))
        for name in sorted(named):
            path = name if os.path.isabs(name) else os.path.join(binary, name)
            if path.endswith((".o", ".cpp", ".cxx")) and os.path.exists(path):
                yield path
        return
    for folder, subfolders, files in os.walk(binary):
        subfolders[:] = [d for d in subfolders if d not in SKIPPED]
        if os.path.basename(folder) == "Unity":
            for name in files:
                if name.endswith((".o", ".cpp", ".cxx")):
                    yield os.path.join(folder, name)


def main():
    source, binary = (os.path.realpath(p) for p in sys.argv[1:3])
    folders = {source + "/", binary + "/"}
    # The source as the build folder names it: from a build folder outside the clone that
    # relative path ends in the clone's absolute one ("../work/clone/" for /build), which is
    # not a naming of the folder.
    relative = (os.path.relpath(source, binary) + "/").encode()
    count, naming = 0, []
    for path in batches(binary):
        count += 1
        with open(path, "rb") as f:
            data = PLACE_NAMED.sub(b"(placed)", f.read().replace(relative, b"<source>/"))
        named = sorted(d for d in folders if d.encode() in data)
        if named:
            naming.append("%s names %s" % (os.path.relpath(path, binary), ", ".join(named)))
    if count == 0:
        print("no unity batch objects under %s: build the tree first" % binary)
        return 1
    for line in naming:
        print(line)
    print("%d of %d batch files and objects name the clone's folders" % (len(naming), count))
    return 1 if naming else 0


if __name__ == "__main__":
    sys.exit(main())
