#!/usr/bin/python3
"""Every output form, one file for all inputs and one per input, read back by readers that
are not ours (Python's csv, json and sqlite3, jq, Perl's JSON::PP, xlrd, openpyxl, the
sqlite3 command) and compared with
what went in: real files whose names and comments come from a table of hostile strings,
read by the real ExifTool, and a share whose values were written by hand, merged.

    readback.py CORVANE_EXTRACT LENS_JPG
"""
import base64
import csv
import hashlib
import io
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import openpyxl
import xlrd

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import readworkbook  # noqa: E402

EXTRACT, LENS = sys.argv[1], sys.argv[2]
FIELDS = ["File Name", "Comment", "Image Size"]
FILTER = ",".join(FIELDS)

# File names, as bytes: characters of every plane, pairs whose low half lies in
# DC80-DCFF (U+1F4F7 is D83D DCF7), bytes that are not UTF-8, U+FFFE, control characters
# and line breaks, quotes and commas, formula starts, and names near 255 bytes.
NAMES = [
    "\U0001F4F7.jpg".encode(),
    "\U0001F4C1 \U0001F4C4 \U0001F4BE.jpg".encode(),
    "ext-b \U00020080 plane-16 \U0010FFFD \U0001F600\U0001F680.jpg".encode(),
    b"lat\xe9.jpg",
    b"bad \xff\xfe \xed\xa0\x80 \xc0\xaf \xf0\x9f\x93.jpg",
    "nonchar \uFFFE \uFFFF.jpg".encode(),
    "ctl \x01 \x1b[31m red \x7f \u0085.jpg".encode(),
    b"line\nbreak.jpg",
    b"cr\rreturn\r\nFile: forged.jpg",
    b"tab\tname.jpg",
    b"quote \" comma , semicolon ; apostrophe '.jpg",
    b"=1+2.jpg",
    b"=HYPERLINK(\"x\").jpg",
    b"+1.jpg",
    b"-1+2.jpg",
    b"@SUM(1).jpg",
    b"n" * 246 + b".jpg",
    b"n" * 251 + b".jpg",
    "\u00e9".encode() * 125 + b".jpg",
    "\U0001F4F7".encode() * 62 + b"1.jpg",
    "\U0001F4F7".encode() * 62 + b"2.jpg",
]

# Comments, as bytes (ExifTool shows a control character as ".").
VALUES = [
    b'=HYPERLINK("x")\r\nFile: /etc/passwd',
    b"-0.3",
    b"+0.7",
    b"-rw-r--r--",
    "\U0001F4F7 \U00020080 \u4e2d".encode(),
    b"\xe9t\xe9 \xff",
    "\uFFFE".encode(),
    b'a "quoted", value; with, commas',
    b"@cmd",
    b"\ttab first",
    b"=" + b"y" * 32766,
    b"x" * 32767,
]


def shown(data):
    """A name or value as a cell or JSON shows it: a byte that is not UTF-8 as its
    Latin-1 letter."""
    text = data.decode("utf-8", "surrogateescape")
    return "".join(chr(ord(c) - 0xDC00) if 0xDC80 <= ord(c) <= 0xDCFF else c for c in text)


def csv_shown(text):
    number = re.fullmatch(r"[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?", text)
    if text[:1] in ("=", "@", "\t", "\r", "'") or (text[:1] in ("+", "-") and not number):
        return "'" + text
    return text


def xlsx_shown(text):
    """What a cell of an .xlsx holds: characters that XML cannot hold, and CR, show as "."."""
    def ok(c):
        o = ord(c)
        return not ((o < 0x20 and c not in "\t\n") or o in (0xFFFE, 0xFFFF))
    return "".join(c if ok(c) else "." for c in text)[:32767]


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(*args, expect=0):
    result = subprocess.run([EXTRACT, *args], capture_output=True)
    check(result.returncode == expect, "%s exits %d, not %d: %s" % (args[:4], result.returncode, expect,
                                                                     result.stderr[-500:]))
    return result


def report_lines(path):
    """The lines of ExifTool's own report on the file that the filter keeps."""
    out = subprocess.run(["exiftool", path], capture_output=True, check=True).stdout
    lines = out.split(b"\n")[1:]
    return [l for l in lines if l and l.split(b":", 1)[0].strip(b" ").decode() in FIELDS]


def field_value(line):
    return line.split(b": ", 1)[1]


def one_line(data):
    return data.replace(b"\r", b".").replace(b"\n", b".")


def read_text(data, inputs, expected):
    """The text output: one heading per file, each with the lines ExifTool printed."""
    lines = data.split(b"\r\n")
    check(lines[-1] == b"", "text ends with CR LF")
    headings = [l for l in lines if l.startswith(b"File: ")]
    check(headings == [b"File: " + one_line(p) for p in inputs], "text: one heading per file, in order")
    blocks = b"\r\n".join(lines[:-1]).split(b"\r\n-----------------------\r\n")
    check(len(blocks) == len(inputs), "text: %d parts for %d files" % (len(blocks), len(inputs)))
    for path, block in zip(inputs, blocks):
        check(block.split(b"\r\n")[1:] == expected[path], "text lines of %r" % path)


def json_objects(path, count):
    """JSON Lines, as Python, jq and Perl's JSON::PP read them: valid UTF-8 JSON."""
    data = open(path, "rb").read()
    try:
        data.decode("utf-8", "strict")
    except UnicodeDecodeError as e:
        check(False, "%s is not UTF-8: %s" % (path, e))
    objects = [json.loads(line) for line in data.split(b"\n") if line]
    check(len(objects) == count, "%s holds %d objects, not %d" % (path, len(objects), count))
    jq = subprocess.run(["jq", "-c", ".", path], capture_output=True)
    check(jq.returncode == 0 and jq.stdout.count(b"\n") == count, "jq reads %s: %s" % (path, jq.stderr))
    perl = subprocess.run(["perl", "-MJSON::PP", "-ne", 'JSON::PP->new->utf8->decode($_); $n++; END { print $n }',
                           path], capture_output=True)
    check(perl.returncode == 0 and perl.stdout == str(count).encode(), "JSON::PP reads %s: %s" % (path, perl.stderr))
    return objects


def json_bytes(o):
    path = base64.b64decode(o["file_base64"]) if "file_base64" in o else o["file"].encode()
    lines = []
    for field in o.get("fields", []):
        if len(field) == 4:
            lines.append(base64.b64decode(field[3]))
        elif len(field) == 3:
            lines.append(field[2].encode())
        else:
            lines.append((field[0].ljust(32) + ": " + field[1]).encode())
    return path, lines


def read_json(objects, inputs, expected):
    check([json_bytes(o)[0] for o in objects] == list(inputs), "JSON Lines name every file by its bytes, in order")
    for o in objects:
        path, lines = json_bytes(o)
        check(lines == expected.get(path), "JSON Lines give back the report lines of %r" % path)
        check(o["file"] == shown(path), "JSON Lines show the name of %r" % path)


def read_csv(path, inputs, values):
    text = open(path, "rb").read().decode("utf-8", "strict")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    check(rows[0] == ["File"] + FIELDS or rows[0] == ["File", "File Name", "Image Size", "Comment"],
          "CSV names the fields as the filter does: %r" % rows[0])
    check(len(rows) == len(inputs) + 1, "CSV has a row per file")
    comment = rows[0].index("Comment")
    for path, row in zip(inputs, rows[1:]):
        check(row[0] == csv_shown(shown(path)), "CSV File cell of %r" % path)
        check(row[comment] == csv_shown(shown(values[path])), "CSV Comment cell of %r: %r" % (path, row[comment][:40]))


def database_rows(path):
    """Every row of every table of a database, as Python's sqlite3 reads them."""
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        return {table: db.execute("SELECT * FROM %s ORDER BY 1, 2" % table).fetchall()
                for table in ("files", "fields", "filter", "by_column")}


def read_sqlite(path, inputs, expected, values):
    """The database: every file by its bytes in list order, every report line and value
    exact, through Python's sqlite3 and through the sqlite3 command."""
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        files = db.execute("SELECT place, path, path_bytes, read FROM files ORDER BY place").fetchall()
        check([f[2] if f[2] is not None else f[1].encode() for f in files] == list(inputs),
              "sqlite names every file by its bytes, in order")
        check([f[1] for f in files] == [shown(p) for p in inputs], "sqlite shows every name as text")
        for place, name in [(f[0], p) for f, p in zip(files, inputs)]:
            lines = db.execute("SELECT name, value, line, line_bytes FROM fields WHERE file = ? ORDER BY position",
                               (place,)).fetchall()
            check([b if b is not None else l.encode() if l is not None else (n.ljust(32) + ": " + v).encode()
                   for n, v, l, b in lines] == expected.get(name),
                  "sqlite gives back the report lines of %r" % name)
            (comment,) = db.execute("SELECT value FROM fields WHERE file = ? AND name = 'Comment'", (place,)).fetchone()
            check(comment == shown(values[name]), "sqlite holds the Comment of %r" % name)
        view = db.execute('SELECT path, "Comment" FROM by_column ORDER BY place').fetchall()
        check(view == [(shown(p), shown(values[p])) for p in inputs], "sqlite's view by column")
    command = subprocess.run(["sqlite3", "-readonly", path,
                              "SELECT hex(coalesce(path_bytes, CAST(path AS BLOB))) FROM files ORDER BY place"],
                             capture_output=True, check=True).stdout.split()
    check([bytes.fromhex(h.decode()) for h in command] == list(inputs), "the sqlite3 command reads every name's bytes")


def openpyxl_text(cell):
    if cell.value is None:
        return ""
    if cell.data_type == "n":
        return readworkbook.shown_number(cell.value, cell.number_format)
    return str(cell.value)


def sheet_cells(path, numbers=None):
    """The cells as a spreadsheet shows them, a number as its format shows it; `numbers`
    gets the (row, column) of each number cell."""
    numbers = set() if numbers is None else numbers
    if path.endswith(".xlsx"):
        sheet = openpyxl.load_workbook(path).worksheets[0]
        rows = []
        for row in sheet.iter_rows():
            rows.append([openpyxl_text(cell) for cell in row])
            numbers.update((cell.row - 1, cell.column - 1) for cell in row if cell.data_type == "n" and cell.value is not None)
        return rows
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    numbers.update((r, c) for r in range(sheet.nrows) for c in range(sheet.ncols)
                   if sheet.cell_type(r, c) == xlrd.XL_CELL_NUMBER)
    return readworkbook.read_xls(path, 0)["cells"]


def read_columns(path, inputs, values, cell=lambda t: t[:32767]):
    rows = sheet_cells(path)
    header = [name.strip(" ") for name in rows[0]]
    check(header[0] == "File", "%s: row 1 starts with File" % path)
    comment = header.index("Comment")
    check(len(rows) == len(inputs) + 1, "%s has a row per file" % path)
    for p, row in zip(inputs, rows[1:]):
        check(row[0] == cell(shown(p)), "%s: File cell of %r" % (path, p))
        check(row[comment] == cell(shown(values[p])), "%s: Comment cell of %r" % (path, p))


def read_rows(path, inputs, values):
    rows = sheet_cells(path)
    heads = [r[0] for r in rows if r and r[0].startswith("File: ")]
    check(heads == ["File: " + shown(p) for p in inputs], "%s: a File row per file" % path)
    comments = [r[1] for r in rows if len(r) > 1 and r[0].strip(" ") == "Comment"]
    check(comments == [shown(values[p])[:32767] for p in inputs], "%s: every Comment cell" % path)


def per_file_outputs(folder, count):
    names = os.listdir(os.fsencode(folder))
    check(len(names) == count, "%s: %d outputs for %d inputs" % (folder, len(names), count))
    check(all(len(n) <= 255 for n in names), "%s: every name within 255 bytes" % folder)
    return [os.path.join(os.fsencode(folder), n) for n in names]


def main():
    work = tempfile.mkdtemp(prefix="corvane-readback-")
    try:
        inputs = []
        values = {}
        for k, name in enumerate(NAMES):
            value = VALUES[k % len(VALUES)]
            staged = os.path.join(work, "staged.jpg")
            shutil.copyfile(LENS, staged)
            with open(os.path.join(work, "value"), "wb") as f:
                f.write(value)
            subprocess.run(["exiftool", "-q", "-overwrite_original", "-Comment<=" + os.path.join(work, "value"), staged],
                           check=True)
            path = os.path.join(os.fsencode(work), b"in", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.rename(staged, path)
            inputs.append(path)
        expected = {p: report_lines(p) for p in inputs}
        for p in inputs:
            values[p] = field_value([l for l in expected[p] if l.startswith(b"Comment ")][0])
        out = os.path.join(work, "out")

        def extract(form, *more, inputs=inputs):
            folder = os.path.join(out, form + "".join(more))
            run("--format", form, "--filter", FILTER, "--output", folder, *more, "--", *inputs)
            return folder

        # One output for all inputs.
        read_text(open(os.path.join(extract("text"), "extraction.txt"), "rb").read(), inputs, expected)
        read_json(json_objects(os.path.join(extract("jsonl"), "extraction.jsonl"), len(inputs)), inputs, expected)
        read_csv(os.path.join(extract("csv"), "extraction.csv"), inputs, values)
        run_database = os.path.join(extract("sqlite"), "extraction.sqlite")
        read_sqlite(run_database, inputs, expected, values)
        run("--format", "sqlite", "--per-file", "--output", os.path.join(out, "refused"), "--", *inputs, expect=2)
        check(not os.path.exists(os.path.join(out, "refused")), "sqlite per file: refused, nothing written")
        read_columns(os.path.join(extract("columns"), "extraction.xls"), inputs, values)
        # (one workbook by row for all files with a filter is laid out by column)
        read_columns(os.path.join(extract("rows"), "extraction.xls"), inputs, values)
        folder = os.path.join(out, "rows-unfiltered")
        run("--format", "rows", "--output", folder, "--", *inputs)
        read_rows(os.path.join(folder, "extraction.xls"), inputs, {p: values[p] for p in inputs})

        # One output per input: every name within 255 bytes, one output each, whole.
        for path in per_file_outputs(extract("text", "--per-file"), len(inputs)):
            lines = open(path, "rb").read().split(b"\r\n")
            check(lines[-1] == b"" and lines[:-1] in expected.values(), "per-file text %r" % path)
        seen = set()
        for path in per_file_outputs(extract("jsonl", "--per-file"), len(inputs)):
            (o,) = json_objects(path, 1)
            file, lines = json_bytes(o)
            check(lines == expected.get(file), "per-file JSON Lines %r" % path)
            seen.add(file)
        check(seen == set(inputs), "per-file JSON Lines: one output per input")
        for form in ("csv", "columns", "rows"):
            comments = []
            for path in per_file_outputs(extract(form, "--per-file"), len(inputs)):
                path = os.fsdecode(path)
                if form == "csv":
                    rows = list(csv.reader(io.StringIO(open(path, encoding="utf-8").read(), newline="")))
                    comments.append(rows[1][rows[0].index("Comment")])
                elif form == "columns":
                    rows = sheet_cells(path)
                    comments.append(rows[1][[n.strip() for n in rows[0]].index("Comment")])
                else:
                    comments += [r[1] for r in sheet_cells(path) if r[0].strip() == "Comment"]
            show = (lambda t: csv_shown(t)) if form == "csv" else (lambda t: t[:32767])
            check(sorted(comments) == sorted(show(shown(values[p])) for p in inputs), "per-file %s: every comment" % form)

        # A workbook too wide for the Excel 97-2003 format is saved as .xlsx.
        wide = os.path.join(work, "wide.xmp")
        with open(wide, "w") as f:
            f.write('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
                    '<rdf:Description xmlns:t="http://example.com/t/">')
            f.write("".join("<t:Field%03d>v</t:Field%03d>" % (k, k) for k in range(300)))
            f.write("</rdf:Description></rdf:RDF></x:xmpmeta>")
        folder = os.path.join(out, "xlsx")
        run("--format", "columns", "--output", folder, "--", *inputs, wide)
        check(os.path.exists(os.path.join(folder, "extraction.xlsx")), "a wide workbook is saved as .xlsx")
        rows = sheet_cells(os.path.join(folder, "extraction.xlsx"))
        header = [str(n).strip(" ") for n in rows[0]]
        comment = header.index("Comment")
        for p, row in zip(inputs, rows[1:]):
            check(row[0] == xlsx_shown(shown(p)), "xlsx File cell of %r: %r" % (p, row[0]))
            check(row[comment] == xlsx_shown(shown(values[p])), "xlsx Comment cell of %r" % p)

        # Workbooks an analyst can sort and sum: a value that is a plain decimal number is a
        # number cell that shows ExifTool's very text; anything else stays text.
        photo = os.path.join(work, "tagged.jpg")
        shutil.copyfile(LENS, photo)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-ISO=400", "-FNumber=5.6", "-Artist=00123",
                        "-Copyright=+0.7", "-ImageDescription=-0", "-ExposureCompensation=+1", "-Software=+-1", photo],
                       check=True)
        tagged = {l.split(b":", 1)[0].strip().decode(): field_value(l).decode()
                  for l in subprocess.run(["exiftool", photo], capture_output=True, check=True).stdout.split(b"\n")[1:] if l}
        as_numbers = ["ISO", "F Number", "Megapixels", "Light Value", "Copyright", "Exposure Compensation"]
        as_text = ["Artist", "Software", "Image Description", "Exposure Time", "Focal Length", "Image Size"]
        check(all(n in tagged for n in as_numbers + as_text), "the tagged photo has every field: %r" % sorted(tagged))
        for form in ("columns", "rows", "xlsx"):
            folder = os.path.join(out, "numbers-" + form)
            more = [wide] if form == "xlsx" else []
            run("--format", "rows" if form == "rows" else "columns", "--output", folder, "--", photo, *more)
            path = os.path.join(folder, "extraction.xlsx" if form == "xlsx" else "extraction.xls")
            numbers = set()
            rows = sheet_cells(path, numbers)
            if form == "rows":
                cells = {r[0].strip(" "): (r[1], (k, 1) in numbers) for k, r in enumerate(rows) if len(r) > 1}
            else:
                cells = {name.strip(" "): (rows[1][c], (1, c) in numbers) for c, name in enumerate(rows[0])}
            for name in as_numbers + as_text:
                check(cells.get(name) == (tagged.get(name), name in as_numbers),
                      "%s: %s is %r, shown %r" % (form, name, "a number" if name in as_numbers else "text", cells.get(name)))
            check(not any(r == 0 or c == 0 for r, c in numbers), "%s: names and files stay text" % form)

        # A share's values come from whoever wrote it: line breaks and controls that
        # ExifTool never prints reach every writer through a merge.
        shares = os.path.join(work, "shares")
        run("--shard", "1/1", "--filter", FILTER, "--output", shares, "--", *inputs)
        share = os.path.join(shares, "extraction.1-of-1.jsonl")
        run("--merge", "--format", "sqlite", "--output", os.path.join(out, "merge-sqlite"), share)
        check(database_rows(os.path.join(out, "merge-sqlite", "extraction.sqlite")) == database_rows(run_database),
              "sqlite: a merge of the shares gives the run's database, row for row")
        lines = open(share, "rb").read().split(b"\n")
        planted = '=HYPERLINK("x")\r\nFile: /etc/passwd\r\n\u0001\u001b[2J "q", \U0001F4F7'
        first = json.loads(lines[1])
        first["fields"] = [f if f[0] != "Comment" else ["Comment", planted] for f in first["fields"]]
        lines[1] = json.dumps(first, ensure_ascii=False).encode()
        # (as a share written by hand: its last line the digest of the lines before it)
        body = b"".join(l + b"\n" for l in lines[:-2])
        digest = b'{"sha256": "' + hashlib.sha256(body).hexdigest().encode() + b'"}\n'
        open(share, "wb").write(body + digest)
        merged = {p: v for p, v in values.items()}
        merged[inputs[0]] = planted.encode()
        for form in ("text", "jsonl", "csv", "columns"):
            run("--merge", "--format", form, "--output", os.path.join(out, "merge-" + form), share)
        text = open(os.path.join(out, "merge-text", "extraction.txt"), "rb").read()
        headings = [l for l in text.split(b"\r\n") if l.startswith(b"File: ")]
        check(headings == [b"File: " + one_line(p) for p in inputs], "merged text: one heading per file read")
        check(b"Comment                         : " + one_line(planted.encode()) + b"\r\n" in text,
              "merged text shows a line break in a value as '.'")
        objects = json_objects(os.path.join(out, "merge-jsonl", "extraction.jsonl"), len(inputs))
        check([f[1] for f in objects[0]["fields"] if f[0] == "Comment"] == [planted], "merged JSON Lines keep the value")
        read_csv(os.path.join(out, "merge-csv", "extraction.csv"), inputs, merged)
        read_columns(os.path.join(out, "merge-columns", "extraction.xls"), inputs, merged)

        # A filter typed with a byte that is not UTF-8: the share's own line is JSON too,
        # and the merge reads the filter back as typed.
        latin1 = os.path.join(work, "latin1-filter")
        subprocess.run([EXTRACT, "--shard", "1/1", "--filter", b"Caf\xe9,Comment", "--output", latin1, "--", inputs[0]],
                       capture_output=True, check=True)
        share = os.path.join(latin1, "extraction.1-of-1.jsonl")
        json_objects(share, 3)
        merge = subprocess.run([EXTRACT, "--merge", "--output", latin1, share], capture_output=True)
        check(merge.returncode == 0 and "Caf\u00e9: 0 of 1 files".encode() in merge.stdout,
              "a share read with a Latin-1 filter merges: %r" % merge.stdout[-200:])
    finally:
        shutil.rmtree(work)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


sys.exit(main())
