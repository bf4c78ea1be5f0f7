#!/usr/bin/python3
"""The oracle cache (tests/harness/oracle_cache.py): a change to anything an answer depends on is
a miss, a damaged entry is a miss, two runs filling one entry at once both answer right, and
NAVI_CACHE_DIR=off runs the oracle every time, and a kept answer of an oracle that talks with a
probe holds only while the probe, asked again, answers the same. Whether the oracle ran is told by
a line it writes to a descriptor the cache knows nothing of, which a kept answer never repeats."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CACHE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                     "tests", "harness", "oracle_cache.py")

RAN_FD = 9  # the oracle's line that it ran, at the same place in every run

ORACLE = '''import os, sys
import helper
os.write(int(os.environ["ORACLE_FD"]), b"ran\\n")
card = sys.argv[1]
with open(os.path.join(card, "map.txt")) as f:
    text = f.read()
names = sorted(os.listdir(card))
extra = os.path.exists(card + ".extra")
given = sys.stdin.read()
print(helper.WORD, card, len(text), names, extra, os.environ.get("ORACLE_MODE"), sys.argv[2:],
      repr(given))
with open(card + ".answer", "w") as f:
    f.write(text.upper() + card)
print("to stderr", file=sys.stderr)
sys.exit(int(os.environ.get("ORACLE_EXIT", "0")))
'''


class OracleCache(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="oracle_cache.")
        self.root = os.path.join(self.dir, "cache")
        self.tree = os.path.join(self.dir, "tree")
        self.lay(self.tree)
        self.env = dict(os.environ, NAVI_CACHE_DIR=self.root,
                        PYTHONUSERBASE=os.path.join(self.dir, "user"))
        self.env.pop("ORACLE_MODE", None)
        # Modules compiled to __pycache__ as on a machine that does not turn it off: a run then
        # takes them from their compiled copies.
        self.env.pop("PYTHONDONTWRITEBYTECODE", None)
        self.env["ORACLE_FD"] = str(RAN_FD)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def lay(self, tree):
        os.makedirs(os.path.join(tree, "card"))
        os.makedirs(os.path.join(tree, "bin"))  # the scripts apart from the card, as in the tree
        with open(os.path.join(tree, "bin", "oracle.py"), "w") as f:
            f.write(ORACLE)
        with open(os.path.join(tree, "bin", "helper.py"), "w") as f:
            f.write("WORD = 'w1'\n")
        with open(os.path.join(tree, "card", "map.txt"), "w") as f:
            f.write("roads\n")

    def ask(self, tree=None, args=("a",), stdin=b"", env=None, python=sys.executable):
        """The oracle's output, status, answer file and whether it ran."""
        tree = tree or self.tree
        ran_r, ran_w = os.pipe()
        os.dup2(ran_w, RAN_FD)
        os.close(ran_w)
        card = os.path.join(tree, "card")
        with tempfile.TemporaryFile() as given:
            given.write(stdin)
            given.seek(0)
            p = subprocess.run([python, "-S", CACHE, os.path.join(tree, "bin", "oracle.py"), card] +
                               list(args), stdin=given, capture_output=True,
                               env=dict(self.env, **(env or {})), pass_fds=(RAN_FD,))
        os.close(RAN_FD)
        with os.fdopen(ran_r) as f:
            ran = f.read() == "ran\n"
        answer = None
        if os.path.exists(card + ".answer"):
            with open(card + ".answer") as f:
                answer = f.read()
            os.remove(card + ".answer")
        return p.stdout.decode(), p.stderr.decode(), p.returncode, answer, ran

    def entries(self):
        found = []
        for folder, _, names in os.walk(os.path.join(self.root, "oracles")):
            found += [os.path.join(folder, n) for n in names if n != ".unkept"]
        return found

    def test_a_second_question_is_answered_as_the_first_without_running(self):
        first = self.ask()
        self.assertTrue(first[4])
        self.assertEqual(first[2], 0)
        self.assertIn("w1 %s/card 6 ['map.txt'] False None ['a'] ''" % self.tree, first[0])
        self.assertEqual(first[3], "ROADS\n%s/card" % self.tree)
        second = self.ask()
        self.assertFalse(second[4])
        self.assertEqual(second[:4], first[:4])

    def test_a_change_to_any_piece_of_the_question_is_a_miss(self):
        def edit(path, text):
            def write():
                with open(os.path.join(self.tree, path), "w") as f:
                    f.write(text)
            return write

        user = os.path.join(self.dir, "user", "lib", "python%d.%d" % sys.version_info[:2],
                            "site-packages")
        python = os.path.join(self.dir, "python3")
        cases = [
            ("the script's bytes", edit("bin/oracle.py", ORACLE + "\n# another\n"), {}),
            ("a module of ours it imports", edit("bin/helper.py", "WORD = 'w2'\n"), {}),
            ("an input file's bytes", edit("card/map.txt", "roads and more\n"), {}),
            ("a folder's list of names it read", edit("card/new.txt", ""), {}),
            ("a file it only looked for", edit("card.extra", ""), {}),
            ("the arguments", None, {"args": ("b",)}),
            ("an argument more", None, {"args": ("a", "b")}),
            ("standard input", None, {"stdin": b"asked\n"}),
            ("a variable it read", None, {"env": {"ORACLE_MODE": "fast"}}),
            ("a third-party package's version", lambda: os.makedirs(
                os.path.join(user, "somepkg-1.0.dist-info")), {}),
            ("that package's next version", lambda: os.rename(
                os.path.join(user, "somepkg-1.0.dist-info"),
                os.path.join(user, "somepkg-1.1.dist-info")), {}),
            ("the interpreter", lambda: shutil.copy(sys.executable, python), {"python": python}),
        ]
        self.assertTrue(self.ask()[4])
        for name, change, asked in cases:
            with self.subTest(name):
                if change:
                    change()
                self.assertTrue(self.ask(**asked)[4], "a hit after a change of " + name)
                self.assertFalse(self.ask(**asked)[4], "no hit when nothing changed")

    def test_a_module_edited_within_its_compiled_copys_second_is_a_miss(self):
        helper = os.path.join(self.tree, "bin", "helper.py")
        self.assertTrue(self.ask()[4])
        self.assertTrue(os.listdir(os.path.join(self.tree, "bin", "__pycache__")))
        self.assertTrue(self.ask(args=("b",))[4])  # a run that takes helper from its copy
        self.assertFalse(self.ask(args=("b",))[4])
        st = os.stat(helper)
        with open(helper, "w") as f:
            f.write("WORD = 'w3'\n")  # as long as before
        os.utime(helper, ns=(st.st_atime_ns, st.st_mtime_ns))  # and within the same tick
        self.assertTrue(self.ask(args=("b",))[4], "a hit after an edit its compiled copy hides")

    def test_a_clone_in_another_folder_is_answered_with_its_own_paths(self):
        first = self.ask()
        other = os.path.join(self.dir, "clone")
        self.lay(other)
        second = self.ask(tree=other)
        self.assertFalse(second[4])
        self.assertEqual(second[0], first[0].replace(self.tree, other))
        self.assertEqual(second[3], "ROADS\n%s/card" % other)

    def test_a_list_naming_files_beside_it_is_the_same_list_in_another_folder(self):
        def lay_list(tree, text):
            with open(os.path.join(tree, "card", "frame.txt"), "w") as f:
                f.write(text)
            with open(os.path.join(tree, "card", "list.txt"), "w") as f:
                f.write(os.path.join(tree, "card", "frame.txt") + "\n")

        with open(os.path.join(self.tree, "bin", "helper.py"), "w") as f:
            f.write("import sys\nWORD = open(open(sys.argv[2]).read().strip()).read()\n")
        listed = os.path.join(self.tree, "card", "list.txt")
        lay_list(self.tree, "f1")
        self.assertIn("f1 ", self.ask(args=(listed,))[0])
        other = os.path.join(self.dir, "clone")
        self.lay(other)
        with open(os.path.join(other, "bin", "helper.py"), "w") as f:
            f.write("import sys\nWORD = open(open(sys.argv[2]).read().strip()).read()\n")
        lay_list(other, "f1")
        asked = os.path.join(other, "card", "list.txt")
        self.assertFalse(self.ask(tree=other, args=(asked,))[4])
        lay_list(other, "f2")  # the file the list names changed
        out, _, _, _, ran = self.ask(tree=other, args=(asked,))
        self.assertTrue(ran)
        self.assertIn("f2 ", out)

    def test_a_damaged_or_partial_entry_is_a_miss(self):
        self.assertTrue(self.ask()[4])
        (entry,) = self.entries()
        with open(entry, "rb") as f:
            whole = f.read()
        damages = [
            ("truncated", whole[:len(whole) // 2]),
            ("a byte changed", whole[:40] + bytes([whole[40] ^ 1]) + whole[41:]),
            ("empty", b""),
            ("another format", whole.replace(b"navi-oracle-2", b"navi-oracle-0", 1)),
        ]
        for name, data in damages:
            with self.subTest(name):
                with open(entry, "wb") as f:
                    f.write(data)
                out, _, rc, _, ran = self.ask()
                self.assertTrue(ran)
                self.assertEqual(rc, 0)
                self.assertIn("w1 ", out)
                for e in self.entries():
                    if e != entry:
                        os.remove(e)
        # A write cut short leaves only its temporary name, which no lookup reads.
        os.rename(entry, os.path.join(os.path.dirname(entry), ".half"))
        self.assertTrue(self.ask()[4])

    def test_two_runs_filling_one_entry_at_once_both_answer_right(self):
        self.env["ORACLE_MODE"] = "slow"
        with open(os.path.join(self.tree, "bin", "helper.py"), "w") as f:
            f.write("import time\ntime.sleep(1)\nWORD = 'w1'\n")
        card = os.path.join(self.tree, "card")
        ran_r, ran_w = os.pipe()
        os.dup2(ran_w, RAN_FD)
        os.close(ran_w)
        runs = [subprocess.Popen([sys.executable, "-S", CACHE, os.path.join(self.tree, "bin", "oracle.py"),
                                  card, "a"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, env=self.env, pass_fds=(RAN_FD,))
                for _ in range(4)]
        os.close(RAN_FD)
        outs = [r.communicate()[0].decode() for r in runs]
        with os.fdopen(ran_r) as f:
            self.assertGreaterEqual(f.read().count("ran\n"), 2)  # at least two filled at once
        for out, r in zip(outs, runs):
            self.assertEqual(r.returncode, 0)
            self.assertIn("w1 %s 6 ['map.txt'] False slow ['a']" % card, out)
        self.assertTrue(self.entries())
        self.assertFalse([e for e in self.entries() if os.path.basename(e).startswith(".")])
        self.assertFalse(self.ask()[4])

    def test_off_runs_the_oracle_every_time_and_keeps_nothing(self):
        self.env["NAVI_CACHE_DIR"] = "off"
        self.env["XDG_CACHE_HOME"] = os.path.join(self.dir, "xdg")
        self.env["HOME"] = self.dir
        first, second = self.ask(), self.ask()
        self.assertTrue(first[4] and second[4])
        self.assertEqual(first[:4], second[:4])
        self.assertFalse(os.path.exists(os.path.join(self.dir, "xdg")))
        self.assertFalse(os.path.exists(os.path.join(self.dir, ".cache")))

    def test_a_failed_run_or_one_that_starts_a_process_is_not_kept(self):
        self.assertEqual(self.ask(env={"ORACLE_EXIT": "3"})[2], 3)
        self.assertTrue(self.ask(env={"ORACLE_EXIT": "3"})[4])
        # A program of the tree's (here a copy of a tool) is the system under test.
        shutil.copy("/usr/bin/true", os.path.join(self.tree, "bin", "probe"))
        with open(os.path.join(self.tree, "bin", "helper.py"), "w") as f:
            f.write("import os, subprocess\nsubprocess.run([os.path.join(os.path.dirname("
                    "__file__), 'probe')])\nWORD = 'w1'\n")
        self.assertTrue(self.ask()[4])
        # The second is run without the watch, and still run.
        self.assertTrue(self.ask()[4])
        self.assertFalse(self.entries())
        marks = [n for _, _, names in os.walk(os.path.join(self.root, "oracles")) for n in names]
        self.assertEqual(marks, [".unkept"])

    def test_a_probes_answers_are_asked_again_and_the_kept_verdict_holds_only_while_they_match(self):
        # The probe, a program of the tree: answers each line, writes to its errors and ends with
        # a status; each start leaves a line in its log.
        probe = os.path.join(self.tree, "bin", "probe")
        log = os.path.join(self.dir, "probe.log")
        with open(probe, "w") as f:
            f.write("#!/bin/sh\necho started >> %s\n"
                    "while read -r line; do echo \"${PROBE_WORD:-got} $line\"; done\n"
                    "echo \"${PROBE_ERR:-fine}\" >&2\nexit ${PROBE_EXIT:-0}\n" % log)
        os.chmod(probe, 0o755)
        talks = {
            # Asked line by line through the pipes, waited for; its errors pass by.
            "interactive": "import os, subprocess, sys\n"
                           "p = subprocess.Popen([sys.argv[2], sys.argv[1]], stdin=subprocess.PIPE,"
                           " stdout=subprocess.PIPE, text=True)\n"
                           "def ask(q):\n    p.stdin.write(q + '\\n'); p.stdin.flush()\n"
                           "    return p.stdout.readline().strip()\n"
                           "WORD = ask('one') + '|' + ask('two')\n"
                           "p.stdin.close()\nWORD += '|%d' % p.wait()\n",
            # Asked and left to end with the script, its status never looked at.
            "left": "import subprocess, sys\n"
                    "p = subprocess.Popen([sys.argv[2]], stdin=subprocess.PIPE,"
                    " stdout=subprocess.PIPE)\n"
                    "p.stdin.write(b'one\\ntwo\\n'); p.stdin.flush()\n"
                    "WORD = (p.stdout.readline() + p.stdout.readline()).decode().replace('\\n', '|')\n",
            # All at once, its errors read.
            "batch": "import subprocess, sys\n"
                     "r = subprocess.run([sys.argv[2]], input=b'one\\ntwo\\n',"
                     " capture_output=True)\n"
                     "WORD = (r.stdout + r.stderr).decode().replace('\\n', '|') + str(r.returncode)\n",
        }
        changes = [
            ("its answers", {"PROBE_WORD": "had"}),
            ("its errors", {"PROBE_ERR": "worse"}),
            ("its status", {"PROBE_EXIT": "3"}),
        ]
        for talk, code in talks.items():
            with open(os.path.join(self.tree, "bin", "helper.py"), "w") as f:
                f.write(code)
            shutil.rmtree(self.root, ignore_errors=True)
            open(log, "w").close()
            first = self.ask(args=(probe,))
            self.assertTrue(first[4])
            self.assertIn("got one|got two", first[0])
            second = self.ask(args=(probe,))
            self.assertFalse(second[4], "the probe answered the same")
            self.assertEqual(second[:4], first[:4])
            with open(log) as f:
                self.assertEqual(f.read().count("started"), 2, "the probe ran each time")
            # Each change against the kept answer of the first (and those of the changes before).
            for name, env in changes:
                with self.subTest(talk=talk, change=name):
                    changed = self.ask(args=(probe,), env=env)
                    unseen = talk == "left" and name == "its status"
                    self.assertEqual(changed[4], not unseen, "a probe whose %s changed" % name)
                    if not unseen:
                        self.assertNotEqual(changed[:2], first[:2])
        # What the probe writes to its errors reaches the caller's errors in either case.
        with open(os.path.join(self.tree, "bin", "helper.py"), "w") as f:
            f.write(talks["interactive"])
        shutil.rmtree(self.root, ignore_errors=True)
        for ran in (True, False):
            out, err, rc, _, did = self.ask(args=(probe,))
            self.assertEqual((did, rc), (ran, 0))
            self.assertIn("fine\n", err)

    def test_a_system_tool_it_starts_is_an_input_with_the_files_it_is_given(self):
        data = os.path.join(self.tree, "card", "data.txt")
        with open(data, "w") as f:
            f.write("one\n")
        with open(os.path.join(self.tree, "bin", "helper.py"), "w") as f:
            # In a folder of its own, removed again (by descriptors, as shutil does).
            f.write("import os, shutil, subprocess, sys, tempfile\n"
                    "with tempfile.TemporaryDirectory() as tmp:\n"
                    "    shutil.copy(sys.argv[1] + '/data.txt', tmp + '/copy.txt')\n"
                    "    WORD = subprocess.run(['cat', sys.argv[1] + '/data.txt'], "
                    "stdout=subprocess.PIPE).stdout.decode().strip()\n")
        self.assertIn("one ", self.ask()[0])
        self.assertFalse(self.ask()[4])
        with open(data, "w") as f:
            f.write("two\n")
        out, _, _, _, ran = self.ask()
        self.assertTrue(ran)
        self.assertIn("two ", out)

    def test_in_the_folder_of_a_path_only_its_siblings_count(self):
        with open(os.path.join(self.tree, "bin", "helper.py"), "w") as f:
            f.write("import glob, sys\nWORD = str(len(glob.glob(sys.argv[1] + '.*')))\n")
        self.assertTrue(self.ask()[4])
        open(os.path.join(self.tree, "another-test.tmp"), "w").close()  # beside, not a sibling
        self.assertFalse(self.ask()[4])
        open(os.path.join(self.tree, "card.units"), "w").close()
        out, _, _, _, ran = self.ask()
        self.assertTrue(ran)
        self.assertTrue(out.startswith("1 "), out)

    def test_a_folder_the_oracle_made_is_made_again_with_its_files(self):
        with open(os.path.join(self.tree, "bin", "helper.py"), "w") as f:
            f.write("import os, sys\nos.makedirs(sys.argv[1] + '.dump/units')\n"
                    "open(sys.argv[1] + '.dump/units/1', 'w').write('unit one')\nWORD = 'w1'\n")
        dump = os.path.join(self.tree, "card.dump")
        for ran in (True, False):
            self.assertEqual(self.ask()[4], ran)
            with open(os.path.join(dump, "units", "1")) as f:
                self.assertEqual(f.read(), "unit one")
            shutil.rmtree(dump)

    def test_the_folder_keeps_to_its_bound(self):
        self.env["NAVI_CACHE_MB"] = "0"
        self.assertTrue(self.ask()[4])
        self.assertTrue(self.ask()[4])
        self.assertFalse(self.entries())


if __name__ == "__main__":
    unittest.main()
