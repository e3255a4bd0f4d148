#!/usr/bin/python3
"""The database as an analyst queries it, read by readers that are not ours (the sqlite3
command, Python's sqlite3, pandas): by_column's numbers compare, sort, sum and average as
numbers, "+0.7" among them; its columns are apart whatever the case of their names; a
file's row has its size in bytes, folder, name, time and ExifTool's Error; dates have an
ISO 8601 form; and the README's queries run as written and give what they say.

Usage: database.py CORVANE_EXTRACT SOURCE_DIR
"""
import datetime
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import pandas

EXTRACT = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from pngfile import png_texts  # noqa: E402

failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what, flush=True)
    if not condition:
        failures.append(what)


# The photos: (name, ISO, exposure compensation, camera, taken, GPS latitude).
PHOTOS = [
    ("a.jpg", "400", "+1", "Cam A", "2024:05:18 10:42:07", None),
    ("b.jpg", "3200", "-1", "Cam A", "2024:05:19 11:00:00", "45"),
    ("c.jpg", "12800", "+0.7", "Cam B", "2024:06:01 08:00:00", None),
    ("d.jpg", "6400", None, "Cam A", "2024:05:30 09:15:00", "12"),
]
# PNG text fields whose names collide in SQL, and the by_column column each one gets.
TEXTS = [(b"Foobar", b"1", "Foobar"), (b"FOOBAR", b"two", "FOOBAR (2)"), (b"path", b"p", "Path (2)"),
         (b"place", b"3.5", "Place (2)")]


def make_files(work):
    photos = os.path.join(work, "photos")
    os.makedirs(photos)
    for name, iso, compensation, camera, taken, latitude in PHOTOS:
        path = os.path.join(photos, name)
        shutil.copyfile(os.path.join(SOURCE, "tests", "data", "nolens.jpg"), path)
        tags = ["-ISO=" + iso, "-Model=" + camera, "-DateTimeOriginal=" + taken, "-MetadataDate=" + taken + "+02:00"]
        tags += ["-ExposureCompensation=" + compensation] if compensation else []
        tags += ["-GPSLatitude=" + latitude, "-GPSLatitudeRef=N"] if latitude else []
        subprocess.run(["exiftool", "-q", "-overwrite_original", *tags, path], check=True)
    open(os.path.join(photos, "empty.jpg"), "wb").close()
    with open(os.path.join(photos, "binary.jpg"), "wb") as f:
        f.write(bytes(range(256)))
    os.mkfifo(os.path.join(photos, "e.pipe"))
    os.makedirs(os.path.join(work, "notes"))
    with open(os.path.join(work, "notes", "texts.png"), "wb") as f:
        f.write(png_texts([(keyword, text) for keyword, text, _ in TEXTS]))
    # Listed as a user types them, from the folder above.
    return [os.path.join("photos", n) for n, *_ in PHOTOS] + ["photos/empty.jpg", "photos/binary.jpg",
                                                              "photos/e.pipe", "notes/texts.png"]


def extract(work, form, listed):
    out = os.path.join(work, "out-" + form)
    result = subprocess.run([EXTRACT, "--format", form, "--output", out, "--", *listed], cwd=work,
                            capture_output=True)
    check(result.returncode == 1, "%s: the run ends naming the pipe it did not read (exit %d): %r"
          % (form, result.returncode, result.stderr[-300:]))
    return out


def sqlite3_command(database, query):
    return subprocess.run(["sqlite3", "-readonly", database], input=(query + ";\n").encode(), capture_output=True,
                          check=True).stdout.decode()


def check_numbers(database, work):
    """by_column's numbers, asked the same questions through all three readers."""
    high = "%s\n%s\n" % (os.path.join(work, "photos", "c.jpg"), os.path.join(work, "photos", "d.jpg"))
    check(sqlite3_command(database, "SELECT path FROM by_column WHERE ISO > 3200 ORDER BY place") == high,
          "sqlite3: ISO > 3200 compares numbers")
    check(sqlite3_command(database, 'SELECT max(ISO), min(ISO), round(avg("Exposure Compensation"), 4) FROM by_column')
          == "12800|400|0.2333\n", "sqlite3: max, min and the mean of +1, -1 and +0.7")
    check(sqlite3_command(database, "SELECT ISO FROM by_column WHERE ISO IS NOT NULL ORDER BY ISO")
          == "400\n3200\n6400\n12800\n", "sqlite3: sorted by ISO as numbers")
    with sqlite3.connect("file:%s?mode=ro" % database, uri=True) as db:
        types = {name: kind for _, name, kind, *_ in db.execute("PRAGMA table_info(by_column)")}
        check((types["ISO"], types["Exposure Compensation"], types["Camera Model Name"]) == ("INTEGER", "REAL", "TEXT"),
              "by_column's declared types: %r" % [types.get(n) for n in ("ISO", "Exposure Compensation")])
        check(db.execute("SELECT max(ISO) FROM by_column").fetchone() == (12800,), "Python: max(ISO) is the integer 12800")
        check([r[0] for r in db.execute("SELECT name FROM files JOIN by_column USING (place) WHERE ISO > 3200 "
                                        "ORDER BY ISO DESC")] == ["c.jpg", "d.jpg"], "Python: ISO > 3200, highest first")
        numbers = db.execute("SELECT value, number, typeof(number) FROM fields WHERE name = 'Exposure Compensation' "
                             "ORDER BY file").fetchall()
        check(numbers == [("+1", 1, "integer"), ("-1", -1, "integer"), ("+0.7", 0.7, "real")],
              "fields: +1 is the integer 1, +0.7 the real 0.7: %r" % numbers)
        check(abs(db.execute("SELECT avg(number) FROM fields WHERE name = 'Exposure Compensation'").fetchone()[0]
                  - 0.7 / 3) < 1e-12, "Python: the mean exposure compensation counts the + values")
        frame = pandas.read_sql("SELECT * FROM by_column ORDER BY place", db)
        fields = pandas.read_sql("SELECT * FROM fields", db)
    check(frame["ISO"].dtype.kind in "if" and frame["Exposure Compensation"].dtype.kind == "f",
          "pandas reads the number columns as numbers: %s, %s" % (frame["ISO"].dtype, frame["Exposure Compensation"].dtype))
    check(list(frame[frame["ISO"] > 3200]["path"].map(os.path.basename)) == ["c.jpg", "d.jpg"], "pandas: ISO > 3200")
    check(frame["ISO"].max() == 12800 and abs(frame["Exposure Compensation"].mean() - 0.7 / 3) < 1e-12,
          "pandas: max and mean")
    check(list(frame.dropna(subset=["ISO"]).sort_values("ISO")["path"].map(os.path.basename))
          == ["a.jpg", "b.jpg", "d.jpg", "c.jpg"], "pandas: sorted by ISO")
    taken = pandas.to_datetime(fields[fields["name"] == "Date/Time Original"]["date"].iloc[:3])
    check(list(taken.dt.month) == [5, 5, 6], "pandas reads the ISO dates without a format: %r" % list(taken))


def check_files(database, work, listed):
    """Each file's row: folder, name, size in bytes and time as the file system has them,
    ExifTool's Error, and the column names apart from each other."""
    with sqlite3.connect("file:%s?mode=ro" % database, uri=True) as db:
        rows = db.execute("SELECT path, folder, name, read, size, modified, error FROM files ORDER BY place").fetchall()
        for (path, folder, name, read, size, modified, error), given in zip(rows, listed):
            absolute = os.path.join(work, given)
            check((path, folder, name) == (absolute, os.path.dirname(absolute), os.path.basename(absolute)),
                  "files: the path, folder and name of %s" % given)
            if given.endswith(".pipe"):
                check((read, size, modified, error) == (0, None, None, None), "files: the pipe is not read, no size")
                continue
            status = os.stat(absolute)
            time = datetime.datetime.fromtimestamp(int(status.st_mtime), datetime.timezone.utc)
            check((read, size, modified) == (1, status.st_size, time.strftime("%Y-%m-%dT%H:%M:%SZ")),
                  "files: %s has %r bytes and was modified at %r" % (given, size, modified))
            wanted = {"photos/empty.jpg": "File is empty", "photos/binary.jpg": "File format error"}.get(given)
            check(error == wanted, "files: the Error of %s is %r" % (given, error))
        dates = dict(db.execute("SELECT value, date FROM fields WHERE file = 4 AND name IN "
                                "('Date/Time Original', 'Metadata Date', 'Camera Model Name')"))
        check(dates == {"2024:05:30 09:15:00": "2024-05-30T09:15:00", "2024:05:30 09:15:00+02:00":
                        "2024-05-30T09:15:00+02:00", "Cam A": None}, "fields: ISO dates %r" % dates)
        check(db.execute("SELECT datetime(date, '+1 day') FROM fields WHERE value = '2024:05:30 09:15:00+02:00'")
              .fetchone() == ("2024-05-31 07:15:00",), "SQLite's date functions take the ISO dates, zone and all")
        columns = [r[1] for r in db.execute("PRAGMA table_info(by_column)")]
        check(len(columns) == len({c.lower() for c in columns}), "by_column's names differ whatever the case")
        for keyword, text, column in TEXTS:
            got = db.execute('SELECT b."%s" FROM by_column AS b JOIN files USING (place) WHERE files.name = '
                             "'texts.png'" % column).fetchone()
            check(got is not None and str(got[0]) == text.decode(), "by_column: PNG text %s is column %r: %r"
                  % (keyword.decode(), column, got))


def check_json_lines(work, listed):
    """JSON Lines carry the same facts, so that a merge of shares gives them back."""
    out = extract(work, "jsonl", listed)
    objects = [json.loads(l) for l in open(os.path.join(out, "extraction.jsonl"), encoding="utf-8")]
    empty = [o for o in objects if o["file"].endswith("empty.jpg")][0]
    check(empty.get("error") == "File is empty" and empty.get("size") == 0, "JSON Lines: the empty file's error")
    check(all(o.get("size") == os.stat(o["file"]).st_size for o in objects if o["read"]),
          "JSON Lines: each read file's size in bytes")


def check_readme_queries(database, work):
    readme = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
    block = readme.split("```sql\n", 1)[1].split("```", 1)[0]
    statements = [q.strip() for q in block.split(";") if q.strip()]
    answers = [sqlite3_command(database, q) for q in statements]
    photos = os.path.join(work, "photos")
    sizes = [os.stat(os.path.join(photos, n)).st_size for n in os.listdir(photos) if not n.endswith(".pipe")]
    expected = [
        "%s/c.jpg|12800\n%s/d.jpg|6400\n" % (photos, photos),
        "0.233\n",
        "%s/c.jpg\n" % photos,
        "Cam A|3\nCam B|1\n",
        "2024-05|3\n2024-06|1\n",
        "%s/notes|1|%d\n%s|%d|%d\n" % (work, os.stat(os.path.join(work, "notes", "texts.png")).st_size, photos,
                                         len(sizes) + 1, sum(sizes)),
        None,
    ]
    check(len(answers) == len(expected), "the README has %d queries" % len(expected))
    for k, (answer, wanted) in enumerate(zip(answers, expected)):
        if wanted is not None:
            check(answer == wanted, "README query %d: %r" % (k + 1, answer))
    unread = answers[-1].splitlines()
    check(len(unread) == 3 and unread[0] == photos + "/empty.jpg|File is empty"
          and unread[1] == photos + "/binary.jpg|File format error" and unread[2].startswith(photos + "/e.pipe|"),
          "README query: the files not read or not made out: %r" % unread)


def main():
    work = tempfile.mkdtemp(prefix="corvane-database-")
    try:
        listed = make_files(work)
        database = os.path.join(extract(work, "sqlite", listed), "extraction.sqlite")
        check_numbers(database, work)
        check_files(database, work, listed)
        check_json_lines(work, listed)
        check_readme_queries(database, work)
    finally:
        shutil.rmtree(work)
    print("%d failed" % len(failures))
    return 1 if failures else 0


sys.exit(main())
