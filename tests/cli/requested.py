#!/usr/bin/python3
"""A filtered run asks ExifTool only for the fields it keeps: for a table of filters over
files of many kinds, each filtered run keeps exactly the lines, byte for byte and in
order, that the unfiltered run has of those fields, with the files' facts alike; on the
fast path and the plain one, with a user configuration whose tags share descriptions
with ExifTool's, and with whichever ExifTool is on PATH (the suite runs with both
releases). The store keeps a report read for a filter for runs with the same filter
only.

Usage: requested.py CORVANE_EXTRACT SOURCE_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

EXTRACT = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from pngfile import png_texts  # noqa: E402

failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what, flush=True)
    if not condition:
        failures.append(what)


FILTERS = [
    "Megapixels,Image Size,Lens Model",
    "Date/Time Original,Create Date,Modify Date",
    " File Name ,  MIME Type,File Type",
    "image size,LENS MODEL",  # the filter minds the case: nothing kept
    "Error,Warning",
    "Foobar,FOOBAR,Comment,Comment",
    "Lens ID,Aperture,Light Value,Focal Length,Shutter Speed,Circle Of Confusion",
    "Duration,Audio Bitrate,PDF Version,Page Count,Sample Rate",
    "Nothing Such,",
    "ExifTool Version Number,File Size,Shape",
]

# A user configuration whose Composite tags share a description with ExifTool's own
# ("Lens Model") and are made from other tags.
USER_CONFIGURATION = r"""
%Image::ExifTool::UserDefined = (
    'Image::ExifTool::Composite' => {
        CorvaneLens => { Require => 'LensModel', ValueConv => '"lens: $val"', Description => 'Lens Model' },
        Shape => {
            Require => { 0 => 'ImageWidth', 1 => 'ImageHeight' },
            ValueConv => '$val[0] > $val[1] ? "wide" : "tall"',
        },
    },
);
1;
"""

PDF = (b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
       b"2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
       b"3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n"
       b"4 0 obj << /Title (Corvane) /Author (Tests) >> endobj\n"
       b"trailer << /Root 1 0 R /Info 4 0 R >>\n%%EOF\n")


def make_files(folder):
    os.makedirs(folder)
    for name in ("lens.jpg", "nolens.jpg", "standins.xmp"):
        shutil.copy(os.path.join(SOURCE, "tests", "data", name), folder)
    for name in os.listdir(os.path.join(SOURCE, "assets", "Samples")):
        shutil.copy(os.path.join(SOURCE, "assets", "Samples", name), folder)
    # Two "Date/Time Original" lines (EXIF and XMP), and one Create Date of each.
    both = os.path.join(folder, "dates.jpg")
    shutil.copy(os.path.join(SOURCE, "tests", "data", "lens.jpg"), both)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP:DateTimeOriginal=2021:01:02 03:04:05+01:00",
                    "-EXIF:CreateDate=2021:01:02 03:04:05", "-XMP:CreateDate=2022:02:03 04:05:06", both], check=True)
    with open(os.path.join(folder, "texts.png"), "wb") as f:
        f.write(png_texts([(b"Foobar", b"1"), (b"FOOBAR", b"two"), (b"Comment", b"a: b")]))
    with open(os.path.join(folder, "document.pdf"), "wb") as f:
        f.write(PDF)
    with open(os.path.join(folder, "binary.jpg"), "wb") as f:
        f.write(bytes(range(256)) * 4)
    open(os.path.join(folder, "empty.jpg"), "wb").close()


def run(args, env, out):
    result = subprocess.run([EXTRACT, "--format", "jsonl", "--output", out, *args], capture_output=True, env=env,
                            timeout=600)
    check(result.returncode == 0, "%s exits 0: %r" % (args[:2], result.stderr[-300:]))
    with open(os.path.join(out, "extraction.jsonl"), encoding="utf-8") as f:
        objects = [json.loads(line) for line in f]
    shutil.rmtree(out)
    return objects, result.stdout.decode()


def kept(objects, entries):
    """What the run's filter keeps of unfiltered objects: the fields named by an entry."""
    names = {e.strip(" ") for e in entries.split(",")}
    return [dict(o, fields=[f for f in o["fields"] if f[0] in names]) if o["read"] else o for o in objects]


def compare(label, env, folder, work):
    whole, _ = run(["--reports", "none", folder], env, os.path.join(work, "whole"))
    check(len(whole) == len(os.listdir(folder)), "%s: a line per file" % label)
    for entries in FILTERS:
        filtered, _ = run(["--reports", "none", "--filter", entries, folder], env, os.path.join(work, "filtered"))
        wanted = kept(whole, entries)
        same = filtered == wanted
        check(same, "%s, filter %r: the very lines and facts of the unfiltered run" % (label, entries))
        if not same:
            for got, expected in zip(filtered, wanted):
                if got != expected:
                    print("  got      %r\n  expected %r" % (got, expected), file=sys.stderr)
                    break
    return whole


def main():
    work = tempfile.mkdtemp(prefix="corvane-requested-")
    try:
        folder = os.path.join(work, "files")
        make_files(folder)
        # (read once first, so that every later run reports the same access times)
        subprocess.run([EXTRACT, "--reports", "none", "--output", os.path.join(work, "first"), folder],
                       capture_output=True, check=True, timeout=600)
        home = os.path.join(work, "home")
        os.makedirs(home)
        with open(os.path.join(home, ".ExifTool_config"), "w") as f:
            f.write(USER_CONFIGURATION)
        base = dict(os.environ)
        base.pop("CORVANE_EXIFTOOL_PLAIN", None)
        compare("fast path", base, folder, work)
        compare("plain path", dict(base, CORVANE_EXIFTOOL_PLAIN="1"), folder, work)
        configured = compare("user configuration", dict(base, EXIFTOOL_HOME=home), folder, work)
        lens = [f for o in configured if o["file"].endswith("/lens.jpg") for f in o["fields"] if f[0] == "Lens Model"]
        check(len(lens) == 2 and lens[1][1].startswith("lens: "), "the user's tag shares its description: %r" % lens)

        # The store keeps a filtered report for the same filter only.
        store = os.path.join(work, "store.sqlite")
        files = len(os.listdir(folder))
        first, said = run(["--reports", store, "--filter", FILTERS[0], folder], base, os.path.join(work, "s"))
        again, said = run(["--reports", store, "--filter", FILTERS[0], folder], base, os.path.join(work, "s"))
        check(again == first and "Read 0 file(s); %d report(s) came from earlier runs." % files in said,
              "the same filter takes its reports from the store: %r" % said[-200:])
        whole, said = run(["--reports", store, folder], base, os.path.join(work, "s"))
        check("; 0 report(s) came from earlier runs." in said and whole == compare_whole(work, folder, base),
              "an unfiltered run reads every file again, whole: %r" % said[-200:])
        other, said = run(["--reports", store, "--filter", FILTERS[1], folder], base, os.path.join(work, "s"))
        check("; 0 report(s) came from earlier runs." in said and other == kept(whole, FILTERS[1]),
              "another filter reads every file again: %r" % said[-200:])
    finally:
        shutil.rmtree(work)
    print("%d failed" % len(failures))
    return 1 if failures else 0


def compare_whole(work, folder, env):
    objects, _ = run(["--reports", "none", folder], env, os.path.join(work, "w"))
    return objects


sys.exit(main())
