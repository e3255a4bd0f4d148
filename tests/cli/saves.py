#!/usr/bin/python3
"""Every save is durable and honestly told, in every output form the program lists:
the file's data are synced before its name takes the earlier output's place and the
folder after (as the system sees it, through strace); a folder standing at the output's
name gives a numbered name, said in the message; a folder that cannot be written to and a
full disk end the run with one report and no "Done."; a run after one that was killed
removes what that one left; a per-file output of a name with a line break is not said to
be saved under another name.

Usage: saves.py CORVANE_EXTRACT SOURCE_DIR
"""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402
from pngfile import png  # noqa: E402

EXTRACT = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])


def forms():
    listed = subprocess.run([EXTRACT, "--list-formats"], capture_output=True, text=True, check=True).stdout
    return [line.split("\t")[0] for line in listed.splitlines() if line.strip()]


def extension(form):
    return {"text": "txt", "rows": "xls", "columns": "xls"}.get(form, form)


def photos(work):
    folder = os.path.join(work, "photos")
    os.makedirs(folder, exist_ok=True)
    for name in ("lens.jpg", "nolens.jpg"):
        shutil.copy(os.path.join(SOURCE, "tests", "data", name), folder)
    os.chmod(work, 0o755)
    return folder


def run(args, env=None, preexec=None):
    return subprocess.run([EXTRACT, "--reports", "none", *args], capture_output=True, env=env,
                          preexec_fn=preexec, timeout=600)


def synced_in_order(label, form, work, inputs, more=()):
    """strace's record of a run: for every file it put in place, its data synced, then the
    rename, then its folder synced."""
    out = os.path.join(work, "synced-" + label)
    trace = os.path.join(work, "trace-" + label)
    args = ["--format", form, "--output", out, *more, *inputs]
    done = subprocess.run(["strace", "-f", "-y", "-qq", "-o", trace, "-e",
                           "trace=fsync,fdatasync,rename,renameat,renameat2", EXTRACT, "--reports", "none", *args],
                          capture_output=True, timeout=600)
    lines = open(trace, errors="replace").read().splitlines()
    synced, order = set(), []
    for line in lines:
        sync = re.search(r"f(?:data)?sync\(\d+<([^>]*)>\) = 0", line)
        if sync:
            synced.add(sync.group(1))
            order.append(("sync", sync.group(1)))
        moved = re.search(r'rename(?:at2?)?\((?:AT_FDCWD, )?"([^"]*)", (?:AT_FDCWD, )?"([^"]*)"', line)
        if moved and " = 0" in line:
            order.append(("rename", moved.group(1), moved.group(2)))
    put = [step for step in order if step[0] == "rename" and os.path.dirname(step[2]) == out]
    good = bool(put) and done.returncode == 0
    for step in put:
        at = order.index(step)
        before = [s[1] for s in order[:at] if s[0] == "sync"]
        after = [s[1] for s in order[at + 1:] if s[0] == "sync"]
        good = good and step[1] in before and out in after
    return good, len(put)


def main():
    work = tempfile.mkdtemp()
    try:
        folder = photos(work)
        inputs = [os.path.join(folder, name) for name in sorted(os.listdir(folder))]
        large = os.path.join(work, "large")
        os.makedirs(large)
        for k in range(24):
            with open(os.path.join(large, "note%02d.png" % k), "wb") as f:
                f.write(png(b"%02d " % k + os.urandom(15000).hex().encode()))
        per_file_forms = []
        for form in forms():
            ext = extension(form)
            per_file = run(["--format", form, "--per-file", "--output", os.path.join(work, "probe"), folder])
            if per_file.returncode != 2:
                per_file_forms.append(form)

            # Synced before and after it is put in place, one output for all and per file.
            cases = [(form, ())]
            if per_file.returncode != 2:
                cases.append((form + " per file", ("--per-file",)))
            for label, more in cases:
                good, count = synced_in_order(label.replace(" ", "-"), form, work, inputs, more)
                check(good, "%s: each of %d output(s) synced, renamed into place, its folder synced" % (label, count))

            # A folder at the output's name: a numbered name, said so.
            out = os.path.join(work, "taken-" + form)
            os.makedirs(os.path.join(out, "extraction." + ext, "inside"))
            done = run(["--format", form, "--output", out, folder])
            text = done.stdout.decode(errors="replace")
            numbered = os.path.join(out, "extraction1." + ext)
            check(done.returncode == 0 and text.startswith("Done.") and "Saved under another name than the usual one"
                  in text and "extraction1." + ext in text and os.path.getsize(numbered) > 0
                  and os.listdir(os.path.join(out, "extraction." + ext)) == ["inside"],
                  "%s: a folder at the name gives extraction1.%s, said so (%s)" % (form, ext, text.strip()[:200]))

            # A folder the run cannot write to, and a full disk: one report, no "Done.".
            for what, setup in (("a folder it cannot write to", "readonly"), ("a full disk", "full")):
                out = os.path.join(work, "%s-%s" % (setup, form))
                os.makedirs(out)
                env, preexec = dict(os.environ), None
                if setup == "readonly":
                    if os.geteuid() == 0:  # root writes anywhere: the run goes as another user
                        temp = os.path.join(work, "temp-" + form)
                        os.makedirs(temp)
                        os.chown(temp, 65534, 65534)
                        env.update(TEMP=temp, HOME=temp)
                        command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
                    else:
                        os.chmod(out, 0o555)
                        command = []
                    done = subprocess.run(command + [EXTRACT, "--reports", "none", "--format", form,
                                                     "--output", out, folder],
                                          capture_output=True, env=env, timeout=600)
                else:
                    # (room for ExifTool's private copy, not for the outputs of large comments)
                    def small_files():
                        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                        resource.setrlimit(resource.RLIMIT_FSIZE, (450000, 450000))
                    done = run(["--format", form, "--output", out, large], preexec=small_files)
                said = done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
                check(done.returncode == 1 and "Done." not in said and said.count("Cannot") == 1
                      and not [n for n in os.listdir(out) if not n.startswith(".corvane-lock")],
                      "%s, %s: one report, no \"Done.\", nothing left (%s)" % (form, what, said.strip()[:300]))

        # A share, as the runs on many machines write them.
        good, count = synced_in_order("share", "jsonl", work, inputs, ("--shard", "1/2"))
        check(good and count == 1, "a share: synced, renamed into place, its folder synced")

        # A run killed while it writes leaves its unfinished output and its private
        # folder; the next run into that output removes both, and says so once.
        many = os.path.join(work, "many")
        os.makedirs(many)
        for k in range(300):
            shutil.copy(os.path.join(folder, "lens.jpg"), os.path.join(many, "p%03d.jpg" % k))
        out, temp = os.path.join(work, "killed"), os.path.join(work, "killed-temp")
        os.makedirs(temp)
        env = dict(os.environ, TEMP=temp)
        command = [EXTRACT, "--reports", "none", "--output", out, many]
        killed = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        parts = []
        while killed.poll() is None and not parts:  # until its unfinished output shows
            parts = [n for n in os.listdir(out) if n.endswith(".part")] if os.path.isdir(out) else []
            time.sleep(0.01)
        killed.kill()
        killed.wait()
        left = os.listdir(temp)
        check(len(parts) == 1 and len(left) == 1, "killed: an unfinished output and a private folder left (%s, %s)"
              % (parts, left))
        again = subprocess.run(command, capture_output=True, env=env, timeout=600)
        said = again.stdout.decode(errors="replace")
        check(again.returncode == 0 and not [n for n in os.listdir(out) if n.endswith(".part")]
              and os.listdir(temp) == [] and said.count("Removed what runs that were ended") == 1
              and "1 unfinished output file(s)" in said and "1 private folder(s)" in said,
              "the run after it: both removed, said once (%s)" % said.strip()[:300])

        # A per-file output of an input whose name holds a line break keeps its own name.
        odd = os.path.join(work, "odd")
        os.makedirs(odd)
        shutil.copy(os.path.join(folder, "lens.jpg"), os.path.join(odd, "line\nbreak\r.jpg"))
        for form in per_file_forms:
            out = os.path.join(work, "odd-" + form)
            done = run(["--format", form, "--per-file", "--output", out, odd])
            check(done.returncode == 0 and b"another name" not in done.stdout,
                  "%s per file: a name with CR and LF is not said to be saved otherwise (%s)"
                  % (form, done.stdout.decode(errors="replace").strip()[:200]))
    finally:
        shutil.rmtree(work)
    finish()


main()
