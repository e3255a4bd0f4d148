#!/usr/bin/env python3
"""Times corvane-extract against ExifTool on generated corpora.

    bench/bench_extract.py [--build DIR] [--rounds N] [--small N] [--large N] [--flat N]

Side by side in one run, on each corpus: corvane-extract (text, one output file),
ExifTool reading the same files in one process (exiftool DIR > out), and one ExifTool
process per file. Rounds are rotated; medians are reported with the ratios and
corvane-extract's peak memory. --flat N runs corvane-extract over N files and over
N/10, to show that its memory does not grow with the list.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAKERS = [("Canon", "Canon EOS 5D Mark IV"), ("NIKON CORPORATION", "NIKON D750"), ("SONY", "ILCE-7M3"),
          ("FUJIFILM", "X-T3"), ("OLYMPUS CORPORATION", "E-M1MarkII"), ("Panasonic", "DC-G9"),
          ("Corvane Optics", "CV-1")]


def run_timed(args, stdout=subprocess.DEVNULL, env=None):
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=stdout, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s" % " ".join(args))
    return elapsed, usage.ru_maxrss // 1024


def tag_groups(folder, names):
    """Gives each maker group its own tags, in one ExifTool call per group."""
    for m, (make, model) in enumerate(MAKERS):
        group = [os.path.join(folder, n) for i, n in enumerate(names) if i % len(MAKERS) == m]
        if not group:
            continue
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=" + make, "-Model=" + model,
                        "-ISO=%d" % (100 << m), "-FNumber=%.1f" % (1.4 + m), "-ExposureTime=1/%d" % (60 * (m + 1)),
                        "-LensModel=Lens %d" % m, "-Artist=Bench %d" % m, "-DateTimeOriginal=2024:0%d:1%d 12:00:00" % (m + 1, m),
                        "-GPSLatitude=%f" % (45 + m), "-GPSLongitude=%f" % (7 + m)] + group, check=True)


def small_corpus(folder, count):
    os.makedirs(folder)
    names = ["IMG_%05d.jpg" % i for i in range(count)]
    for n in names:
        shutil.copyfile(os.path.join(SOURCE, "tests/data/nolens.jpg"), os.path.join(folder, n))
    tag_groups(folder, names)


def large_corpus(folder, count):
    """Larger photos: 2400x1600 pixels with XMP, IPTC and a comment (about 1 MB each)."""
    os.makedirs(folder)
    base = os.path.join(folder, "base.jpg")
    subprocess.run(["/usr/bin/convert", "-size", "2400x1600", "plasma:fractal", "-seed", "3", "-quality", "92", base],
                   check=True)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP:Title=Bench", "-XMP:Subject=a,b,c",
                    "-IPTC:Keywords=bench", "-Comment=" + "metadata " * 200, base], check=True)
    names = ["DSC_%04d.jpg" % i for i in range(count)]
    for n in names:
        shutil.copyfile(base, os.path.join(folder, n))
    os.remove(base)
    tag_groups(folder, names)


def bench(name, corpus, build, rounds, work):
    files = len(os.listdir(corpus))
    extract = os.path.join(build, "bin", "corvane-extract")
    out = os.path.join(work, "out")
    contenders = {
        "corvane-extract": lambda: run_timed([extract, "--output", out, corpus]),
        "exiftool, one process": lambda: run_timed(["sh", "-c", 'exiftool "$0" > "$1"', corpus, os.path.join(work, "x.txt")]),
    }
    times = {k: [] for k in contenders}
    memory = []
    order = list(contenders)
    for r in range(rounds):
        for k in order[r % len(order):] + order[:r % len(order)]:
            elapsed, peak = contenders[k]()
            times[k].append(elapsed)
            if k == "corvane-extract":
                memory.append(peak)
    # One process per file is slow: one round.
    start = time.perf_counter()
    for n in sorted(os.listdir(corpus)):
        subprocess.run(["exiftool", os.path.join(corpus, n)], stdout=subprocess.DEVNULL, check=True)
    per_file = time.perf_counter() - start

    print("\n%s: %d files, medians of %d rounds" % (name, files, rounds))
    medians = {k: statistics.median(v) for k, v in times.items()}
    medians["exiftool, one process per file (1 round)"] = per_file
    for k, v in medians.items():
        print("  %-42s %7.2f s  %6.2f ms a file" % (k, v, v * 1000 / files))
    print("  corvane-extract / exiftool one process:    %.2f" % (medians["corvane-extract"] / medians["exiftool, one process"]))
    print("  corvane-extract / one process per file:    %.3f" % (medians["corvane-extract"] / per_file))
    print("  corvane-extract peak memory:               %d MB" % max(memory))


def linked_corpus(folder, count, source="tests/data/nolens.jpg", every=10000, tagged=False):
    """`count` names for a few files: hard links, a new copy of `source` every `every`
    names; `tagged`: each copy tagged as one maker's (before the links are made)."""
    os.makedirs(folder)
    names = ["IMG_%06d.jpg" % i for i in range(count)]
    copies = names[::every]
    for n in copies:
        shutil.copyfile(os.path.join(SOURCE, source), os.path.join(folder, n))
    if tagged:
        tag_groups(folder, copies)
    for i, n in enumerate(names):
        if i % every:
            os.link(os.path.join(folder, names[i - i % every]), os.path.join(folder, n))


def flat(build, count, work):
    extract = os.path.join(build, "bin", "corvane-extract")
    print("\nmemory against list length (text, one output file):")
    for n in (count // 10, count):
        corpus = os.path.join(work, "flat%d" % n)
        linked_corpus(corpus, n)
        elapsed, peak = run_timed([extract, "--output", os.path.join(work, "flatout%d" % n), corpus])
        print("  %7d files: %7.1f s, %.2f ms a file, peak memory %d MB" % (n, elapsed, elapsed * 1000 / n, peak))
        sys.stdout.flush()
        shutil.rmtree(corpus)
        shutil.rmtree(os.path.join(work, "flatout%d" % n))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--small", type=int, default=1000)
    parser.add_argument("--large", type=int, default=200)
    parser.add_argument("--flat", type=int, default=0)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        if args.small:
            small_corpus(os.path.join(work, "small"), args.small)
            bench("small JPEGs, %d makers" % len(MAKERS), os.path.join(work, "small"), args.build, args.rounds, work)
        if args.large:
            large_corpus(os.path.join(work, "large"), args.large)
            bench("larger JPEGs", os.path.join(work, "large"), args.build, args.rounds, work)
        if args.flat:
            flat(args.build, args.flat, work)


if __name__ == "__main__":
    main()
