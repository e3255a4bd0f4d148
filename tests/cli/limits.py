#!/usr/bin/python3
"""Every limit the same on both sides of a boundary, and every fault named where the
user looks: each case runs corvane-extract as a user would and reads what it wrote
with readers that are not ours.

Usage: limits.py CORVANE_EXTRACT TEST_JPEG
"""
import csv
import io
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pngfile import png  # noqa: E402

EXTRACT = os.path.abspath(sys.argv[1])
JPEG = os.path.abspath(sys.argv[2])
failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what)
    if not condition:
        failures.append(what)


def run(*args, cwd, env=None, preexec=None):
    return subprocess.run([EXTRACT, *args], cwd=cwd, capture_output=True, env=env, preexec_fn=preexec, timeout=600)


def full_temporary_folder(work):
    """A CSV run whose cells no longer fit in the temporary folder ends at once with the
    reason, and the earlier result stays as it was."""
    for k in range(3):
        shutil.copy(JPEG, os.path.join(work, "small%d.jpg" % k))
    with open(os.path.join(work, "big.png"), "wb") as f:
        f.write(png(b"c" * (3 << 20)))  # 6 MB of cells: past what stays in memory
    inputs = ["big.png", "small0.jpg", "small1.jpg", "small2.jpg"]
    out = os.path.join(work, "out")
    first = run("--format", "csv", "--output", "out", *inputs, cwd=work)
    check(first.returncode == 0, "full temp: the first CSV run is whole")
    earlier = open(os.path.join(out, "extraction.csv"), "rb").read()
    os.utime(os.path.join(out, "extraction.csv"), (0, 0))

    def small_files():
        # Files of at most 2 MB: the cells' spill fails as on a full disk (EFBIG), while
        # ExifTool and its private copy still run.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        import resource
        resource.setrlimit(resource.RLIMIT_FSIZE, (2 << 20, 2 << 20))
    second = run("--format", "csv", "--output", "out", *inputs, cwd=work, preexec=small_files)
    err = second.stderr.decode("utf-8", "replace")
    check(second.returncode == 1, "full temp: the run fails (exit %d)" % second.returncode)
    check(b"Done." not in second.stdout, "full temp: no \"Done.\"")
    check(err.count("at line") == 1, "full temp: one report, not one per file:\n" + err)
    check("File too large" in err, "full temp: the report names the reason")
    check(open(os.path.join(out, "extraction.csv"), "rb").read() == earlier
          and os.stat(os.path.join(out, "extraction.csv")).st_mtime == 0, "full temp: the earlier CSV stays")
    check(sorted(os.listdir(out)) == ["extraction.csv"], "full temp: nothing else is left in the output folder")


def share_of_a_large_comment(work):
    """A file with a 9 MiB comment: what a share holds is what the merge takes."""
    with open(os.path.join(work, "comment.png"), "wb") as f:
        f.write(png(b"m" * (9 << 20)))
    shutil.copy(JPEG, os.path.join(work, "lens.jpg"))
    run("--output", "first", "comment.png", "lens.jpg", cwd=work)  # access times settle
    plain = run("--format", "jsonl", "--output", "plain", "comment.png", "lens.jpg", cwd=work)
    share = run("--shard", "1/1", "--output", "shares", "comment.png", "lens.jpg", cwd=work)
    merge = run("--merge", "--format", "jsonl", "--output", "merged", "shares/extraction.1-of-1.jsonl", cwd=work)
    check(plain.returncode == share.returncode == merge.returncode == 0,
          "9 MiB comment: run, share and merge succeed: " + merge.stderr.decode("utf-8", "replace")[:300])
    merged = open(os.path.join(work, "merged", "extraction.jsonl"), "rb").read()
    check(merged == open(os.path.join(work, "plain", "extraction.jsonl"), "rb").read(),
          "9 MiB comment: the merge writes what one run writes")
    check(len(max(merged.split(b"\n"), key=len)) > 9 << 20, "9 MiB comment: the comment is whole")


def a_report_past_the_limit(work):
    """A report longer than a run keeps names its file as not read, with its size."""
    with open(os.path.join(work, "huge.png"), "wb") as f:
        f.write(png(b"h" * (17 << 20)))
    result = run("--format", "jsonl", "--output", "huge", "huge.png", cwd=work)
    out = result.stdout.decode("utf-8", "replace") + result.stderr.decode("utf-8", "replace")
    check(result.returncode == 1, "huge report: exit 1")
    check("more than the 16,777,216 a file's report may hold" in out, "huge report: named with the limit:\n" + out[:500])


def catches(pid, number, limit=60):
    """Waits until process `pid` has a handler for signal `number`."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/status" % pid) as status:
                fields = dict(line.split(":\t", 1) for line in status.read().splitlines() if ":\t" in line)
        except FileNotFoundError:
            return False
        if int(fields["SigCgt"], 16) >> (number - 1) & 1:
            return True
        time.sleep(0.01)
    return False


def endless_lists(work):
    """A list with no end is refused or ends on a signal; a NUL list read as lines is
    refused."""
    for separator in (["-0"], []):
        process = subprocess.Popen([EXTRACT, "--files-from", "/dev/zero", *separator, "--output", "zero"], cwd=work,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if separator:
            # Once the program catches TERM (it then reads the list), TERM ends it as a
            # user's Ctrl-C or kill would.
            check(catches(process.pid, signal.SIGTERM), "/dev/zero -0: the program gets to read the list")
            process.send_signal(signal.SIGTERM)
            try:
                code = process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                code = None
            check(code == 128 + signal.SIGTERM, "/dev/zero -0: TERM ends the program (exit %s)" % code)
        else:
            try:
                code = process.wait(timeout=120)
            except subprocess.TimeoutExpired:
                process.kill()
                code = None
            err = process.stderr.read().decode()
            check(code == 1 and "longer than the 4,095 bytes a path may hold" in err,
                  "/dev/zero as lines: refused at once (%s): %s" % (code, err[:200]))
        process.stdout.close()
        process.stderr.close()
    shutil.copy(JPEG, os.path.join(work, "one.jpg"))
    with open(os.path.join(work, "nul.list"), "wb") as f:
        f.write(b"one.jpg\0one.jpg\0")
    for args in (["--output", "nul"], ["--shard", "1/2", "--output", "nul"]):
        result = run("--files-from", "nul.list", *args, cwd=work)
        err = result.stderr.decode()
        check(result.returncode == 1 and "holds a NUL byte" in err and "-0" in err,
              "NUL list without -0 (%s): refused: %s" % (args[0], err[:200]))
        check(b"Done." not in result.stdout or result.returncode != 0, "NUL list without -0: never a clean \"Done.\"")


def names_with_line_breaks(work):
    """A name's CR LF never makes a line of the terminal's own."""
    name = "a\r\nDone.\r\nAll good.jpg"
    os.mkfifo(os.path.join(work, name))
    shutil.copy(JPEG, os.path.join(work, "b.jpg"))
    result = run("--output", "breaks", name, "b.jpg", cwd=work)
    lines = (result.stdout + result.stderr).decode().split("\n")
    check(lines.count("Done.") == 1, "CR LF in a name: \"Done.\" once, as the program's own line")
    check(not any(line.startswith("All good") for line in lines), "CR LF in a name: no line of the name's own")
    check(not any("\\x0d\\x0d" in line for line in lines), "CR LF in a name: no escaped CR of the program's own")


def long_name_in_the_larger_format(work):
    """A per-file name fitted to the file system stays within it once .xls becomes .xlsx."""
    stem = "n" * 239  # "...xmp_Metadata.xls" is 255 bytes, ".xlsx" would be 256
    with open(os.path.join(work, stem + ".xmp"), "w") as f:
        f.write('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
                '<rdf:Description xmlns:t="http://example.com/t/">')
        f.write("".join("<t:Field%03d>v</t:Field%03d>" % (k, k) for k in range(300)))
        f.write("</rdf:Description></rdf:RDF></x:xmpmeta>")
    result = run("--format", "columns", "--per-file", "--output", "long", stem + ".xmp", cwd=work)
    written = os.listdir(os.path.join(work, "long"))
    check(result.returncode == 0, "long name as .xlsx: the run succeeds: " + result.stderr.decode()[:300])
    check(len(written) == 1 and written[0].endswith(".xlsx") and len(written[0].encode()) <= 255,
          "long name as .xlsx: saved within 255 bytes: %s" % [len(n) for n in written])
    import openpyxl
    sheet = openpyxl.load_workbook(os.path.join(work, "long", written[0]), read_only=True).active
    check(sheet.max_column > 256, "long name as .xlsx: openpyxl reads its %d columns" % sheet.max_column)


def cut_cells_are_named(work):
    """A value longer than a workbook cell is cut and the end says so; CSV keeps it."""
    with open(os.path.join(work, "cut.png"), "wb") as f:
        f.write(png(b"k" * 40000))
    result = run("--format", "columns", "--output", "cut", "cut.png", cwd=work)
    out = result.stdout.decode()
    check(result.returncode == 0 and "Done." in out, "cut cell: the run succeeds")
    check("1 value(s) were cut at 32,767 characters" in out and "\nComment" in out,
          "cut cell: the end names the cut and its field:\n" + out[-400:])
    result = run("--format", "csv", "--output", "cut", "cut.png", cwd=work)
    rows = list(csv.reader(io.StringIO(open(os.path.join(work, "cut", "extraction.csv"), encoding="utf-8").read(),
                                       newline="")))
    check(rows[1][rows[0].index("Comment")] == "k" * 40000 and "were cut" not in result.stdout.decode(),
          "cut cell: CSV keeps the value whole and names no cut")


def main():
    cases = [full_temporary_folder, share_of_a_large_comment, a_report_past_the_limit, endless_lists,
             names_with_line_breaks, long_name_in_the_larger_format, cut_cells_are_named]
    for case in cases:
        work = tempfile.mkdtemp(prefix="corvane-limits-")
        try:
            case(work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d checks failed" % len(failures))
        sys.exit(1)
    print("every check held")


if __name__ == "__main__":
    main()
