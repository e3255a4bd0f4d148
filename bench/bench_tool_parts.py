#!/usr/bin/python3
"""What each part of Corvane's ExifTool configuration saves.

    bench/bench_tool_parts.py [--rounds N]

The configuration (engine/exiftool/tool-configuration.pl) has three parts that make a
session faster without changing a report: conversions compiled once (conversions),
the stand-ins for the modules that add Composite tags (outline), and the Composite
tags left out of a file's building (leftOut). Each is turned off in turn, and so is all
of it (CORVANE_EXIFTOOL_PLAIN), and one ExifTool process reads each corpus the way a
session does: 3 sample files, 1,000 small JPEGs and 960 camera-sized ones (2400x1600,
about 1 MB; ImageMagick makes them). Printed: the CPU time of each (medians of rotated
rounds), and the instructions of a file and of a session's start, counted by valgrind's
callgrind (which the host's load does not move) on 20 files of each size.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import re

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "bench"))
from bench_extract import large_corpus, small_corpus  # noqa: E402

VARIANTS = [("every part", ""), ("without compiled conversions", "conversions"),
            ("without the outline's stand-ins", "outline"), ("without leaving tags out", "leftOut"),
            ("plain (CORVANE_EXIFTOOL_PLAIN=1)", "plain")]


def configuration(work, part):
    """The configuration as Corvane writes it, with one part off."""
    cache = os.path.join(work, "cache")
    os.makedirs(cache, exist_ok=True)
    os.chmod(cache, 0o700)
    text = open(os.path.join(SOURCE, "engine", "exiftool", "tool-configuration.pl")).read()
    head = "$Corvane::Composites::outline = '%s/exiftool-composites';\n" % cache
    head += "$Corvane::Composites::toolFolder = '%s';\n" % os.path.dirname(shutil.which("exiftool"))
    if part and part != "plain":
        head += "%%Corvane::without = (%s => 1);\n" % part
    path = os.path.join(work, "variant-%s.config" % (part or "all"))
    with open(path, "w") as out:
        out.write(head + text)
    return path


def environment(part):
    env = dict(os.environ)
    env.pop("CORVANE_EXIFTOOL_PLAIN", None)
    if part == "plain":
        env["CORVANE_EXIFTOOL_PLAIN"] = "1"
    return env


def cpu_of(args, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def instructions(args, env):
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *args],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def argfile(work, name, files):
    path = os.path.join(work, name + ".args")
    with open(path, "w") as out:
        out.write("".join(f + "\n" for f in files))
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    tool = shutil.which("exiftool")
    with tempfile.TemporaryDirectory() as work:
        small_corpus(os.path.join(work, "small"), 1000)
        large_corpus(os.path.join(work, "large"), 960)
        samples = os.path.join(SOURCE, "assets", "Samples")
        corpora = {
            "3 sample files": sorted(os.path.join(samples, n) for n in os.listdir(samples))[:3],
            "1,000 small JPEGs": sorted(os.path.join(work, "small", n) for n in os.listdir(os.path.join(work, "small"))),
            "960 camera-sized JPEGs": sorted(os.path.join(work, "large", n) for n in os.listdir(os.path.join(work, "large"))),
        }
        configs = {part: configuration(work, part) for _, part in VARIANTS}
        # The outline is written by the first run that loads every module.
        subprocess.run([tool, "-config", configs[""], corpora["3 sample files"][0]], stdout=subprocess.DEVNULL)
        print("ExifTool %s" % subprocess.run([tool, "-ver"], capture_output=True, text=True).stdout.strip())
        print("\nInstructions (callgrind), millions: a session's start, and a file beyond it")
        for corpus in ("1,000 small JPEGs", "960 camera-sized JPEGs"):
            one = argfile(work, "one", corpora[corpus][:1])
            many = argfile(work, "many", corpora[corpus][:21])
            for name, part in VARIANTS:
                command = ["/usr/bin/perl", tool, "-config", configs[part], "-@"]
                start = instructions(command + [one], environment(part))
                more = instructions(command + [many], environment(part))
                print("  %-24s %-34s start %7.1f, a file %6.2f" % (corpus, name, start / 1e6, (more - start) / 20 / 1e6))
                sys.stdout.flush()
        print("\nCPU time of one process reading the corpus, medians of %d rotated rounds (s)" % args.rounds)
        for corpus, files in corpora.items():
            listing = argfile(work, "corpus", files)
            times = {name: [] for name, _ in VARIANTS}
            for round_ in range(args.rounds):
                order = VARIANTS[round_ % len(VARIANTS):] + VARIANTS[:round_ % len(VARIANTS)]
                for name, part in order:
                    times[name].append(cpu_of([tool, "-config", configs[part], "-@", listing], environment(part)))
            base = statistics.median(times[VARIANTS[0][0]])
            for name, _ in VARIANTS:
                value = statistics.median(times[name])
                print("  %-24s %-34s %7.2f  (%+.0f%% against every part)" % (corpus, name, value, (value / base - 1) * 100))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
