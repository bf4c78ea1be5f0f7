#!/usr/bin/python3
"""oracle_cache: a test oracle's answer computed once and kept.

usage: oracle_cache.py SCRIPT [ARGS...]

Runs the Python script SCRIPT with ARGS in this process, as `python3 SCRIPT ARGS` would, and
keeps what it printed and wrote and its exit status (0 only) under
$NAVI_CACHE_DIR/oracles (default ${XDG_CACHE_HOME:-~/.cache}/navi/oracles): a later run asked the
same question prints and writes the same without running it. NAVI_CACHE_DIR=off runs the script
every time; NAVI_CACHE_MB bounds the folder (default 512: the entries used least recently go).

An entry is found by a hash of the script's bytes, the arguments (a path among them by what is
there, not by its name), standard input when it is a file (a run that reads a pipe or a
terminal is not kept), the interpreter and the names of the package folders' metadata (each package's version). An entry
holds what the run depended on, each checked before the entry counts: the bytes of every file
the script opened to read (its modules of this tree among them, by their source also when taken
from their compiled copies) or the absence of one it looked
for, every folder's list of names it read, every file's kind it asked about and every variable of
the environment it read; of a system tool it started (osmium, ImageMagick) the tool's bytes and the
files its arguments name. A run that started another process (a program of this tree: the system
under test), changed files other than those it wrote, or read standard input from a pipe is not
kept: it is run every time, after the first time without watching what it reads. An entry is
written under a temporary name and renamed into place; one that is damaged, truncated or of another format is
a miss."""
import hashlib
import json
import os
import site
import stat
import sys

FORMAT = b"navi-oracle-2\n"
# Beside a question's entries: a run of it was not keepable, so later runs skip the watch.
UNKEPT = ".unkept"
TOOLS = ("/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def cache_root():
    root = os.environ.get("NAVI_CACHE_DIR", "")
    if root == "off":
        return None
    if not root:
        base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        root = os.path.join(base, "navi")
    return os.path.join(root, "oracles")


def sha(data):
    return hashlib.sha256(data).hexdigest()


def file_hash(path, places=None):
    """A file's bytes by their hash; with places, a file of up to 16 MiB with this run's paths as
    their tokens (a list of files in a test's own folder is the same list in another)."""
    try:
        with open(path, "rb") as f:
            h = hashlib.sha256()
            if places is not None and os.fstat(f.fileno()).st_size <= 16 << 20:
                h.update(b"named\0" + places.encode(f.read()))
                return h.hexdigest()
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
            return h.hexdigest()
    except FileNotFoundError:
        return None
    except IsADirectoryError:
        return "dir"
    except OSError:
        return "unreadable"


def listing(path, places):
    """A folder's names by their hash; None when it is no folder. In the folder of a path
    argument only the names of that path's siblings (CARD.*): the rest of a shared folder (the
    temporary one) comes and goes with other tests."""
    try:
        names = sorted(os.listdir(path))
    except OSError:
        return None
    kin = places.siblings.get(path)
    if kin:
        names = [n for n in names if n.startswith(kin)]
    return sha("\n".join(names).encode())


def kind(path):
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return "none"
    if stat.S_ISDIR(mode):
        return "dir"
    return "file" if stat.S_ISREG(mode) else "other"


class Places:
    """The paths of a run as tokens: the arguments that name a path and this tree."""

    def __init__(self, args, script=None):
        self.tokens = [("<src>", SOURCE)]
        self.siblings = {}
        if script:
            self.tokens.append(("<script>", os.path.dirname(os.path.abspath(script))))
        for i, a in enumerate(args):
            if a.startswith("/") or (os.sep in a and os.path.isdir(os.path.dirname(a) or ".")):
                self.tokens.append(("<arg%d>" % i, os.path.abspath(a)))
                # Its folder too: the files beside it (a list of frames names them there).
                folder, name = os.path.split(os.path.abspath(a))
                if folder != "/":
                    self.tokens.append(("<dir%d>" % i, folder))
                if name:
                    self.siblings[folder] = self.siblings.get(folder, ()) + (name,)
        # The longest first: a card under the tree is named by its argument.
        self.tokens.sort(key=lambda t: -len(t[1]))

    def name(self, path):
        path = os.path.abspath(path)
        for token, place in self.tokens:
            if path == place or path.startswith(place):
                return token + path[len(place):]
        return path

    def path(self, name):
        for token, place in self.tokens:
            if name.startswith(token):
                return place + name[len(token):]
        return name

    def encode(self, data):
        for token, place in self.tokens:
            data = data.replace(place.encode(), token.encode())
        return data

    def decode(self, data):
        for token, place in self.tokens:
            data = data.replace(token.encode(), place.encode())
        return data


def packages():
    """The names of the package folders' metadata: each package's name and version."""
    names = []
    for folder in site.getsitepackages() + [site.getusersitepackages()]:
        if not os.path.isdir(folder):
            continue
        names += [folder + "/" + n for n in sorted(os.listdir(folder))
                  if n.endswith(".dist-info") or n.endswith(".egg-info")]
    return names


def stdin_bytes():
    """Standard input when it is a file or empty, else None (a pipe or a terminal: a run that
    reads it is not kept)."""
    try:
        st = os.fstat(0)
    except OSError:
        return b""
    if stat.S_ISREG(st.st_mode):
        at, data = os.lseek(0, 0, os.SEEK_CUR), b""
        while True:
            block = os.read(0, 1 << 20)
            if not block:
                os.lseek(0, at, os.SEEK_SET)  # the script reads it again
                return data
            data += block
    try:
        null = os.stat(os.devnull)
        if stat.S_ISCHR(st.st_mode) and st.st_rdev == null.st_rdev:
            return b""
    except OSError:
        pass
    return None


def question(script, args, places, given):
    """The hash that finds a run's entries: what is known before the script runs."""
    shown = []
    for i, a in enumerate(args):
        token = "<arg%d>" % i
        if any(t == token for t, _ in places.tokens):
            # A path by its kind and its place among the other arguments, not by its name.
            others = Places([])
            others.tokens = [(t, p) for t, p in places.tokens
                             if t.startswith("<arg") and t != token]
            under = others.name(a)
            shown.append([token, kind(a), under if under.startswith("<") else ""])
        else:
            shown.append(a)
    h = hashlib.sha256(FORMAT)
    for part in [sys.version, os.path.realpath(sys.executable), file_hash(script) or "",
                 json.dumps(shown), "" if given is None else sha(places.encode(given)),
                 json.dumps(packages())]:
        h.update(part.encode() + b"\0")
    return h.hexdigest()


def unpack(blob):
    """An entry's header and parts, or None when it is not whole."""
    if not blob.startswith(FORMAT) or len(blob) < len(FORMAT) + 64:
        return None
    body, tail = blob[len(FORMAT):-64], blob[-64:]
    if sha(body).encode() != tail:
        return None
    try:
        size = int(body[:16])
        header = json.loads(body[16:16 + size])
        parts, at = [], 16 + size
        for n in header["sizes"]:
            parts.append(body[at:at + n])
            at += n
        if at != len(body):
            return None
        return header, parts
    except (ValueError, KeyError, TypeError):
        return None


def pack(header, parts):
    header = dict(header, sizes=[len(p) for p in parts])
    text = json.dumps(header, sort_keys=True).encode()
    body = b"%016d" % len(text) + text + b"".join(parts)
    return FORMAT + body + sha(body).encode()


def holds(header, places):
    """Whether everything the run depended on is as it was."""
    for name, digest in header["files"]:
        if file_hash(places.path(name), places) != digest:
            return False
    for name, digest in header["folders"]:
        if listing(places.path(name), places) != digest:
            return False
    for name, k in header["kinds"]:
        if kind(places.path(name)) != k:
            return False
    for name, value in header["env"]:
        now = os.environ.get(name)
        if (None if now is None else places.encode(now.encode()).decode()) != value:
            return False
    return True


def lookup(folder, places):
    try:
        names = os.listdir(folder)
    except OSError:
        return None
    for n in names:
        if n.startswith("."):
            continue
        try:
            with open(os.path.join(folder, n), "rb") as f:
                entry = unpack(f.read())
        except OSError:
            continue
        if entry is not None and holds(entry[0], places) and answers_again(entry, places):
            try:
                os.utime(os.path.join(folder, n))  # the least recently used go first
            except OSError:
                pass
            return entry
    return None


def answers_again(entry, places):
    """Whether every probe of the kept run, started again and sent what it was sent then, answers
    as it did: its output and the errors it wrote byte for byte, and its status where the oracle
    looked at it."""
    import subprocess

    header, parts = entry
    at = 2 + len(header["written"])
    for probe in header.get("probes", []):
        sent, said, told = parts[at:at + 3]
        at += 3
        err = {"null": subprocess.DEVNULL, "stdout": subprocess.STDOUT}.get(probe["err"],
                                                                          subprocess.PIPE)
        try:
            named = lambda a: places.decode(os.fsencode(a))  # noqa: E731
            p = subprocess.Popen([named(a) for a in probe["argv"]],
                                 cwd=None if probe["cwd"] is None else named(probe["cwd"]),
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err)
        except OSError:
            return False
        out, errors = p.communicate(places.decode(sent))
        if places.encode(out) != said or places.encode(errors or b"") != told:
            return False
        if probe["rc"] is not None and p.returncode != probe["rc"]:
            return False
    return True


def replay(entry, places, joined):
    header, parts = entry
    out, err = parts[0], parts[1]
    for name in header.get("made", []):
        os.makedirs(places.path(name), exist_ok=True)
    for (name, _), data in zip(header["written"], parts[2:]):
        with open(places.path(name), "wb") as f:
            f.write(places.decode(data))
    os.write(1, places.decode(out)) if out else None
    if err and not joined:
        os.write(2, places.decode(err))
    return header["rc"]


class Watch:
    """What a run of the script reads and does, from the interpreter's audit events and the
    calls that ask for a file's kind or a variable."""

    SPAWNS = ("subprocess.Popen", "os.system", "os.exec", "os.posix_spawn", "os.spawn", "os.fork",
              "os.forkpty", "pty.spawn", "os.startfile", "socket.connect", "sqlite3.connect")
    CHANGES = ("os.remove", "os.rename", "os.rmdir", "os.symlink", "os.link",
               "os.chmod", "os.chown", "os.truncate", "os.utime", "shutil.rmtree", "shutil.move")

    def __init__(self):
        self.on = False
        self.kept = True
        self.read, self.written, self.folders, self.kinds, self.env = {}, {}, {}, {}, {}
        # The interpreter's own files and the packages': the key holds their versions.
        import sysconfig

        paths = sysconfig.get_paths()
        self.system = tuple(sorted({os.path.realpath(p) + "/" for p in
                                    [paths["stdlib"], paths["platstdlib"]] +
                                    site.getsitepackages() + [site.getusersitepackages()]} |
                                   {"/proc/", "/sys/", "/dev/"}))
        self.release = None
        self.busy = False
        self.made = []  # the folders it made
        self.probes = []  # the programs of the tree it started, as it talked with them
        self.recording = False

    def mine(self, path):
        """Whether the path is the script's own (written by it, or in a folder it made) or the
        interpreter's."""
        if path in self.written or "/__pycache__/" in path:
            return True
        if any(path == d or path.startswith(d + "/") for d in self.made):
            return True
        return os.path.realpath(path).startswith(self.system)

    @staticmethod
    def place(path, dir_fd=None):
        """An event's path as an absolute one; None when it is no path (a descriptor)."""
        if not isinstance(path, (str, bytes, os.PathLike)):
            if isinstance(path, int) and path >= 0:
                try:
                    return os.readlink("/proc/self/fd/%d" % path)
                except OSError:
                    return None
            return None
        path = os.fsdecode(path)
        if isinstance(dir_fd, int) and dir_fd >= 0 and not os.path.isabs(path):
            try:
                return os.path.join(os.readlink("/proc/self/fd/%d" % dir_fd), path)
            except OSError:
                return None
        return os.path.abspath(path)

    def audit(self, event, args):
        if not self.on or self.busy:  # the watch's own calls are not the script's
            return
        self.busy = True
        try:
            self.note(event, args)
        finally:
            self.busy = False

    def note(self, event, args):
        if event == "open":
            path, mode, flags = args
            if isinstance(path, int) or path is None:
                return
            path = os.path.abspath(os.fsdecode(path))
            writes = (mode is not None and any(c in mode for c in "wax+")) or (
                mode is None and flags & (os.O_WRONLY | os.O_RDWR | os.O_CREAT | os.O_TRUNC))
            if writes:
                if "/__pycache__/" not in path and not os.path.realpath(path).startswith(
                        self.system):
                    self.written[path] = True
                return
            if "/__pycache__/" in path:
                # A module of ours taken from its compiled copy: the copy stays valid through an
                # edit of the same size within its timestamp's second, so its source is what
                # the answer depends on.
                path = self.source_of(path)
                if path is None:
                    return
            if not self.mine(path) and path not in self.read:
                self.read[path] = True
        elif event in ("os.listdir", "os.scandir"):
            path = self.place(args[0] if args[0] is not None else ".")
            if path is not None and not self.mine(path) and path not in self.folders:
                self.folders[path] = listing(path, self.places)  # as the script saw it
        elif event == "os.mkdir":
            # A folder still there at the end is made again on a hit, with the files written in
            # it; one removed again was scratch.
            path = self.place(args[0], args[2] if len(args) > 2 else None)
            if path is None:
                self.kept = False
            else:
                self.made.append(path)
        elif event == "subprocess.Popen" and (self.recording or self.tool(*args[:2])):
            pass
        elif event.startswith(self.SPAWNS):
            self.kept = False
        elif event in self.CHANGES:
            # (path, ..., dir_fd) or (src, dst, src_dir_fd, dst_dir_fd): the paths first.
            paths = [a for a in args if isinstance(a, (str, bytes, os.PathLike))]
            fds = [a for a in args[len(paths):] if isinstance(a, int) or a is None]
            places = [self.place(p, fds[i] if i < len(fds) else None)
                      for i, p in enumerate(paths)]
            if not paths or not all(p is not None and self.mine(p) for p in places):
                self.kept = False

    def source_of(self, cached):
        """The source of a compiled module of ours; None for the interpreter's or a package's, or
        a compiled file without its source."""
        import importlib.util

        try:
            source = importlib.util.source_from_cache(cached)
        except ValueError:
            return None
        if os.path.realpath(source).startswith(self.system) or not os.path.isfile(source):
            return None
        return source

    def tool(self, executable, args):
        """Whether a process started is a tool of the system's (osmium, ImageMagick), not a
        program of this tree: its output is then a function of its bytes, which are kept as an
        input with every file its arguments name. Anything else is the system under test."""
        import shutil

        if isinstance(args, (str, bytes, os.PathLike)):
            args = [args]
        args = [os.fsdecode(a) for a in args]
        program = shutil.which(os.fsdecode(executable or args[0]))
        if program is None:
            return False
        program = os.path.realpath(program)
        if not program.startswith(TOOLS) or os.path.basename(program).startswith("python"):
            return False
        for path in [program] + [a for a in args[1:] if os.path.isfile(a)]:
            path = os.path.abspath(path)
            if not self.mine(path):
                self.read.setdefault(path, True)
        return True

    def recordable(self, args, extra, kw):
        """Whether a start is a probe the watch can keep: its program and arguments, answers read
        from a pipe, nothing else handed to it (a file written before it, an environment or
        descriptors of its own)."""
        import subprocess

        if extra or isinstance(args, (str, bytes, os.PathLike)) or not args or self.written:
            return False
        if any(kw.get(k) for k in ("executable", "env", "shell", "pass_fds", "preexec_fn",
                                   "start_new_session")):
            return False
        if kw.get("stdout") != subprocess.PIPE:
            return False
        if kw.get("stdin") not in (subprocess.PIPE, subprocess.DEVNULL):
            return False
        if kw.get("stderr") not in (None, subprocess.PIPE, subprocess.DEVNULL, subprocess.STDOUT):
            return False
        self.busy = True
        try:
            return not self.tool(None, list(args))
        finally:
            self.busy = False

    def record(self):
        """subprocess.Popen as the script sees it, keeping the talk with each probe."""
        import subprocess
        import threading

        watch = self
        encode = self.places.encode

        def as_bytes(data, stream):
            if isinstance(data, str):
                return data.encode(getattr(stream, "encoding", None) or "utf-8", "surrogateescape")
            return bytes(data or b"")

        class Sent:
            def __init__(self, real, log):
                self._real, self._log = real, log

            def write(self, data):
                n = self._real.write(data)
                self._log += as_bytes(data, self._real)
                return n

            def writelines(self, lines):
                for line in lines:
                    self.write(line)

            def __getattr__(self, name):
                return getattr(self._real, name)

        class Read:
            def __init__(self, real, log):
                self._real, self._log = real, log

            def _kept(self, data):
                if isinstance(data, list):
                    for d in data:
                        self._log += as_bytes(d, self._real)
                else:
                    self._log += as_bytes(data, self._real)
                return data

            def read(self, *a):
                return self._kept(self._real.read(*a))

            def readline(self, *a):
                return self._kept(self._real.readline(*a))

            def readlines(self, *a):
                return self._kept(self._real.readlines(*a))

            def __iter__(self):
                return self

            def __next__(self):
                line = self.readline()
                if not line:
                    raise StopIteration
                return line

            def __getattr__(self, name):
                return getattr(self._real, name)

        class Probed(subprocess.Popen):
            def __init__(self, args, *extra, **kw):
                rec = None
                if watch.on and watch.kept and watch.recordable(args, extra, kw):
                    cwd = kw.get("cwd")
                    name = lambda a: encode(os.fsencode(a)).decode(errors="surrogateescape")  # noqa: E731
                    rec = {"argv": [name(a) for a in args],
                           "cwd": None if cwd is None else name(os.path.abspath(cwd)),
                           "err": {None: "relay", subprocess.PIPE: "pipe",
                                   subprocess.DEVNULL: "null",
                                   subprocess.STDOUT: "stdout"}[kw.get("stderr")],
                           "sent": bytearray(), "said": bytearray(), "told": bytearray(),
                           "rc": None}
                self._rec = rec
                if rec is None:
                    super().__init__(args, *extra, **kw)
                    return
                relay = None
                if rec["err"] == "relay":
                    # Its errors through a pipe of the watch's to where they went (kept with it).
                    relay = os.pipe()
                    kw["stderr"] = relay[1]
                watch.recording = True
                try:
                    super().__init__(args, *extra, **kw)
                finally:
                    watch.recording = False
                    if relay:
                        os.close(relay[1])
                self._relay = None
                if relay:
                    def pass_on(fd=relay[0], log=rec["told"]):
                        while True:
                            block = os.read(fd, 1 << 16)
                            if not block:
                                break
                            log += block
                            os.write(2, block)
                        os.close(fd)

                    self._relay = threading.Thread(target=pass_on, daemon=True)
                    self._relay.start()
                if self.stdin is not None:
                    self.stdin = Sent(self.stdin, rec["sent"])
                self.stdout = Read(self.stdout, rec["said"])
                if self.stderr is not None:
                    self.stderr = Read(self.stderr, rec["told"])
                watch.probes.append(self)

            def communicate(self, input=None, timeout=None):
                rec = self._rec
                if rec is None:
                    return super().communicate(input, timeout)
                # It writes and reads the descriptors itself: the streams unwrapped.
                streams = [getattr(s, "_real", s) for s in (self.stdin, self.stdout, self.stderr)]
                self.stdin, self.stdout, self.stderr = streams
                if input is not None and not rec.get("given"):
                    rec["given"] = True
                    rec["sent"] += as_bytes(input, streams[0])
                out, err = super().communicate(input, timeout)
                rec["said"] += as_bytes(out, streams[1])
                if rec["err"] == "pipe":
                    rec["told"] += as_bytes(err, streams[2])
                return out, err

            def finish(self):
                """At the script's end: the probe's talk made whole (what it wrote that the
                script did not read, its end); whether it can be kept."""
                rec = self._rec
                rc = self.returncode  # the status the script saw, if it waited
                ended = []

                def drain():
                    try:
                        if self.stdin is not None and not self.stdin.closed:
                            self.stdin.close()
                        for s, log in ((self.stdout, "said"), (self.stderr, "told")):
                            real = getattr(s, "_real", s)
                            if real is not None and not real.closed:
                                rec[log] += as_bytes(real.read(), real)
                        self.wait()
                        if self._relay is not None:
                            self._relay.join()
                        ended.append(True)
                    except (OSError, ValueError):
                        pass

                # A probe that outlives its input is left running, as the script left it.
                waiting = threading.Thread(target=drain, daemon=True)
                waiting.start()
                waiting.join(120)
                rec["rc"] = rc
                return bool(ended)

            def part(self):
                rec = self._rec
                return ({"argv": rec["argv"], "cwd": rec["cwd"], "err": rec["err"],
                         "rc": rec["rc"]},
                        [encode(bytes(rec["sent"])), encode(bytes(rec["said"])),
                         encode(bytes(rec["told"]))])

        subprocess.Popen = Probed

    def patch(self, guard):
        watch = self
        self.record()
        real_stat, real_lstat = os.stat, os.lstat

        def asked(path):
            if watch.on and not watch.busy and isinstance(path, (str, bytes, os.PathLike)):
                watch.busy = True
                try:
                    p = os.path.abspath(os.fsdecode(path))
                    if not watch.mine(p) and p not in watch.kinds:
                        watch.kinds[p] = kind(p)  # as it was before the script changed it
                finally:
                    watch.busy = False

        def stat_(path, *a, **k):
            asked(path)
            return real_stat(path, *a, **k)

        def lstat_(path, *a, **k):
            asked(path)
            return real_lstat(path, *a, **k)

        os.stat, os.lstat = stat_, lstat_
        environ = type(os.environ)
        real_get = environ.__getitem__

        def getitem(self_, key):
            if watch.on and not watch.busy:
                watch.env.setdefault(os.fsdecode(key), True)
            return real_get(self_, key)

        environ.__getitem__ = getitem

        class Guard:
            """Standard input from a pipe: reading it is talking with the caller, so the output
            is let through from then on and the run is not kept."""

            def __init__(self, real):
                self._real = real

            def _used(self):
                if watch.on and watch.release is not None:
                    watch.release()
                return self._real

            def __getattr__(self, name):
                return getattr(self._used(), name)

            def __iter__(self):
                return iter(self._used())

        if guard:
            sys.stdin = Guard(sys.stdin)


def with_site():
    """The package folders' set-up, which a start with -S spares a hit."""
    if sys.flags.no_site and not getattr(with_site, "done", False):
        with_site.done = True
        site.main()


def run(script, args):
    """Runs the script as __main__ with these arguments; its exit status."""
    import runpy
    import traceback

    with_site()
    sys.argv = [script] + args
    sys.path[0] = os.path.dirname(os.path.abspath(script))
    try:
        runpy.run_path(script, run_name="__main__")
        return 0
    except SystemExit as e:
        if e.code is None:
            return 0
        if isinstance(e.code, int):
            return e.code
        print(e.code, file=sys.stderr)
        return 1
    except BaseException:  # the script's own failure, reported as the interpreter would
        traceback.print_exc()
        return 1
    finally:
        sys.stdout.flush()
        sys.stderr.flush()


def store(folder, header, parts):
    import tempfile

    os.makedirs(folder, exist_ok=True)
    blob = pack(header, parts)
    fd, tmp = tempfile.mkstemp(prefix=".", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(blob)
        os.rename(tmp, os.path.join(folder, sha(blob)[:32]))
    except OSError:
        try:
            os.unlink(tmp)
        except OSError:
            pass


def trim(root):
    """Drops the least recently used entries past the bound."""
    limit = int(os.environ.get("NAVI_CACHE_MB", "512")) << 20
    entries, total = [], 0
    for folder, _, names in os.walk(root):
        for n in names:
            try:
                st = os.stat(os.path.join(folder, n))
            except OSError:
                continue
            entries.append((st.st_mtime, st.st_size, os.path.join(folder, n)))
            total += st.st_size
    for _, size, path in sorted(entries):
        if total <= limit:
            break
        try:
            os.unlink(path)
            total -= size
        except OSError:
            pass


def same_file(a, b):
    try:
        sa, sb = os.fstat(a), os.fstat(b)
    except OSError:
        return False
    return (sa.st_dev, sa.st_ino) == (sb.st_dev, sb.st_ino)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    script, args = os.path.abspath(sys.argv[1]), sys.argv[2:]
    root = cache_root()
    if root is None:
        return run(script, args)
    given = stdin_bytes()
    places = Places(args, script)
    folder = os.path.join(root, question(script, args, places, given))
    unkept = os.path.join(folder, UNKEPT)
    if os.path.exists(unkept):
        # Asked before and not keepable (it starts a probe): the watch's cost buys nothing.
        return run(script, args)
    joined = same_file(1, 2)
    entry = lookup(folder, places)
    if entry is not None:
        return replay(entry, places, joined)
    import tempfile

    with_site()
    watch = Watch()
    watch.places = places
    watch.patch(guard=given is None)
    sys.addaudithook(watch.audit)
    sys.stdout.flush()
    sys.stderr.flush()
    saved = os.dup(1), os.dup(2)
    out = tempfile.TemporaryFile()
    err = out if joined else tempfile.TemporaryFile()
    os.dup2(out.fileno(), 1)
    os.dup2(err.fileno(), 2)

    def release():
        """Lets the output through from now on: what was kept so far first."""
        watch.kept, watch.release = False, None
        sys.stdout.flush()
        sys.stderr.flush()
        os.dup2(saved[0], 1)
        os.dup2(saved[1], 2)
        for f, fd in ((out, 1),) + (() if joined else ((err, 2),)):
            f.seek(0)
            os.write(fd, f.read())
            f.seek(0)
            f.truncate()

    watch.release = release
    watch.on = True
    try:
        rc = run(script, args)
    finally:
        watch.on = False
        # The probes' ends while the output is still the watch's: their errors go with it.
        for probe in watch.probes:
            if not probe.finish():
                watch.kept = False
        sys.stdout.flush()
        sys.stderr.flush()
        os.dup2(saved[0], 1)
        os.dup2(saved[1], 2)
    out.seek(0)
    printed = out.read()
    err.seek(0)
    failed = b"" if joined else err.read()
    if printed:
        os.write(1, printed)
    if failed:
        os.write(2, failed)
    if rc != 0:
        return rc
    if not watch.kept:
        try:
            os.makedirs(folder, exist_ok=True)
            open(unkept, "wb").close()
        except OSError:
            pass
        return rc
    header = {
        "rc": rc,
        "files": [[places.name(p), file_hash(p, places)] for p in sorted(watch.read)],
        # The module search's own lists of the folders it looks in are not the script's.
        "folders": [[places.name(p), h] for p, h in sorted(watch.folders.items())
                    if p not in {os.path.abspath(d) for d in sys.path} or p in places.siblings],
        "kinds": [[places.name(p), k] for p, k in sorted(watch.kinds.items())],
        "env": [[k, None if os.environ.get(k) is None else
                 places.encode(os.environ[k].encode()).decode()] for k in sorted(watch.env)],
        "made": [places.name(p) for p in watch.made if os.path.isdir(p)],
        "written": [[places.name(p), None] for p in sorted(watch.written) if os.path.isfile(p)],
    }
    parts = [places.encode(printed), places.encode(failed)]
    for name, _ in header["written"]:
        with open(places.path(name), "rb") as f:
            parts.append(places.encode(f.read()))
    header["probes"] = []
    for probe in watch.probes:
        head, talk = probe.part()
        header["probes"].append(head)
        parts += talk
    store(folder, header, parts)
    trim(root)
    return rc


if __name__ == "__main__":
    sys.exit(main())
