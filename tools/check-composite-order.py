#!/usr/bin/env python3
"""Checks Corvane's ExifTool configuration against ExifTool with every module loaded.

    tools/check-composite-order.py [--seed N] [--rounds N] [FILE ...]

Makes XMP files holding random sets of the tags that Composite tags are built from, and
JPEG files with random sets of written tags; reads them, and any FILE given, once with
ExifTool after loading every module that adds Composite tags, then several times in
random orders in one session of ExifTool with engine/exiftool/tool-configuration.pl (its outline
in a cache folder of its own, made by the first session). Every report must be the same
(file access and inode change times aside). Exit status 1 on any difference.

The configuration follows ExifTool's own code for building Composite tags and for
converting values (it compiles each conversion once); it does so only for the releases
whose code it lists as checked (loading every module, and compiling nothing, otherwise).
Run this after an ExifTool upgrade, and when it finds no difference, add the digest it
prints to that list; run it after changing the configuration too.
"""
import argparse
import difflib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

with open(os.path.join(SOURCE, "tools", "every-module.config")) as every_module_file:
    EVERY_MODULE = every_module_file.read()

# Tags a JPEG can be given, alone or with the others of its group.
WRITABLE = [
    ["-FocalLength=35"], ["-FocalLengthIn35mmFormat=52"], ["-ISO=200"], ["-FNumber=4"],
    ["-ExposureTime=1/60"], ["-Make=Canon"], ["-Make=NIKON"], ["-Model=X100"],
    ["-GPSLatitude=51.5", "-GPSLatitudeRef=N"], ["-GPSLongitude=0.1", "-GPSLongitudeRef=W"],
    ["-GPSAltitude=12", "-GPSAltitudeRef=0"], ["-GPSDateStamp=2020:01:02", "-GPSTimeStamp=03:04:05"],
    ["-XMP-aux:Lens=EF50mm f/1.8"], ["-XMP-aux:LensID=42"], ["-LensModel=XF23mm"],
    ["-IPTC:DateCreated=2020:01:02", "-IPTC:TimeCreated=03:04:05"], ["-XMP-photoshop:DateCreated=2020:01:02"],
    ["-SubjectDistance=3"], ["-DateTimeOriginal=2020:01:02 03:04:05"], ["-SubSecTimeOriginal=12"],
    ["-XMP-exif:GPSLatitude=10N"], ["-XMP-exif:GPSLongitude=10E"], ["-LensInfo=24 105 4 4"],
    ["-FocalPlaneXResolution=4000", "-FocalPlaneYResolution=4000", "-FocalPlaneResolutionUnit=inches"],
    ["-ExifImageWidth=4000", "-ExifImageHeight=3000"],
]


def listed_names(work):
    """The names in the Require/Desire/Inhibit lists of every Composite tag."""
    script = EVERY_MODULE + r"""
my $table = Image::ExifTool::GetTagTable('Image::ExifTool::Composite');
my %names;
foreach my $info (grep { ref $_ eq 'HASH' } values %$table) {
    foreach my $list (grep { ref $_ eq 'HASH' } @$info{qw(Require Desire Inhibit)}) {
        $names{s/.*://r} = 1 foreach values %$list;
    }
}
print join("\n", sort keys %names), "\n";
"""
    path = os.path.join(work, "names.pl")
    with open(path, "w") as out:
        out.write("use Image::ExifTool;\n" + script)
    return subprocess.run(["perl", path], capture_output=True, text=True, check=True).stdout.split()


def value(rng, name):
    if "Ref" in name:
        return rng.choice(["N", "S", "E", "W", "0", "1"])
    if "Date" in name or "Time" in name:
        return rng.choice(["2020:01:02 03:04:05", "2021:05:06", "12:34:56"])
    if "Levels" in name or "Coeffs" in name or "Mul" in name:
        return " ".join(str(rng.randint(1, 2000)) for _ in range(4))
    if name in ("Make", "Model", "Lens", "LensModel", "LensID", "LensType"):
        return rng.choice(["Canon", "NIKON CORPORATION", "SONY", "EF24-105mm f/4L", "61", "2 0"])
    return rng.choice(["1", "35", "2.8", "1/250", "100", "0.5", "4000", "3000", "51.5", "-0.1 8"])


def make_files(rng, work, names, xmp_count, jpeg_count):
    base = os.path.join(SOURCE, "tests", "data", "nolens.jpg")
    files = []
    for i in range(xmp_count):
        chosen = rng.sample(names, rng.randint(2, min(30, len(names))))
        props = "".join("   <t:%s>%s</t:%s>\n" % (n, value(rng, n), n) for n in chosen)
        path = os.path.join(work, "t%03d.xmp" % i)
        with open(path, "w") as out:
            out.write('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
                      '<x:xmpmeta xmlns:x="adobe:ns:meta/">\n'
                      ' <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
                      '  <rdf:Description rdf:about="" xmlns:t="http://example.invalid/check/">\n'
                      + props + '  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end="w"?>\n')
        files.append(path)
    for i in range(jpeg_count):
        path = os.path.join(work, "j%03d.jpg" % i)
        args = [a for group in rng.sample(WRITABLE, rng.randint(1, 12)) for a in group]
        subprocess.run(["exiftool", "-q", "-q", "-o", path] + args + [base], check=True)
        files.append(path)
    return files


def comparable(report):
    return [l for l in report.split("\n") if not l.startswith(("File Access Date/Time", "File Inode Change"))]


def session(config, files, env):
    proc = subprocess.run(["exiftool", "-config", config, "-stay_open", "True", "-@", "-"],
                          input="".join("%s\n-execute\n" % f for f in files) + "-stay_open\nFalse\n",
                          capture_output=True, text=True, env=env, errors="surrogateescape")
    reports = proc.stdout.split("{ready}\n")
    if len(reports) != len(files) + 1:
        sys.exit("the session ended early: %s" % proc.stderr[-2000:])
    return {f: comparable(r) for f, r in zip(files, reports)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("files", nargs="*")
    options = parser.parse_args()
    rng = random.Random(options.seed)
    work = tempfile.mkdtemp(prefix="corvane-check-")
    try:
        env = dict(os.environ, EXIFTOOL_HOME=work)
        every_module = os.path.join(work, "every-module.config")
        with open(every_module, "w") as out:
            out.write(EVERY_MODULE)
        ours = os.path.join(work, "corvane.config")
        with open(os.path.join(SOURCE, "engine", "exiftool", "tool-configuration.pl")) as source, open(ours, "w") as out:
            # (the check is the same whether this ExifTool's code is listed as checked or not)
            out.write("$Corvane::Composites::outline = '%s';\n" % os.path.join(work, "cache", "outline"))
            out.write("$Corvane::Composites::uncheckedCode = 1;\n")
            out.write(source.read())
        files = make_files(rng, work, listed_names(work), 80, 30) + [os.path.abspath(f) for f in options.files]
        reference = {}
        for f in files:
            reference[f] = comparable(subprocess.run(["exiftool", "-config", every_module, f], capture_output=True,
                                                     text=True, env=env, errors="surrogateescape").stdout)
        differences = 0
        for _ in range(options.rounds):
            order = files[:]
            rng.shuffle(order)
            got = session(ours, order, env)
            for f in order:
                if got[f] != reference[f]:
                    differences += 1
                    print("differs: %s" % f)
                    sys.stdout.writelines(l + "\n" for l in difflib.unified_diff(reference[f], got[f], lineterm="", n=1))
        print("%d files, %d rounds, %d differences" % (len(files), options.rounds, differences))
        with open(os.path.join(work, "cache", "outline")) as outline:
            code = dict(line.rstrip("\n").split("\t", 1) for line in outline.readlines()[1:4])["code"]
        with open(os.path.join(SOURCE, "engine", "exiftool", "tool-configuration.pl")) as source:
            listed = re.search(r"^\s+%s$" % code, source.read(), re.M)
        print("this ExifTool's code: %s, %s" % (code, "listed as checked" if listed else
                                                  "not listed as checked in engine/exiftool/tool-configuration.pl"))
        return 1 if differences else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
