#!/usr/bin/python3
"""The store of reports: a re-run reads only what changed, and writes byte for byte what
a run with the store off writes, for each part of the key, each racy case and each fault
of the store, in every output form; two runs at once share it, and a run killed at any
moment leaves it whole.

Usage: store.py CORVANE_EXTRACT SOURCE_DIR [SECOND_EXIFTOOL]
"""
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pngfile import png  # noqa: E402

EXTRACT = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
# Another ExifTool release than the one a run takes by default (on PATH): the second
# release given, or the system's when the second is the one on PATH.
DEFAULT_TOOL = os.path.realpath(shutil.which("exiftool") or "")
OTHER_TOOLS = [t for t in (sys.argv[3] if len(sys.argv) > 3 else "", "/usr/bin/exiftool")
               if t and os.access(t, os.X_OK) and os.path.realpath(t) != DEFAULT_TOOL]
SECOND = OTHER_TOOLS[0] if OTHER_TOOLS else None
FORMS = ["text", "rows", "columns", "jsonl", "csv"]
failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what, flush=True)
    if not condition:
        failures.append(what)


class Collection:
    """A folder of files a user re-runs Corvane over, and the store it uses."""

    def __init__(self, work):
        self.work = work
        self.files = os.path.join(work, "photos")
        self.store = os.path.join(work, "cache", "reports.sqlite")
        os.makedirs(self.files)
        for name in ("lens.jpg", "nolens.jpg", "standins.xmp"):
            shutil.copy(os.path.join(SOURCE, "tests", "data", name), self.files)
        for name in os.listdir(os.path.join(SOURCE, "assets", "Samples")):
            shutil.copy(os.path.join(SOURCE, "assets", "Samples", name), self.files)
        for k in range(3):
            with open(os.path.join(self.files, "note%d.png" % k), "wb") as f:
                f.write(png(b"comment %d" % k))
        self.settle()

    def paths(self):
        return sorted(os.path.join(self.files, name) for name in os.listdir(self.files))

    def warm(self):
        """Reads every file once, so that reading it again changes no access time (as
        relatime keeps it): a run then sees the access time the run before it saw."""
        for path in self.paths():
            with open(path, "rb") as f:
                f.read()

    def settle(self):
        """Warms the files, then waits until every change is two seconds old: a file
        changed more recently is read anew by design."""
        self.warm()
        newest = max(max(os.stat(p).st_mtime, os.stat(p).st_ctime) for p in self.paths())
        while time.time() < newest + 2.1:
            time.sleep(0.05)

    def run(self, *args, store=None, form="text", per_file=False, env=None, out=None):
        """Runs corvane-extract over the folder; returns the process and the outputs."""
        out = out or tempfile.mkdtemp(dir=self.work)
        command = [EXTRACT, "--format", form, "--output", out, "--reports", store or self.store, *args]
        if per_file:
            command.append("--per-file")
        command.append(self.files)
        process = subprocess.run(command, capture_output=True, env=env, timeout=300)
        outputs = {}
        for name in sorted(os.listdir(out)):
            with open(os.path.join(out, name), "rb") as f:
                outputs[name] = f.read()
        shutil.rmtree(out)
        return process, outputs


def counts(process):
    """(files read, reports from earlier runs) as the summary says them."""
    found = re.search(rb"Read ([\d,]+) file\(s\); ([\d,]+) report\(s\) came from earlier runs", process.stdout)
    return (int(found.group(1).replace(b",", b"")), int(found.group(2).replace(b",", b""))) if found else None


def same_as_without(collection, what, **kwargs):
    """A run with the store writes what a run without it writes; returns its counts."""
    kept, kept_outputs = collection.run(**kwargs)
    kwargs["store"] = "none"
    plain, plain_outputs = collection.run(**kwargs)
    check(kept.returncode == plain.returncode and kept_outputs == plain_outputs and kept_outputs,
          "%s: the outputs are those of a run without the store" % what)
    return kept, counts(kept)


def key_parts(work):
    """Each part of the key: what changed is read anew, nothing else is."""
    c = Collection(work)
    total = len(c.paths())
    first, read = same_as_without(c, "first run")
    check(read == (total, 0), "first run: every file read (%s)" % (read,))
    _, read = same_as_without(c, "unchanged")
    check(read == (0, total), "unchanged: every report from the store (%s)" % (read,))

    lens = os.path.join(c.files, "lens.jpg")

    def rewrite_same_size():
        status = os.stat(lens)
        data = bytearray(open(lens, "rb").read())
        data[-3] ^= 1  # within the image data: same size, other bytes
        open(lens, "wb").write(data)
        os.utime(lens, ns=(status.st_atime_ns, status.st_mtime_ns))  # the old modification time

    def replace_in_place():
        shutil.copy(lens, lens + ".new")
        os.replace(lens + ".new", lens)

    cases = [
        ("a new file", 1, lambda: open(os.path.join(c.files, "new.png"), "wb").write(png(b"new"))),
        ("a file deleted", 0, lambda: os.remove(os.path.join(c.files, "new.png"))),
        ("bytes changed, time set back", 1, rewrite_same_size),
        ("touched", 1, lambda: os.utime(lens, (1600000000, 1600000000))),
        ("chmod-ed", 1, lambda: os.chmod(lens, 0o600)),
        ("renamed", 1, lambda: os.rename(lens, os.path.join(c.files, "lens2.jpg"))),
        ("renamed back", 1, lambda: os.rename(os.path.join(c.files, "lens2.jpg"), lens)),
        ("replaced in place", 1, replace_in_place),
        # A new name for the file changes the status of both (their link count).
        ("hard-linked", 2, lambda: os.link(lens, os.path.join(c.files, "zlink.jpg"))),
    ]
    for what, changed, change in cases:
        change()
        c.settle()
        _, read = same_as_without(c, what)
        total = len(c.paths())
        check(read == (changed, total - changed), "%s: %d file(s) read (%s)" % (what, changed, read))

    # The tool's identity: a user configuration, another release, running plainly.
    home = os.path.join(work, "home")
    os.makedirs(home)
    with open(os.path.join(home, ".ExifTool_config"), "w") as f:
        f.write("1;\n")
    identities = [("a user configuration", dict(os.environ, EXIFTOOL_HOME=home)),
                  ("run plainly", dict(os.environ, CORVANE_EXIFTOOL_PLAIN="1"))]
    if SECOND:
        identities.append(("another ExifTool release", dict(os.environ, CORVANE_EXIFTOOL=SECOND)))
    for what, env in identities:
        _, read = same_as_without(c, what, env=env)
        check(read == (total, 0), "%s: every file read anew (%s)" % (what, read))
        _, read = same_as_without(c, what + ", again", env=env)
        check(read == (0, total), "%s, again: every report from the store (%s)" % (what, read))

    # The time zone's rules decide the dates ExifTool makes local: a run in another zone
    # reads every file anew, and the next run in it takes every report from the store.
    for zone in ("Asia/Kathmandu", "America/St_Johns"):
        env = dict(os.environ, TZ=zone)
        _, read = same_as_without(c, "time zone " + zone, env=env)
        check(read == (total, 0), "time zone %s: every file read anew (%s)" % (zone, read))
        _, read = same_as_without(c, "time zone %s, again" % zone, env=env)
        check(read == (0, total), "time zone %s, again: every report from the store (%s)" % (zone, read))
    kept, kept_outputs = c.run("--reread")
    check(counts(kept) == (total, 0) and kept_outputs == c.run(store="none")[1],
          "--reread: every file read (%s), the same outputs" % (counts(kept),))

    # Every form, one output for all and one per file, after a mix of changes.
    os.remove(os.path.join(c.files, "zlink.jpg"))
    os.utime(os.path.join(c.files, "nolens.jpg"), (1500000000, 1500000000))
    open(os.path.join(c.files, "another.png"), "wb").write(png(b"another"))
    c.settle()
    for form in FORMS:
        for per_file in (False, True):
            same_as_without(c, "%s%s after a mix of changes" % (form, " per file" if per_file else ""),
                            form=form, per_file=per_file)


def library(work):
    """ExifTool's library decides the reports as much as the tool does: a library named in
    PERL5LIB, and a module of it changed with its size kept, read every file anew."""
    c = Collection(work)
    total = len(c.paths())
    module_source = "/usr/share/perl5/Image/ExifTool/PNG.pm"
    if not os.path.isfile(module_source):
        check(False, "library: ExifTool's PNG module at " + module_source)
        return
    source = open(module_source, encoding="latin-1").read()
    entry = "    Comment     => { },"
    check(entry in source, "library: the PNG module's Comment entry")
    library = os.path.join(work, "perl5")
    module = os.path.join(library, "Image", "ExifTool", "PNG.pm")
    os.makedirs(os.path.dirname(module))

    def patch(description):
        status = os.stat(module) if os.path.exists(module) else None
        with open(module, "w", encoding="latin-1") as f:
            f.write(source.replace(entry, "    Comment     => { Description => '%s' }," % description))
        if status:  # a fix that keeps the module's size and time
            os.utime(module, ns=(status.st_atime_ns, status.st_mtime_ns))

    env = dict(os.environ, PERL5LIB=library)

    def key(env):
        said = subprocess.run([EXTRACT, "--version"], env=env, capture_output=True, timeout=300).stdout
        found = re.search(rb"reports kept under key ([0-9a-f]{16})$", said, re.M)
        return found.group(1) if found else None

    same_as_without(c, "library: the system's")
    plain_key = key(None)
    for what, description in (("a library in PERL5LIB", "Patched Comment"),
                              ("a module of it changed, its size and time kept", "Patched Commenx")):
        patch(description)
        c.settle()
        kept, read = same_as_without(c, what, env=env)
        check(read == (total, 0), "%s: every file read anew (%s)" % (what, read))
        _, read = same_as_without(c, what + ", again", env=env)
        check(read == (0, total), "%s, again: every report from the store (%s)" % (what, read))
        check(plain_key and key(env) not in (None, plain_key) and key(env) == key(env),
              "%s: --version shows another key, the same each time" % what)
    # (ExifTool 12.57 loads this module; another release brings its own library first)
    if subprocess.run(["exiftool", "-ver"], capture_output=True).stdout.strip() == b"12.57":
        _, outputs = c.run(env=env, store="none")
        check(b"Patched Commenx" in outputs["extraction.txt"], "library: ExifTool reads the changed module")


def racy(work):
    """A file changed within two seconds of its reading is not taken from the store next
    time, however it changes after."""
    c = Collection(work)
    c.run()
    path = os.path.join(c.files, "note0.png")
    open(path, "wb").write(png(b"changed just now"))
    c.warm()
    c.run()  # reads it, but cannot know whether a later change would show
    open(path, "wb").write(png(b"changed again within the same second"))
    c.warm()
    second, outputs = c.run()
    plain, plain_outputs = c.run(store="none")
    check(counts(second)[0] >= 1 and outputs == plain_outputs, "racy: a file changed just before its reading is read again")
    check(b"changed again" in outputs["extraction.txt"], "racy: the newest content is what is written")


def faults(work):
    """Each fault of the store: the run reads as without it, says once why, and writes
    what it writes without it; exit status and "Done." as usual."""
    c = Collection(work)

    def garbage(store):
        open(store, "wb").write(b"not a database" * 100)

    def truncated(store):
        c.run(store=store)
        size = os.path.getsize(store)
        with open(store, "r+b") as f:
            f.truncate(size // 2)

    def link(store):
        target = store + ".target"
        open(target, "wb").close()
        os.symlink(target, store)

    def newer(store):
        c.run(store=store)
        with sqlite3.connect(store) as db:
            db.execute("PRAGMA user_version = 99")

    def other_user(store):
        c.run(store=store)
        os.chown(store, 65534, 65534)

    def database_output(store):
        out = os.path.dirname(store)
        subprocess.run([EXTRACT, "--format", "sqlite", "--output", out, "--reports", "none", c.files],
                       capture_output=True, timeout=300, check=True)
        os.rename(os.path.join(out, "extraction.sqlite"), store)

    def planted_log(store):
        c.run(store=store)
        open(store + "-wal", "wb").close()
        os.chown(store + "-wal", 65534, 65534)

    cases = [("damaged", garbage, "not used"), ("truncated", truncated, "used"),
             ("the database form's output", database_output, "another database than a store of reports"),
             ("a link in its place", link, "a link stands at its name"),
             ("of a newer schema", newer, "a newer Corvane wrote it")]
    if os.geteuid() == 0:
        cases.append(("another user's", other_user, "belongs to another user"))
        cases.append(("a log planted by another user", planted_log, "-wal beside it belongs to another user"))
    for what, make, said in cases:
        store = os.path.join(tempfile.mkdtemp(dir=work), "reports.sqlite")
        make(store)
        before = {name: open(name, "rb").read() for name in (store, store + "-wal") if os.path.isfile(name)}
        process, outputs = c.run(store=store)
        after = {name: open(name, "rb").read() for name in (store, store + "-wal") if os.path.isfile(name)}
        if said != "used":
            check(after == before, "%s store: left exactly as it was" % what)
        plain, plain_outputs = c.run(store="none")
        text = process.stdout.decode(errors="replace")
        check(process.returncode == 0 and text.startswith("Done.") and outputs == plain_outputs,
              "%s store: Done., exit 0, the outputs of a run without it" % what)
        check(text.count("Earlier reports were") == 1 and said in text, "%s store: said once (%s)" % (what, text.strip()))

    # A missing store is made, the user's own: the file 0600, a new folder 0700.
    store = os.path.join(work, "new", "cache", "reports.sqlite")
    process, _ = c.run(store=store)
    check(process.returncode == 0 and b"Earlier reports" not in process.stdout, "missing store: made without a word")
    check(os.stat(store).st_mode & 0o777 == 0o600 and os.stat(os.path.dirname(store)).st_mode & 0o777 == 0o700,
          "missing store: the file 0600 in a folder 0700")

    # Locked by another program for longer than a run waits: the reports are read, and
    # this run's are not kept.
    with sqlite3.connect(store, timeout=30) as db:
        db.execute("BEGIN EXCLUSIVE")
        open(os.path.join(c.files, "locked.png"), "wb").write(png(b"while locked"))
        c.settle()
        process, outputs = c.run(store=store)
        db.rollback()
    plain, plain_outputs = c.run(store="none")
    check(process.returncode == 0 and outputs == plain_outputs and b"were not kept" in process.stdout,
          "locked store: Done., the outputs of a run without it, and this run's reports not kept")

    # A full disk (the file size limit standing in): the run writes what it writes
    # without the store and says that its reports were not kept. (The workbook holds
    # the first 32,767 characters of the comment the report holds whole.)
    open(os.path.join(c.files, "big.png"), "wb").write(png(b"b" * 600000))
    c.settle()
    store = os.path.join(tempfile.mkdtemp(dir=work), "reports.sqlite")

    def small_files():
        import resource
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (450000, 450000))

    out = tempfile.mkdtemp(dir=work)
    process = subprocess.run([EXTRACT, "--format", "columns", "--output", out, "--reports", store, c.files],
                             capture_output=True, preexec_fn=small_files, timeout=300)
    written = open(os.path.join(out, "extraction.xls"), "rb").read()
    plain_out = tempfile.mkdtemp(dir=work)
    subprocess.run([EXTRACT, "--format", "columns", "--output", plain_out, "--reports", "none", c.files],
                   capture_output=True, timeout=300)
    check(process.returncode == 0 and written == open(os.path.join(plain_out, "extraction.xls"), "rb").read()
          and b"were not kept" in process.stdout, "full disk: the output whole, this run's reports not kept")


def side_by_side(work):
    """Two runs at once share the store; the store gives the next run every report."""
    c = Collection(work)
    outs = [tempfile.mkdtemp(dir=work) for _ in range(2)]
    runs = [subprocess.Popen([EXTRACT, "--output", out, "--reports", c.store, c.files], stdout=subprocess.PIPE)
            for out in outs]
    said = [run.communicate(timeout=300)[0] for run in runs]
    plain, plain_outputs = c.run(store="none")
    both = [open(os.path.join(out, "extraction.txt"), "rb").read() for out in outs]
    check(all(r.returncode == 0 for r in runs) and all(b"Earlier reports" not in s for s in said)
          and both[0] == both[1] == plain_outputs["extraction.txt"], "two runs at once: both whole, nothing said")
    process, _ = c.run()
    check(counts(process) == (0, len(c.paths())), "after two runs at once: every report from the store")


def bounded(work):
    """A store over its limit lets its least recently used reports go; at a limit of
    nothing it keeps nothing, and every run reads every file."""
    c = Collection(work)
    nothing = dict(os.environ, CORVANE_REPORTS_LIMIT="0")
    c.run(env=nothing)
    process, outputs = c.run(env=nothing)
    check(counts(process) == (len(c.paths()), 0) and outputs == c.run(store="none")[1],
          "a limit of nothing: every file read again, the same outputs")
    with sqlite3.connect(c.store) as db:
        check(db.execute("SELECT count(*) FROM report").fetchone()[0] == 0, "a limit of nothing: no report kept")


def half_fits(work):
    """With a limit that holds about half of a collection's reports, each run keeps what
    the run before it kept, says once that the rest did not fit, and writes what a run
    without the store writes."""
    c = Collection(work)
    for k in range(500):
        with open(os.path.join(c.files, "many%03d.png" % k), "wb") as f:
            f.write(png(b"%03d " % k + os.urandom(900).hex().encode()))
    c.settle()
    total = len(c.paths())
    env = dict(os.environ, CORVANE_REPORTS_LIMIT="1")
    for run in range(3):
        process, read = same_as_without(c, "half fits, run %d" % (run + 1), env=env)
        said = process.stdout.count(b"report(s) of this run were not kept")
        if run:
            check(read[1] >= 0.4 * total, "half fits, run %d: %s of %d reports from the store" % (run + 1, read, total))
        check(said == 1 and b"MiB" in process.stdout, "half fits, run %d: what did not fit said once" % (run + 1))
    check(os.path.getsize(c.store) <= 1.1 * (1 << 20), "half fits: the store within its limit (%d bytes)"
          % os.path.getsize(c.store))


def killed(work):
    """A run killed at any moment leaves a store the next run uses, and whose reports
    are right."""
    c = Collection(work)
    for k in range(12):
        open(os.path.join(c.files, "more%02d.png" % k), "wb").write(png(b"more %d" % k))
    c.settle()
    plain, plain_outputs = c.run(store="none")
    random.seed(7)
    whole = True
    for attempt in range(20):
        out = tempfile.mkdtemp(dir=work)
        # (its private folder, which a killed run cannot remove, in the test's own)
        run = subprocess.Popen([EXTRACT, "--output", out, "--reports", c.store, c.files],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, TEMP=tempfile.mkdtemp(dir=work)))
        try:
            run.wait(timeout=random.uniform(0.05, 1.5))
        except subprocess.TimeoutExpired:
            run.send_signal(signal.SIGKILL)
            run.wait()
        shutil.rmtree(out)
        process, outputs = c.run()
        whole = whole and process.returncode == 0 and b"Earlier reports" not in process.stdout and outputs == plain_outputs
    check(whole, "killed 20 times: each next run used the store and wrote what a run without it writes")


for test in (key_parts, library, racy, faults, side_by_side, bounded, half_fits, killed):
    with tempfile.TemporaryDirectory() as work:
        test(work)
print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
