#!/usr/bin/env python3
"""Fails when a file of the system includes one of a higher layer, or a module links one.

The layer table is the `layers` block of ARCHITECTURE.md, lowest first, one layer a line;
folders on one line are side by side and use neither each other nor anything above. A file
may include its own folder and the folders of the lines above its own. Checked: every .cpp
and .h under the table's folders except the platform stand-in (port/); every "..." include
must name a file of a folder in the table. Likewise every module (navi_module in a folder's
CMakeLists.txt) may name in its DEPS, or link, only modules of the layers below its own.

    scripts/check_layers.py [ROOT]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
MODULE = re.compile(r"navi_module\(\s*(\w+)([^)]*)\)")
LINKS = re.compile(r"target_link_libraries\(\s*(\w+)([^)]*)\)")
STAND_IN = "port"


def read_table(root):
    text = (root / "ARCHITECTURE.md").read_text(encoding="utf-8")
    block = re.search(r"^```layers\n(.*?)^```", text, re.M | re.S)
    if block is None:
        sys.exit("check_layers: ARCHITECTURE.md has no ```layers block")
    rank = {}
    for level, line in enumerate(l for l in block.group(1).splitlines() if l.strip()):
        for folder in line.split():
            rank[folder.strip("/")] = level
    return rank


def folder_of(path, rank):
    """The longest table folder that holds path, or None."""
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:n])
        if folder in rank:
            return folder
    return None


def module_faults(root, rank):
    """Modules whose DEPS or links name a module of their own layer or above."""
    lists = {}
    for folder in sorted(rank):
        if folder != STAND_IN and (root / folder).is_dir():
            for path in sorted((root / folder).rglob("CMakeLists.txt")):
                lists[path.relative_to(root).as_posix()] = path.read_text(encoding="utf-8")
    home = {}  # module -> table folder
    for name, text in lists.items():
        for m in MODULE.finditer(text):
            home[m.group(1)] = folder_of(name, rank)
    faults = []
    for name, text in lists.items():
        uses = [(m.group(1), m.group(2)) for m in MODULE.finditer(text)]
        uses += [(m.group(1), m.group(2)) for m in LINKS.finditer(text) if m.group(1) in home]
        for module, args in uses:
            own = home[module]
            for dep in re.findall(r"[\w:]+", args):
                other = home.get(dep)
                if other is not None and dep != module and rank[other] >= rank[own]:
                    how = "beside" if rank[other] == rank[own] else "above"
                    faults.append(f"{name}: {module} links {dep} of {other}/, {how} {own}/")
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else __file__).resolve()
    if root.is_file():
        root = root.parent.parent
    rank = read_table(root)
    faults = []
    checked = 0
    for folder in sorted(rank):
        if folder == STAND_IN or not (root / folder).is_dir():
            continue
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            name = path.relative_to(root).as_posix()
            own = folder_of(name, rank)
            if own != folder:
                continue  # a deeper table folder checks it
            checked += 1
            for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                other = folder_of(target, rank)
                if other is None:
                    faults.append(f'{name}: #include "{target}" is outside the layer table')
                elif other != own and rank[other] >= rank[own]:
                    how = "beside" if rank[other] == rank[own] else "above"
                    faults.append(f'{name}: #include "{target}" reaches {other}/, {how} {own}/')
    links = module_faults(root, rank)
    for fault in faults + links:
        print(fault)
    if faults or links:
        print(f"check_layers: {len(faults)} include(s) and {len(links)} module link(s) against"
              " the layer order")
        return 1
    print(f"check_layers: {checked} files, every include and module link goes down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
