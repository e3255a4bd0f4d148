#!/usr/bin/python3
"""User ExifTool configurations behave as ExifTool lets them: one that prints as it loads,
or dies, leaves the files read as ExifTool reads them; one that loops never keeps SIGTERM
waiting, and the run leaves nothing behind; --version tells how the run reads with one.

Usage: configurations.py CORVANE_EXTRACT SOURCE_DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import check, finish  # noqa: E402

EXTRACT = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])


def main():
    work = tempfile.mkdtemp()
    try:
        photos = os.path.join(work, "photos")
        os.makedirs(photos)
        for name in ("lens.jpg", "nolens.jpg"):
            shutil.copy(os.path.join(SOURCE, "tests", "data", name), photos)
            # Read once, so that no run's reading moves the access time the next one shows.
            with open(os.path.join(photos, name), "rb") as f:
                f.read()
        home = os.path.join(work, "home")
        os.makedirs(home)
        config = os.path.join(home, ".ExifTool_config")

        def run(env, out):
            done = subprocess.run([EXTRACT, "--reports", "none", "--output", out, photos], capture_output=True,
                                  env=env, timeout=600)
            written = open(os.path.join(out, "extraction.txt"), "rb").read() if done.returncode == 0 else None
            return done, written

        plain, expected = run(dict(os.environ), os.path.join(work, "plain"))
        check(plain.returncode == 0, "without a configuration: read")
        env = dict(os.environ, EXIFTOOL_HOME=home)
        for what, text, said in (
                ("prints a banner as it loads", 'print "Hello from my configuration\\n";\nprint STDERR "debug\\n";\n1;\n',
                 None),
                ("dies as it loads", 'die "my configuration is broken\\n";\n', "my configuration is broken")):
            with open(config, "w") as f:
                f.write(text)
            done, written = run(env, os.path.join(work, what.replace(" ", "-")))
            message = done.stdout.decode(errors="replace")
            check(done.returncode == 0 and message.startswith("Done.") and written == expected
                  and (said is None or said in message),
                  "a configuration that %s: the files read as without it (%s)" % (what, message.strip()[:300]))
            version = subprocess.run([EXTRACT, "--version"], capture_output=True, env=env, timeout=600).stdout
            check(b"ExifTool " in version and b"Hello" not in version
                  and b"Composite modules stood in for" not in version,
                  "a configuration that %s: --version tells the path it takes (%s)" % (what, version.strip()))

        # One that loops: SIGTERM ends the run at once, and its private folder goes.
        with open(config, "w") as f:
            f.write("while (1) { }\n1;\n")
        temp = os.path.join(work, "temp")
        os.makedirs(temp)
        run_env = dict(env, TEMP=temp)
        process = subprocess.Popen([EXTRACT, "--reports", "none", "--output", os.path.join(work, "loop"), photos],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=run_env)
        deadline = time.monotonic() + 300
        while not os.listdir(temp) and time.monotonic() < deadline:  # the run's private folder: it is deploying
            time.sleep(0.05)
        process.send_signal(signal.SIGTERM)
        sent = time.monotonic()
        try:
            process.wait(timeout=300)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        took = time.monotonic() - sent
        check(process.returncode == 128 + signal.SIGTERM and took < 20,
              "a configuration that loops: SIGTERM ends the run (exit %s after %.1f s)" % (process.returncode, took))
        check(os.listdir(temp) == [], "a configuration that loops: nothing left in TEMP (%s)" % os.listdir(temp))
        leftover = subprocess.run(["pgrep", "-f", temp], capture_output=True).stdout
        check(not leftover, "a configuration that loops: no process of the run left (%s)" % leftover)
    finally:
        shutil.rmtree(work)
    finish()


main()
