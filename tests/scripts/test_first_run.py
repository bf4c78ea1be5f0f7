#!/usr/bin/env python3
"""What a newcomer meets on the first run: the set-up's progress while apt works for minutes,
its fetches and the extract's without a network."""
import os
import socket
import subprocess
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# apt-get's output for an install of 40 packages, as a fresh machine sees it.
APT_INSTALL = "\n".join(
    ["Reading package lists...", "The following NEW packages will be installed:"]
    + ["  pkg%d" % i for i in range(40)]
    + ["0 upgraded, 40 newly installed, 0 to remove and 3 not upgraded.", "Need to get 9 MB."]
    + ["Get:%d http://mirror/debian bookworm/main amd64 pkg%d 1.0 [1 kB]" % (i + 1, i) for i in range(40)]
    + sum((["Preparing to unpack .../pkg%d.deb ..." % i, "Unpacking pkg%d (1.0) ..." % i] for i in range(40)), [])
    + ["Setting up pkg%d (1.0) ..." % i for i in range(40)]
    + ["Processing triggers for man-db (2.11) ...", "Processing triggers for libc-bin ..."]) + "\n"


def fake_bin(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)


class FirstRun(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ["rm", "-rf", self.tmp])

    def setup_run(self, install_body, installed=False):
        """setup.sh with apt's answers given, offline: empty caches and an npm that cannot reach
        its registry."""
        bin_dir = os.path.join(self.tmp, "bin")
        os.makedirs(bin_dir)
        with open(os.path.join(self.tmp, "install.txt"), "w") as f:
            f.write(APT_INSTALL)
        if installed:
            fake_bin(bin_dir, "dpkg-query",
                     'shift 2; for p in "$@"; do echo "$p install ok installed"; done\n')
        else:
            fake_bin(bin_dir, "dpkg-query", "exit 1\n")  # nothing installed yet
        fake_bin(bin_dir, "sudo", 'exec "$@"\n')
        fake_bin(bin_dir, "apt-get", 'case "$1" in update) exit 0 ;; esac\n' + install_body)
        fake_bin(bin_dir, "npm", 'echo "npm ERR! network request failed" >&2; exit 1\n')
        env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"],
                   NAVI_HANZI_CACHE=os.path.join(self.tmp, "hanzi"),
                   NAVI_CEDICT_CACHE=os.path.join(self.tmp, "cedict"))
        return subprocess.run(["bash", os.path.join(ROOT, "scripts", "setup.sh")], env=env,
                              capture_output=True, text=True, timeout=60)

    def test_setup_tells_each_step_with_a_count_not_each_package(self):
        out = self.setup_run('cat "%s/install.txt"\n' % self.tmp)
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = out.stdout.splitlines()
        for step in ("downloading", "unpacking", "setting up"):
            counts = [l for l in lines if l.startswith("setup: %s " % step)]
            self.assertEqual(counts[0], "setup: %s 1 of 40" % step)
            self.assertEqual(counts[-1], "setup: %s 40 of 40" % step)
            self.assertLessEqual(len(counts), 11, counts)
        self.assertIn("setup: 40 packages to install", lines)
        self.assertEqual(lines.count("setup: processing triggers"), 1)
        self.assertFalse([l for l in lines if "pkg1" in l and "installing" not in l], lines)
        self.assertEqual(lines[-1], "setup: done")  # the verdict after the fetches' warnings

    def test_fetches_that_fail_are_told_with_what_the_card_lacks_before_the_verdict(self):
        out = self.setup_run("exit 1\n", installed=True)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout.splitlines(), [
            "setup: hanzi-writer-data could not be fetched (above): the handwriting model is built"
            " in and whole, but the tests that write with its strokes skip",
            "setup: CC-CEDICT could not be fetched (above): the sample card's speech has no word"
            " readings (eSpeak NG reads each character on its own, a polyphone's reading in a"
            " word may be wrong) and the tests of them skip",
            "setup: done"])
        self.assertEqual(out.stderr.count("npm ERR! network request failed"), 2, out.stderr)

    def test_a_failed_install_fails_the_setup_with_apts_words(self):
        out = self.setup_run('echo "E: Unable to locate package pkg7" >&2; exit 100\n')
        self.assertNotEqual(out.returncode, 0)
        self.assertIn("E: Unable to locate package pkg7", out.stderr)
        self.assertNotIn("setup: done", out.stdout)

    def test_the_fetch_without_a_network_says_so_last(self):
        # A mirror on a loopback port nothing listens on stands for a machine without a network.
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        s.close()
        env = dict(os.environ, NAVI_OSM_CACHE=os.path.join(self.tmp, "cache"),
                   NAVI_DEBIAN_MIRROR="http://127.0.0.1:%d/debian" % port)
        out = subprocess.run(["bash", os.path.join(ROOT, "scripts", "fetch_osm_extract.sh")],
                             env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(out.returncode, 1)
        self.assertEqual(out.stdout, "")
        said = out.stderr.strip().splitlines()
        self.assertEqual(said[-1], "fetch_osm_extract: could not download the extract (no network?)")
        self.assertTrue(any("127.0.0.1" in l for l in said[:-1]), said)  # apt's cause above it
        self.assertFalse([l for l in said if "deb-src" in l], said)
        self.assertEqual(os.listdir(os.path.join(self.tmp, "cache")), [])


if __name__ == "__main__":
    unittest.main()
