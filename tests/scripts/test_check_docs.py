#!/usr/bin/env python3
"""The docs check finds each kind of untruth in a small repository of its own, and passes
pages that tell the truth."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_docs.py")

LAUNCHER = """#!/bin/sh
cat >&2 <<'EOF'
usage: navi_launcher --card DIR [options]
  --backend sdl|headless   window or no window
  --log DIR                the log
  --tap X,Y@MS             a tap
  --help                   this text
EOF
"""

NAVI_SH = """#!/usr/bin/env bash
cmd=${1:-test}; shift || true
case "$cmd" in
  test)
    echo test ;;
  sanitize-build|sanitize-check)
    echo sanitize ;;
  run)
    echo run ;;
  *)
    exit 2 ;;
esac
"""


class CheckDocs(unittest.TestCase):
    def repo(self, readme, docs=None):
        root = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ["rm", "-rf", root])
        os.makedirs(os.path.join(root, "scripts"))
        os.makedirs(os.path.join(root, "tools", "gpskit"))
        os.makedirs(os.path.join(root, "docs", "img"))
        open(os.path.join(root, "tools", "gpskit", "plot.py"), "w").close()
        open(os.path.join(root, "docs", "img", "map.png"), "w").close()
        with open(os.path.join(root, "scripts", "navi.sh"), "w") as f:
            f.write(NAVI_SH)
        launcher = os.path.join(root, "navi_launcher")
        with open(launcher, "w") as f:
            f.write(LAUNCHER)
        os.chmod(launcher, 0o755)
        with open(os.path.join(root, "README.md"), "w") as f:
            f.write(readme)
        for name, text in (docs or {}).items():
            with open(os.path.join(root, "docs", name), "w") as f:
                f.write(text)
        return root, launcher

    def run_check(self, readme, docs=None):
        root, launcher = self.repo(readme, docs)
        out = subprocess.run([sys.executable, CHECK, "--root", root, "--launcher", launcher],
                             capture_output=True, text=True)
        return out.returncode, out.stdout + out.stderr

    def test_true_pages_pass(self):
        rc, out = self.run_check(textwrap.dedent("""\
            # Navi
            ![the map](docs/img/map.png)

                scripts/navi.sh run -- --log DIR --tap 400,240@500
                build/host/navi_launcher --card CARD \\
                    --backend headless [--log DIR]

            `scripts/navi.sh sanitize-check`, `tools/gpskit/plot.py OUT.png`, `--tap`,
            `make_card CARD --empty` and then `--empty` alone; `build/frames` and
            `CARD/zeb_locate.log` are the user's. See [the page](docs/gps.md).
            A fix not yet valid waits; `DrawTimePlaceholder` draws dashes. A file the kit
            cannot make is an empty placeholder, listed in `CARD/PLACEHOLDERS.txt`.

                # a screen not built yet, in code
            """), {"gps.md": "Back to the [README](../README.md), `tools/gpskit/`.\n"})
        self.assertEqual(rc, 0, out)

    def test_each_untruth_is_found_where_it_stands(self):
        cases = [
            ("    build/host/navi_launcher --card C --pan 3\n", "README.md:1: navi_launcher --help lists no option --pan"),
            ("Run `scripts/navi.sh run -- --simulate`.\n", "README.md:1: navi_launcher --help lists no option --simulate"),
            ("Then `--quit-after 5`.\n", "README.md:1: --quit-after is no option"),
            ("\n\nThe mode `scripts/navi.sh screenshots`.\n", "README.md:3: scripts/navi.sh has no mode 'screenshots'"),
            ("```\nbash scripts/navi.sh tsan\n```\n", "README.md:2: scripts/navi.sh has no mode 'tsan'"),
            ("Draw with `tools/gpskit/plot_locate.py`.\n", "tools/gpskit/plot_locate.py does not exist"),
            ("The tests in `tools/*/fuzz_*.cpp`.\n", "nothing matches tools/*/fuzz_*.cpp"),
            ("![a picture](docs/img/night.png)\n", "README.md:1: the link's target docs/img/night.png does not exist"),
            ("\nScreens not built yet show their number.\n", 'README.md:2: "not built" reads as a stale page'),
            ("No screen shows it\nyet.\n", 'README.md:1: "shows it yet" reads as a stale page'),
            ("The route is not yet\n  drawn.\n", 'README.md:1: "not yet drawn" reads as a stale page'),
            ("Its help is a placeholder.\n", 'README.md:1: "placeholder" reads as a stale page'),
        ]
        for readme, says in cases:
            rc, out = self.run_check(readme)
            self.assertEqual(rc, 1, readme)
            self.assertIn(says, out, readme)

    def test_every_page_of_docs_is_read(self):
        rc, out = self.run_check("# Navi\n", {"later.md": "# Later\n\nSee [x](missing.md) and `--nope`.\n"})
        self.assertEqual(rc, 1)
        self.assertIn("docs/later.md:3: the link's target missing.md does not exist", out)
        self.assertIn("docs/later.md:3: --nope is no option", out)


if __name__ == "__main__":
    unittest.main()
