#!/usr/bin/env python3
"""Keeps the pages honest: README.md and every page under docs/ are read by the same rules.

  check_docs.py [--root DIR] --launcher PROGRAM

- a launcher option a page shows (in a command that runs navi_launcher, after the `--` of
  `scripts/navi.sh run`, or alone in a code span) is one `PROGRAM --help` lists; an option alone
  in a code span may instead belong to another command a page shows;
- a `scripts/navi.sh` mode a page names is one the script runs;
- a file or folder of the repository a page names in code, and the target of every link and
  picture, exists (a name with * or ? must match something).
Paths under build trees and on cards (build/, CARD/, DIR/ ...) are the user's, not checked.
- no prose says a thing is not there yet as a stale page does: "not built", a "placeholder" (but
  beside the kit's list of them, `PLACEHOLDERS.txt`), "not yet" next to built, shown or drawn,
  "shows it yet"; code is not read for it, and ordinary text ("a fix not yet valid") passes.
"""
import argparse
import glob
import os
import re
import shlex
import subprocess
import sys

FENCE = re.compile(r"^\s*(```|~~~)")
SPAN = re.compile(r"(`+)(.+?)\1")
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
OPTION = re.compile(r"^--[A-Za-z][A-Za-z0-9_-]*")
SEPARATORS = {"|", "||", "&&", ";", "&"}


def pages(root):
    found = [os.path.join(root, "README.md")] if os.path.exists(os.path.join(root, "README.md")) else []
    for folder, _, names in os.walk(os.path.join(root, "docs")):
        found += [os.path.join(folder, n) for n in names if n.endswith(".md")]
    return sorted(found)


def code_pieces(text):
    """(line number, code) for each fenced or indented code line and each inline code span."""
    pieces = []
    fenced = False
    previous = ""  # the line before, "" when blank
    previous_code = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            previous, previous_code = line, False
            continue
        if fenced:
            pieces.append((number, line))
            continue
        code = line.startswith("    ") and bool(line.strip()) and (not previous.strip() or previous_code)
        if code:
            pieces.append((number, line.strip()))
        else:
            pieces += [(number, m.group(2).strip()) for m in SPAN.finditer(line)]
        previous, previous_code = line, code
    # A command continued with a backslash is one command.
    joined = []
    for number, code in pieces:
        if joined and joined[-1][1].endswith("\\"):
            joined[-1] = (joined[-1][0], joined[-1][1][:-1] + " " + code)
        else:
            joined.append((number, code))
    return joined


# What a page says of a thing that was to come; checked over lines joined, in prose only.
STALE = re.compile(
    r"\bnot\s+built\b|\bplaceholders?\b"
    r"|\bnot\s+yet\s+(?:\w+\s+){0,2}?(?:built|shown|drawn)\b"
    r"|\b(?:built|shown|drawn)\s+(?:\w+\s+){0,2}?not\s+yet\b"
    r"|\b(?:shows?|draws?|builds?)\s+(?:\w+\s+){0,2}?yet\b", re.I)
SENTENCE_END = re.compile(r"[.!?](?:\s|$)|\n\s*\n")


def prose(text):
    """The page with its code blanked (fences, indented blocks, spans): every character kept
    in place, so that a place in it is the same place in the page."""
    lines = text.split("\n")
    fenced = False
    previous, previous_code = "", False
    for i, line in enumerate(lines):
        if FENCE.match(line):
            fenced = not fenced
            lines[i] = " " * len(line)
            previous, previous_code = line, False
            continue
        code = fenced or (line.startswith("    ") and bool(line.strip()) and
                          (not previous.strip() or previous_code))
        if code:
            lines[i] = " " * len(line)
        else:
            lines[i] = SPAN.sub(lambda m: " " * len(m.group(0)), line)
        if not fenced:
            previous, previous_code = line, code
    return "\n".join(lines)


def stale_phrases(text):
    """(line number, phrase) for each stale phrase of the page's prose."""
    found = []
    for m in STALE.finditer(prose(text)):
        phrase = " ".join(m.group(0).split())
        if phrase.lower().startswith("placeholder"):
            # The card kit's empty files, listed in its PLACEHOLDERS.txt: true where the
            # sentence names that list.
            start = max([0] + [e.end() for e in SENTENCE_END.finditer(text, 0, m.start())])
            end = SENTENCE_END.search(text, m.end())
            if "PLACEHOLDERS.txt" in text[start:end.start() if end else len(text)]:
                continue
        found.append((text.count("\n", 0, m.start()) + 1, phrase))
    return found


def links(text):
    return [(n, m.group(1)) for n, line in enumerate(text.splitlines(), 1) for m in LINK.finditer(line)]


def tokens(code):
    try:
        return shlex.split(code, comments=False)
    except ValueError:
        return code.split()


def segments(words):
    """The simple commands of a command line."""
    current = []
    for w in words:
        if w in SEPARATORS:
            if current:
                yield current
            current = []
        else:
            current.append(w)
    if current:
        yield current


def option_name(word):
    m = OPTION.match(word)
    return m.group(0) if m else None


def launcher_options(launcher):
    out = subprocess.run([launcher, "--help"], capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        sys.exit("check_docs: %s --help ended with %d" % (launcher, out.returncode))
    return set(re.findall(r"(?<![\w-])--[A-Za-z][A-Za-z0-9_-]*", out.stdout + out.stderr))


def navi_modes(root):
    text = open(os.path.join(root, "scripts", "navi.sh"), encoding="utf-8").read()
    body = text[text.index('case "$cmd" in'):]
    modes = set()
    for m in re.finditer(r"^  ([a-z][a-z0-9|-]*)\)", body, re.M):
        modes.update(m.group(1).split("|"))
    return modes


def repo_entries(root):
    return {n for n in os.listdir(root) if not n.startswith("build") and n != ".git"}


def strip_word(word):
    word = word.strip("\"'()[]{}<>")
    word = word.rstrip(".,;:")
    if "=" in word and not word.startswith("-"):
        word = word.split("=", 1)[1]  # VAR=path
    return word


def is_launcher(word):
    return os.path.basename(word) == "navi_launcher"


def is_navi_sh(word):
    return word == "scripts/navi.sh" or word.endswith("/scripts/navi.sh")


def check(root, launcher):
    help_options = launcher_options(launcher)
    modes = navi_modes(root)
    entries = repo_entries(root)
    errors = []
    lone_options = []  # (where, option): options alone in a span, checked once all are known
    other_options = set()  # options of the other commands the pages show
    for page in pages(root):
        rel = os.path.relpath(page, root)
        text = open(page, encoding="utf-8").read()
        for number, code in code_pieces(text):
            where = "%s:%d" % (rel, number)
            words = tokens(code)
            if words and option_name(words[0]) and not any(is_launcher(w) for w in words):
                lone_options.append((where, option_name(words[0])))
                continue
            for seg in segments(words):
                launcher_args = None
                for i, w in enumerate(seg):
                    if is_launcher(w):
                        launcher_args = seg[i + 1:]
                        break
                    if is_navi_sh(w):
                        rest = [x for x in seg[i + 1:] if not x.startswith("[")]
                        if rest and not rest[0].startswith("-") and not rest[0].isupper():
                            if rest[0] not in modes:
                                errors.append("%s: scripts/navi.sh has no mode '%s'" % (where, rest[0]))
                            if rest[0] == "run" and "--" in rest:
                                launcher_args = rest[rest.index("--") + 1:]
                        break
                for w in seg:
                    name = option_name(w)
                    if name and launcher_args is None:
                        other_options.add(name)
                for w in launcher_args or []:
                    name = option_name(w.lstrip("["))
                    if name and name not in help_options:
                        errors.append("%s: navi_launcher --help lists no option %s" % (where, name))
                after_target = False
                for w in seg:
                    if after_target:
                        after_target = False
                        continue
                    after_target = w == "--target"
                    path = strip_word(w)
                    first = path.split("/", 1)[0]
                    if first not in entries or (first == path and "." not in path and "/" not in w):
                        continue
                    if any(c in path for c in "*?"):
                        if not glob.glob(os.path.join(root, path)):
                            errors.append("%s: nothing matches %s" % (where, path))
                    elif not os.path.exists(os.path.join(root, path)):
                        errors.append("%s: %s does not exist" % (where, path))
        for number, phrase in stale_phrases(text):
            errors.append("%s:%d: \"%s\" reads as a stale page: say what is there now"
                          % (rel, number, phrase))
        for number, target in links(text):
            if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                continue
            path = os.path.normpath(os.path.join(os.path.dirname(page), target.split("#", 1)[0]))
            if not os.path.exists(path):
                errors.append("%s:%d: the link's target %s does not exist" % (rel, number, target))
    for where, name in lone_options:
        if name not in help_options and name not in other_options:
            errors.append("%s: %s is no option of navi_launcher --help nor of a command the pages show"
                          % (where, name))
    return errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--launcher", required=True)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    errors = check(root, args.launcher)
    for e in errors:
        print(e)
    if errors:
        print("check_docs: %d faults in the pages" % len(errors))
        return 1
    print("check_docs: %d pages agree with the code" % len(pages(root)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
