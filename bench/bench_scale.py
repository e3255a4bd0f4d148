#!/usr/bin/env python3
"""The speed goals at scale, each measured side by side in one run.

    bench/bench_scale.py [--build DIR] [--rounds N] [--only NAME ...]

  samples   3 sample files, text: corvane-extract against `exiftool FILES > out`, and
            a first run, before ExifTool's outline is in the cache folder
  small     1,000 small JPEGs, text, one output: against `exiftool DIR > out`
  columns   5,000 tagged JPEGs, one workbook by column: against `exiftool -csv DIR > out.csv`
  rows      one workbook by row, 1,000 then 8,000 files: time per file at each size
  limit     one workbook by row at the .xlsx limit (16 XMP files of 65,536 fields each,
            1,048,576 rows and more): time and peak memory
  flat      text, JSON Lines, CSV and one workbook by column (--forms) over 5,000,
            20,000 and 100,000 tagged photos (--sizes): time and peak memory at each size
  parallel  the machine's parallel limit: N ExifTool processes side by side, each given
            1/N of the files as an argument file (-@), no sessions, no writer; against
            it, corvane-extract on 1,000 small JPEGs (text), 960 camera-sized JPEGs
            (2400x1600, XMP, IPTC and maker tags; text) and 2,000 small JPEGs by
            column, on a quiet machine and beside one CPU-bound process (the same for
            both); with the CPU time each side used
  filtered  a filtered run (--filter "Megapixels,Image Size,Lens Model", CSV) over 960
            camera-sized and 1,000 small JPEGs against `exiftool -csv -TAG...` for the
            same fields: the CPU time of one such process, and the wall time of one per
            core on parts of the files
  store     the store of reports over --sizes small JPEGs (text, one output): a first
            run with an empty store against one without (--reports none), a re-run
            over the unchanged collection and one after 1 % of the files changed,
            against the first run; peak memory of the re-run at each size, and the
            store's size per file
  database  --format sqlite against --format csv over the same --sizes tagged photos
            (no store): time, peak memory and the size of each output
  shares    4 shares under GNU Parallel and their merge against one run (--sizes, the
            largest): the merge's time in each format, and its check of the shares

Rounds are rotated between the contenders; medians are reported. The folder walk has
its own benchmark (build/bench/bench_walk).
"""
import argparse
import os
import resource
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "bench"))
from bench_extract import large_corpus, linked_corpus, run_timed, small_corpus  # noqa: E402


def rotated(contenders, rounds, second="peak"):
    """Runs the contenders in turn, `rounds` times, each round starting with the next one.
    Gives the median time of each, and of each its largest peak memory (or, with
    second="cpu", its median CPU time)."""
    times = {k: [] for k in contenders}
    seconds = {k: [] for k in contenders}
    order = list(contenders)
    for r in range(rounds):
        for k in order[r % len(order):] + order[:r % len(order)]:
            elapsed, other = contenders[k]()
            times[k].append(elapsed)
            seconds[k].append(other)
    summary = statistics.median if second == "cpu" else max
    return {k: statistics.median(v) for k, v in times.items()}, {k: summary(v) for k, v in seconds.items()}


def report(title, medians, ours, theirs, goal):
    print("\n%s (medians)" % title)
    for k, v in medians.items():
        print("  %-36s %7.2f s" % (k, v))
    ratio = medians[ours] / medians[theirs]
    print("  ratio %.2f (goal: at most %.2f)" % (ratio, goal))
    sys.stdout.flush()


def samples(build, rounds, work):
    folder = os.path.join(SOURCE, "assets", "Samples")
    files = [os.path.join(folder, n) for n in sorted(os.listdir(folder))]
    extract = os.path.join(build, "bin", "corvane-extract")

    def first_run():
        # A cache folder of its own: the run finds no outline of ExifTool's Composite tags.
        cache = tempfile.mkdtemp(dir=work)
        try:
            return run_timed([extract, "--output", os.path.join(work, "f")] + files,
                             env=dict(os.environ, XDG_CACHE_HOME=cache))
        finally:
            shutil.rmtree(cache)

    def run():
        return run_timed([extract, "--output", os.path.join(work, "s")] + files)

    run()  # (leaves the outline in the user's cache folder, as any earlier run would)
    medians, _ = rotated({
        "corvane-extract": run,
        "corvane-extract, first run": first_run,
        "exiftool FILES > out": lambda: run_timed(["sh", "-c", 'out="$1"; shift 2; exiftool "$@" > "$out"',
                                                   "sh", os.path.join(work, "s.txt"), "--"] + files),
    }, rounds)
    report("3 sample files, text", medians, "corvane-extract", "exiftool FILES > out", 1.5)


def small(build, rounds, work):
    corpus = os.path.join(work, "small")
    small_corpus(corpus, 1000)
    extract = os.path.join(build, "bin", "corvane-extract")
    medians, _ = rotated({
        "corvane-extract": lambda: run_timed([extract, "--output", os.path.join(work, "t"), corpus]),
        "exiftool DIR > out": lambda: run_timed(["sh", "-c", 'exiftool "$0" > "$1"', corpus, os.path.join(work, "t.txt")]),
    }, rounds)
    report("1,000 small JPEGs, text, one output", medians, "corvane-extract", "exiftool DIR > out", 0.7)
    shutil.rmtree(corpus)


def columns(build, rounds, work):
    corpus = os.path.join(work, "tagged")
    small_corpus(corpus, 5000)
    extract = os.path.join(build, "bin", "corvane-extract")
    medians, _ = rotated({
        "corvane-extract --format columns": lambda: run_timed(
            [extract, "--format", "columns", "--output", os.path.join(work, "c"), corpus]),
        "exiftool -csv DIR > out.csv": lambda: run_timed(
            ["sh", "-c", 'exiftool -csv "$0" > "$1"', corpus, os.path.join(work, "c.csv")]),
    }, max(1, rounds // 2))
    report("5,000 tagged JPEGs, one workbook by column", medians, "corvane-extract --format columns",
           "exiftool -csv DIR > out.csv", 0.8)
    shutil.rmtree(corpus)


def rows(build, rounds, work):
    extract = os.path.join(build, "bin", "corvane-extract")
    per_file = {}
    for n in (1000, 8000):
        corpus = os.path.join(work, "rows%d" % n)
        small_corpus(corpus, n)
        medians, _ = rotated({"rows": lambda: run_timed(
            [extract, "--format", "rows", "--output", os.path.join(work, "r%d" % n), corpus])}, max(1, rounds // 2))
        per_file[n] = medians["rows"] / n
        print("\none workbook by row, %d files: %.2f s, %.2f ms a file" % (n, medians["rows"], per_file[n] * 1000))
        shutil.rmtree(corpus)
    print("  time per file at 8,000 / at 1,000: %.2f (goal: at most 1.3)" % (per_file[8000] / per_file[1000]))
    sys.stdout.flush()


def xmp_file(path, fields):
    with open(path, "w") as out:
        out.write('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
                  '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
                  '<rdf:Description rdf:about="" xmlns:b="http://corvane.example/bench/">\n')
        for i in range(fields):
            out.write("<b:Field%05d>value %d of the bench</b:Field%05d>\n" % (i, i, i))
        out.write('</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>\n')


def run_own_peak(args):
    """Runs a program and returns its time and its own peak memory in MB (VmHWM, polled),
    without the ExifTool processes it starts."""
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    while proc.poll() is None:
        try:
            with open("/proc/%d/status" % proc.pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]) // 1024)
        except OSError:
            pass
        time.sleep(0.1)
    if proc.returncode != 0:
        sys.exit("failed: %s" % " ".join(args))
    return time.perf_counter() - start, peak


def limit(build, rounds, work):
    corpus = os.path.join(work, "xmp")
    os.makedirs(corpus)
    for i in range(16):
        xmp_file(os.path.join(corpus, "big%02d.xmp" % i), 65536)
    extract = os.path.join(build, "bin", "corvane-extract")
    elapsed, peak = run_own_peak([extract, "--format", "rows", "--jobs", "2", "--output", os.path.join(work, "x"), corpus])
    print("\none workbook by row at the .xlsx limit (16 files of 65,536 fields, 1,048,592 rows): %.1f s,"
          " corvane-extract's peak memory %d MB (goal: under 300 MB; each ExifTool reading such a file"
          " takes about 1.2 GB of its own)" % (elapsed, peak))
    sys.stdout.flush()
    shutil.rmtree(corpus)


def tagged_links(folder, count):
    """`count` names for a few tagged photos, a new one every 1,000 names."""
    linked_corpus(folder, count, source="tests/data/lens.jpg", every=1000, tagged=True)


FORMS = ("text", "jsonl", "csv", "columns")


def flat(build, rounds, work, sizes, forms=FORMS):
    extract = os.path.join(build, "bin", "corvane-extract")
    print("\nmemory against list length (one output file; corvane-extract's own peak, ExifTool's apart):")
    for n in sizes:
        corpus = os.path.join(work, "flat%d" % n)
        tagged_links(corpus, n)
        for form in forms:
            out = os.path.join(work, "flatout")
            elapsed, peak = run_own_peak([extract, "--format", form, "--output", out, corpus])
            print("  %7d files, %-7s %7.1f s, %.2f ms a file, peak memory %d MB" % (n, form, elapsed, elapsed * 1000 / n, peak))
            sys.stdout.flush()
            shutil.rmtree(out)
        shutil.rmtree(corpus)


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def parallel_limit(args_lists, outputs, env=None):
    """N ExifTool processes side by side, each on its own argument file, each output to a
    file of its own; the time until the last ends, and the CPU time they took."""
    cpu = children_cpu()
    start = time.perf_counter()
    procs = []
    for argfile, out in zip(args_lists, outputs):
        with open(out, "wb") as sink:
            procs.append(subprocess.Popen(["exiftool", "-@", argfile], stdout=sink, stderr=subprocess.DEVNULL, env=env))
    for proc in procs:
        proc.wait()
    return time.perf_counter() - start, children_cpu() - cpu


def timed_with_cpu(args):
    cpu = children_cpu()
    elapsed, _ = run_timed(args)
    return elapsed, children_cpu() - cpu


def parallel(build, rounds, work):
    extract = os.path.join(build, "bin", "corvane-extract")
    jobs = os.cpu_count() or 1
    cases = ((1000, "small JPEGs", small_corpus, "text", []),
             (960, "camera-sized JPEGs", large_corpus, "text", []),
             (2000, "small JPEGs", small_corpus, "columns", ["-csv"]))
    for count, kind, make, form, flags in cases:
        corpus = os.path.join(work, "par%d" % count)
        make(corpus, count)
        files = sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
        argfiles, outputs = [], []
        for k in range(jobs):
            part = files[len(files) * k // jobs:len(files) * (k + 1) // jobs]
            argfile = os.path.join(work, "args%d" % k)
            with open(argfile, "w") as out:
                out.write("".join(f + "\n" for f in flags + part))
            argfiles.append(argfile)
            outputs.append(os.path.join(work, "part%d" % k))
        ours = "corvane-extract --format %s" % form
        theirs = "%d x exiftool %s-@ (1/%d each)" % (jobs, " ".join(flags) + " " if flags else "", jobs)
        contenders = {
            ours: lambda: timed_with_cpu([extract, "--format", form, "--output", os.path.join(work, "p"), corpus]),
            theirs: lambda: parallel_limit(argfiles, outputs),
        }
        for loaded in (False, True):
            load = subprocess.Popen([sys.executable, "-c", "while True: pass"]) if loaded else None
            try:
                medians, cpu = rotated(contenders, rounds, second="cpu")
            finally:
                if load:
                    load.kill()
                    load.wait()
            title = "%d %s, %s, %s" % (count, kind, form, "beside one CPU-bound process" if loaded else "quiet")
            report(title, medians, ours, theirs, 1.15 if loaded else 1.05)
            print("  CPU time (medians): %.2f s against %.2f s" % (cpu[ours], cpu[theirs]))
        shutil.rmtree(corpus)


def filtered(build, rounds, work):
    """A filtered run against the command a user could type for the same fields."""
    extract = os.path.join(build, "bin", "corvane-extract")
    jobs = os.cpu_count() or 1
    fields = "Megapixels,Image Size,Lens Model"
    tags = ["-csv", "-Megapixels", "-ImageSize", "-LensModel"]
    for count, kind, make in ((960, "camera-sized JPEGs", large_corpus), (1000, "small JPEGs", small_corpus)):
        corpus = os.path.join(work, "filtered%d" % count)
        make(corpus, count)
        files = sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
        argfiles, outputs = [], []
        for k in range(jobs):
            argfile = os.path.join(work, "args%d" % k)
            with open(argfile, "w") as out:
                out.write("".join(f + "\n" for f in tags + files[len(files) * k // jobs:len(files) * (k + 1) // jobs]))
            argfiles.append(argfile)
            outputs.append(os.path.join(work, "part%d" % k))
        ours = "corvane-extract --filter (csv)"
        one = "exiftool -csv -TAG... (one process)"
        halves = "%d x exiftool -csv -TAG... (1/%d each)" % (jobs, jobs)
        medians, cpu = rotated({
            ours: lambda: timed_with_cpu([extract, "--format", "csv", "--reports", "none", "--filter", fields,
                                          "--output", os.path.join(work, "f"), corpus]),
            one: lambda: timed_with_cpu(["sh", "-c", 'exec exiftool "$@" > /dev/null', "exiftool", *tags, corpus]),
            halves: lambda: parallel_limit(argfiles, outputs),
        }, rounds, second="cpu")
        print("\n%d %s, filter %r (medians of %d)" % (count, kind, fields, rounds))
        for k in medians:
            print("  %-44s %7.2f s wall, %7.2f s CPU" % (k, medians[k], cpu[k]))
        print("  CPU: %.2f of one exiftool's (goal: at most 1.00); wall: %.2f of %d exiftools on parts (goal: at most "
              "1.05)" % (cpu[ours] / cpu[one], medians[ours] / medians[halves], jobs))
        sys.stdout.flush()
        shutil.rmtree(corpus)


def shares(build, rounds, work, sizes, forms=FORMS):
    n = max(sizes)
    extract = os.path.join(build, "bin", "corvane-extract")
    corpus = os.path.join(work, "shares%d" % n)
    tagged_links(corpus, n)
    print("\n4 shares of %d tagged photos under GNU Parallel, merged, against one run:" % n)
    elapsed, _ = run_timed([extract, "--format", "jsonl", "--output", os.path.join(work, "one"), corpus])
    print("  one run, JSON Lines:            %7.1f s" % elapsed)
    folder = os.path.join(work, "parts")
    elapsed, _ = run_timed(["parallel", "--jobs", "4", extract, "--shard", "{}/4", "--jobs", "1", "--output", folder, corpus,
                            ":::", "1", "2", "3", "4"])
    print("  4 shares side by side (2 cores): %7.1f s" % elapsed)
    parts = [os.path.join(folder, "extraction.%d-of-4.jsonl" % k) for k in range(1, 5)]
    size = sum(os.path.getsize(p) for p in parts)
    print("  shares: %d MB, %.0f bytes a file" % (size >> 20, size / n))
    # The check alone: the last share cut at its last line is found only after every
    # share before it, and all of it, was read and checked.
    with open(parts[-1], "rb") as whole:
        lines = whole.readlines()
    cut = os.path.join(work, "cut.jsonl")
    with open(cut, "wb") as out:
        out.writelines(lines[:-1])
    start = time.perf_counter()
    subprocess.run([extract, "--merge", "--output", os.path.join(work, "m"), *parts[:-1], cut],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print("  the merge's check of the shares: %7.1f s" % (time.perf_counter() - start))
    for form in ("jsonl", "text", "csv", "columns"):
        elapsed, peak = run_own_peak([extract, "--merge", "--format", form, "--output", os.path.join(work, "m" + form), *parts])
        print("  merge to %-7s                %7.1f s, %.3f ms a file, peak memory %d MB" % (form, elapsed, elapsed * 1000 / n, peak))
        sys.stdout.flush()
        shutil.rmtree(os.path.join(work, "m" + form))
    shutil.rmtree(corpus)


def list_shares(build, rounds, work, sizes, forms=FORMS):
    """A share's and the merge's memory against the length of a list file: each share
    reads the same number of files (list entries repeat 1,000 tagged photos), and the
    merge reads shares made from one real share, each line that of its entry's photo."""
    import hashlib
    import json
    extract = os.path.join(build, "bin", "corvane-extract")
    corpus = os.path.join(work, "photos")
    tagged_links(corpus, 1000)
    photos = sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
    one = os.path.join(work, "one")
    run_timed([extract, "--shard", "1/1", "--filter", "Image Size,Megapixels,Lens Model", "--output", one, *photos])
    with open(os.path.join(one, "extraction.1-of-1.jsonl"), "rb") as share:
        lines = share.read().split(b"\n")
    header = json.loads(lines[0])
    line_of = {}
    for line in lines[1:-2]:
        line_of[json.loads(line)["file"].encode()] = line
    print("\nshares of a list file (entries repeat 1,000 tagged photos; filter of 3 fields):")
    for n in sizes:
        listing = os.path.join(work, "list%d" % n)
        paths = [photos[i % len(photos)].encode() for i in range(n)]
        with open(listing, "wb") as out:
            out.write(b"".join(p + b"\0" for p in paths))
        shares_count = max(1, n // 1000)
        elapsed, peak = run_own_peak([extract, "--shard", "1/%d" % shares_count, "--files-from", listing, "-0",
                                      "--output", os.path.join(work, "s%d" % n)])
        print("  %8d entries, --shard 1/%d (1,000 files read): %6.1f s, peak memory %d MB" % (n, shares_count, elapsed, peak))
        sys.stdout.flush()
        # The shares of the whole list, written as the shares would be, then merged.
        folder = os.path.join(work, "m%d" % n)
        os.makedirs(folder)
        whole = hashlib.sha256(b"".join(p + b"\0" for p in paths)).hexdigest()
        for k in range(1, shares_count + 1):
            first, last = n * (k - 1) // shares_count, n * k // shares_count
            own = paths[first:last]
            head = dict(header, share=k, shares=shares_count, first=first + 1, count=len(own), files=n, list=whole,
                        paths=hashlib.sha256(b"".join(p + b"\0" for p in own)).hexdigest())
            body = json.dumps(head).encode() + b"\n" + b"".join(line_of[p] + b"\n" for p in own)
            with open(os.path.join(folder, "extraction.%d-of-%d.jsonl" % (k, shares_count)), "wb") as out:
                out.write(body + b'{"sha256": "' + hashlib.sha256(body).hexdigest().encode() + b'"}\n')
        parts = sorted(os.path.join(folder, f) for f in os.listdir(folder))
        # A reader that is not ours over the same shares: every line parsed once.
        start = time.perf_counter()
        subprocess.run(["jq", "-c", ".", *parts], stdout=subprocess.DEVNULL, check=True)
        print("  %8d entries, jq -c . over the %d shares:  %6.1f s" % (n, shares_count, time.perf_counter() - start))
        for form in ("text", "csv", "sqlite"):
            target = os.path.join(work, "merged")
            elapsed, peak = run_own_peak([extract, "--merge", "--format", form, "--output", target, *parts])
            size = sum(os.path.getsize(os.path.join(target, f)) for f in os.listdir(target))
            print("  %8d entries, merge of %d shares to %-6s: %6.1f s, peak memory %d MB, %d MB written"
                  % (n, shares_count, form, elapsed, peak, size >> 20))
            sys.stdout.flush()
            shutil.rmtree(target)
        shutil.rmtree(folder)
        os.remove(listing)
    shutil.rmtree(corpus)


def store(build, rounds, work, sizes, forms=FORMS):
    extract = os.path.join(build, "bin", "corvane-extract")
    for size in sizes:
        corpus = os.path.join(work, "store%d" % size)
        small_corpus(corpus, size)
        names = sorted(os.listdir(corpus))
        kept = os.path.join(work, "kept.sqlite")
        out = os.path.join(work, "t")

        def fresh_store():
            for suffix in ("", "-wal", "-shm"):
                if os.path.exists(kept + suffix):
                    os.remove(kept + suffix)
            return run_timed([extract, "--output", out, "--reports", kept, corpus])

        def settle():
            # A file changed within two seconds of its reading is read again by design.
            while time.time() < max(os.stat(os.path.join(corpus, n)).st_ctime for n in names[::max(1, size // 500)]) + 2.1:
                time.sleep(0.1)

        first, _ = rotated({
            "no store": lambda: run_timed([extract, "--output", out, "--reports", "none", corpus]),
            "empty store": fresh_store,
        }, rounds)
        report("%s small JPEGs, text: a first run with an empty store" % format(size, ","), first, "empty store",
               "no store", 1.05)
        fresh_store()
        settle()
        store_bytes = sum(os.path.getsize(kept + x) for x in ("", "-wal") if os.path.exists(kept + x))
        print("store: %.0f bytes per file (%d files, %.1f MB)" % (store_bytes / size, size, store_bytes / 1e6))

        def changed():
            for n in names[:: 100]:  # 1 %
                os.utime(os.path.join(corpus, n))
            settle()
            return run_timed([extract, "--output", out, "--reports", kept, corpus])

        again = [run_timed([extract, "--output", out, "--reports", kept, corpus]) for _ in range(rounds)]
        grown = [changed() for _ in range(rounds)]
        unchanged = statistics.median(t for t, _ in again)
        some = statistics.median(t for t, _ in grown)
        print("re-run, unchanged: %.2f s, %.3f of the first run's %.2f s (goal: at most 0.05); peak %d MB"
              % (unchanged, unchanged / first["no store"], first["no store"], max(m for _, m in again)))
        print("re-run, 1 %% changed: %.2f s, %.3f of the first run (goal: at most 0.10); peak %d MB"
              % (some, some / first["no store"], max(m for _, m in grown)))
        shutil.rmtree(corpus)
        os.remove(kept)


def database(build, rounds, work, sizes, forms=FORMS):
    extract = os.path.join(build, "bin", "corvane-extract")
    for n in sizes:
        corpus = os.path.join(work, "db%d" % n)
        tagged_links(corpus, n)
        sizes_written = {}

        def form_run(form):
            target = os.path.join(work, "out-" + form)
            result = run_own_peak([extract, "--format", form, "--reports", "none", "--output", target, corpus])
            sizes_written[form] = sum(os.path.getsize(os.path.join(target, f)) for f in os.listdir(target))
            shutil.rmtree(target)
            return result

        medians, peaks = rotated({"sqlite": lambda: form_run("sqlite"), "csv": lambda: form_run("csv")}, rounds)
        report("%s tagged photos: --format sqlite against --format csv" % format(n, ","), medians, "sqlite", "csv", 1.1)
        for form in ("sqlite", "csv"):
            print("  %s: peak memory %d MB, %.1f MB written (%.0f bytes a file)"
                  % (form, peaks[form], sizes_written[form] / 1e6, sizes_written[form] / n))
        # An analyst's first read: the whole by_column table against the whole fields
        # table, each through Python's sqlite3, in a database of 2,000 of the files.
        few = os.path.join(work, "db-few")
        os.makedirs(few)
        for name in sorted(os.listdir(corpus))[:2000]:
            os.symlink(os.path.join(corpus, name), os.path.join(few, name))
        target = os.path.join(work, "out-few")
        subprocess.run([extract, "--format", "sqlite", "--reports", "none", "--output", target, few], check=True,
                       stdout=subprocess.DEVNULL)
        database = os.path.join(target, "extraction.sqlite")

        def read_whole(table):
            start = time.perf_counter()
            with sqlite3.connect(database) as db:
                db.execute("SELECT * FROM %s" % table).fetchall()
            return time.perf_counter() - start, 0

        reads, _ = rotated({"by_column": lambda: read_whole("by_column"), "fields": lambda: read_whole("fields")},
                           rounds)
        report("%d files: reading by_column whole against reading fields whole" % len(os.listdir(few)), reads,
               "by_column", "fields", 3.0)
        shutil.rmtree(target)
        shutil.rmtree(few)
        shutil.rmtree(corpus)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", nargs="*", default=["samples", "small", "columns", "rows", "limit"])
    parser.add_argument("--sizes", type=int, nargs="*", default=[5000, 20000, 100000])
    parser.add_argument("--forms", nargs="*", default=list(FORMS), help="flat: the output forms to measure")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        for name in args.only:
            if name in ("flat", "shares", "list_shares", "store", "database"):
                globals()[name](args.build, args.rounds, work, args.sizes, args.forms)
            else:
                globals()[name](args.build, args.rounds, work)


if __name__ == "__main__":
    main()
