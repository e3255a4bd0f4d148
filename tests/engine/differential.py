#!/usr/bin/python3
"""Corvane's ExifTool against ExifTool alone, on a corpus of many kinds.

Usage: differential.py CORVANE_EXTRACT SOURCE_DIR [EXIFTOOL ...]

For each ExifTool named (the one on PATH when none is), the corpus is read once by
corvane-extract (its private copy, with whatever path its configuration takes: compiled
conversions and stood-in modules for a release it has checked, ExifTool plainly for
any other) and once by that ExifTool alone with every module that adds Composite tags
loaded first (tools/every-module.config). Every line of every file's report must be the
same, the file access and inode change times aside.

The corpus: the project's test files and samples, JPEGs given random sets of the tags
Composite tags are built from, files of some thirty kinds made here, and files of many
kinds that Debian's packages installed under /usr/share (fonts, images, documents,
archives), a bounded number of each kind, copied before they are read.
"""
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zipfile
import tarfile
import gzip
import bz2
import lzma
import zlib

EXTRACT = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
TOOLS = [tool if "/" in tool else shutil.which(tool) for tool in sys.argv[3:] or ["exiftool"]]
EVERY_MODULE = os.path.join(SOURCE, "tools", "every-module.config")
SKIPPED = ("File Access Date/Time", "File Inode Change Date/Time", "ExifTool Version Number")

# Tags a JPEG is given, a few at a time: what Composite tags are built from.
WRITABLE = [
    ["-FocalLength=35"], ["-FocalLengthIn35mmFormat=52"], ["-ISO=200"], ["-FNumber=4"], ["-ExposureTime=1/60"],
    ["-Make=Canon"], ["-Make=NIKON"], ["-Model=X100"], ["-GPSLatitude=51.5", "-GPSLatitudeRef=N"],
    ["-GPSLongitude=0.1", "-GPSLongitudeRef=W"], ["-GPSAltitude=12", "-GPSAltitudeRef=0"],
    ["-GPSDateStamp=2020:01:02", "-GPSTimeStamp=03:04:05"], ["-XMP-aux:Lens=EF50mm f/1.8"], ["-LensModel=XF23mm"],
    ["-DateTimeOriginal=2020:01:02 03:04:05"], ["-SubSecTimeOriginal=12"], ["-LensInfo=24 105 4 4"],
    ["-ExifImageWidth=4000", "-ExifImageHeight=3000"], ["-Comment=caf\xe9 \u00fc"], ["-XMP-dc:Subject=a", "-XMP-dc:Subject=b"],
]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def made_files(folder):
    """Files of over thirty kinds, each as small as its kind allows."""
    files = {}
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
           + chunk(b"tEXt", b"Title\x00made") + chunk(b"IDAT", zlib.compress(b"\x00" + b"\x10" * 6 + b"\x00" + b"\x20" * 6))
           + chunk(b"IEND", b""))
    files["image.png"] = png
    files["image.gif"] = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xfe\x04made\x00"
                          b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
    pixels = b"\x00\x00\xff\x00"
    files["image.bmp"] = (b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54)
                          + struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels)
    entries = [(256, 3, 1, 1), (257, 3, 1, 1), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1), (273, 4, 1, 8 + 2 + 12 * 8 + 4),
               (277, 3, 1, 1), (279, 4, 1, 1)]
    ifd = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *e) if e[1] == 4 else
                                                     struct.pack("<HHIHH", e[0], e[1], e[2], e[3], 0) for e in entries)
    files["image.tif"] = b"II*\x00" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + b"\x80"
    files["image.ppm"] = b"P6\n1 1\n255\n\x10\x20\x30"
    files["image.pgm"] = b"P5\n1 1\n255\n\x10"
    files["image.pbm"] = b"P4\n8 1\n\xaa"
    files["icon.ico"] = (struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 2, 2, 0, 0, 1, 32, len(png), 22) + png)
    files["drawing.svg"] = (b'<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">'
                            b"<title>made</title><rect width='5' height='5'/></svg>")
    files["page.html"] = b"<html><head><title>Made</title><meta name='author' content='Corvane'></head><body>x</body></html>"
    files["data.xml"] = b"<?xml version='1.0'?><root><item a='1'>made</item></root>"
    files["data.json"] = json.dumps({"title": "made", "count": 3, "list": [1, 2]}).encode()
    files["notes.txt"] = "a line\nanother line, caf\u00e9\n".encode()
    files["table.csv"] = b"a,b,c\n1,2,3\n4,5,6\n"
    files["card.vcf"] = b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Made Here\r\nEMAIL:made@example.org\r\nEND:VCARD\r\n"
    files["event.ics"] = (b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Made\r\n"
                          b"DTSTART:20200102T030405Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
    files["letter.rtf"] = b"{\\rtf1\\ansi{\\info{\\title Made}{\\author Corvane}}Hello}"
    files["list.plist"] = (b'<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
                           b'"http://www.apple.com/DTDs/PropertyList-1.0.dtd"><plist version="1.0"><dict><key>Name</key>'
                           b"<string>made</string></dict></plist>")
    files["page.ps"] = b"%!PS-Adobe-3.0\n%%Title: made\n%%Creator: Corvane\n%%EndComments\nshowpage\n"
    files["figure.eps"] = b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%Title: made\n%%EndComments\n"
    pdf = (b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Count 0/Kids[]>>endobj\n"
           b"3 0 obj<</Title(Made)/Author(Corvane)>>endobj\n")
    xref = len(pdf)
    pdf += (b"xref\n0 4\n0000000000 65535 f \n0000000009 00000 n \n0000000052 00000 n \n0000000101 00000 n \n"
            b"trailer<</Size 4/Root 1 0 R/Info 3 0 R>>\nstartxref\n" + str(xref).encode() + b"\n%%EOF\n")
    files["document.pdf"] = pdf
    files["sidecar.xmp"] = (b"<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                            b"<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                            b"<dc:creator><rdf:Seq><rdf:li>Made</rdf:li></rdf:Seq></dc:creator></rdf:Description>"
                            b"</rdf:RDF></x:xmpmeta>")
    # Movies, sounds and images of container kinds: their headers, as little as ExifTool
    # takes for a file of that kind.
    files["movie.mp4"] = struct.pack(">I", 24) + b"ftypisom" + struct.pack(">I", 512) + b"isomiso2" + struct.pack(">I", 8) + b"free"
    files["sound.m4a"] = struct.pack(">I", 20) + b"ftypM4A " + struct.pack(">I", 0) + b"M4A " + struct.pack(">I", 8) + b"free"
    files["movie.mkv"] = (b"\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\xf7\x81\x01\x42\xf2\x81\x04\x42\xf3\x81\x08"
                          b"\x42\x82\x88matroska\x42\x87\x81\x04\x42\x85\x81\x02")
    stream = (struct.pack(">HH", 4096, 4096) + b"\x00\x00\x10\x00\x00\x10" + bytes([0x0A, 0xC4, 0x42, 0xF0]) + b"\x00" * 4
              + b"\x00" * 16)
    files["sound.flac"] = b"fLaC" + bytes([0x80]) + struct.pack(">I", len(stream))[1:] + stream
    vp8 = b"\x00\x00\x00\x9d\x01\x2a\x01\x00\x01\x00"
    webp = b"WEBP" + b"VP8 " + struct.pack("<I", len(vp8)) + vp8
    files["image.webp"] = b"RIFF" + struct.pack("<I", len(webp)) + webp
    header = struct.pack("<IIIIIIIIII", 33333, 0, 0, 0, 1, 0, 1, 0, 1, 1) + b"\x00" * 16
    list_ = b"hdrl" + b"avih" + struct.pack("<I", len(header)) + header
    avi = b"AVI " + b"LIST" + struct.pack("<I", len(list_)) + list_
    files["movie.avi"] = b"RIFF" + struct.pack("<I", len(avi)) + avi
    files["image.psd"] = (b"8BPS" + struct.pack(">H", 1) + b"\x00" * 6 + struct.pack(">HIIHH", 3, 1, 1, 8, 3)
                          + struct.pack(">I", 0) * 3 + struct.pack(">H", 0) + b"\x00" * 3)
    profile = bytearray(132)
    struct.pack_into(">I", profile, 0, 132)
    profile[4:8], profile[12:16], profile[16:20], profile[20:24], profile[36:40] = b"none", b"mntr", b"RGB ", b"XYZ ", b"acsp"
    files["profile.icc"] = bytes(profile)
    files["script.sh"] = b"#!/bin/sh\necho made\n"
    files["script.pl"] = b"#!/usr/bin/perl\nprint 'made';\n"
    files["script.py"] = b"#!/usr/bin/python3\nprint('made')\n"
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    with wave.open(os.path.join(folder, "sound.wav"), "wb") as sound:
        sound.setnchannels(1)
        sound.setsampwidth(2)
        sound.setframerate(8000)
        sound.writeframes(b"\x00\x00" * 800)
    # AIFF: the FORM header, COMM and an empty SSND.
    comm = struct.pack(">hIh", 1, 4, 16) + b"\x40\x0b\xfa\x00\x00\x00\x00\x00\x00\x00"
    aiff = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">III", 8 + 8, 0, 0) + b"\x00" * 8
    with open(os.path.join(folder, "sound.aiff"), "wb") as out:
        out.write(b"FORM" + struct.pack(">I", len(aiff)) + aiff)
    with zipfile.ZipFile(os.path.join(folder, "archive.zip"), "w") as archive:
        archive.writestr("inside.txt", "made\n")
    with tarfile.open(os.path.join(folder, "archive.tar"), "w") as archive:
        archive.add(os.path.join(folder, "notes.txt"), arcname="notes.txt")
    for name, opener in (("notes.txt.gz", gzip.open), ("notes.txt.bz2", bz2.open), ("notes.txt.xz", lzma.open)):
        with opener(os.path.join(folder, name), "wb") as out:
            out.write(b"made\n")


def tagged_jpegs(folder, tool, count):
    """Copies of the test photo, each given a random set of tags (the same sets each time)."""
    chooser = random.Random(7)
    photo = os.path.join(SOURCE, "tests", "data", "lens.jpg")
    args = []
    for k in range(count):
        path = os.path.join(folder, "tagged%03d.jpg" % k)
        shutil.copy(photo, path)
        for tag in chooser.sample(WRITABLE, chooser.randint(1, 6)):
            args += tag
        args += ["-overwrite_original", path, "-execute"]
    with open(os.path.join(folder, "tag.args"), "w", encoding="utf-8") as out:
        out.write("\n".join(args) + "\n")
    subprocess.run([tool, "-@", os.path.join(folder, "tag.args")], capture_output=True, check=False)
    os.remove(os.path.join(folder, "tag.args"))


def found_files(copy_to, per_kind=12):
    """Files of many kinds that Debian's packages installed: a few of each kind, copied
    into `copy_to` first, so that a package installed or removed while the test runs
    changes nothing that it reads."""
    kinds = {}
    for top, folders, names in os.walk("/usr/share"):
        folders.sort()
        for name in sorted(names):
            path = os.path.join(top, name)
            kind = os.path.splitext(name)[1].lower()
            if not kind or not os.path.isfile(path) or os.path.islink(path) or "\n" in path:
                continue
            try:
                if not 0 < os.path.getsize(path) < (2 << 20):
                    continue
            except OSError:
                continue
            chosen = kinds.setdefault(kind, [])
            if len(chosen) < per_kind:
                chosen.append(path)
    wanted = (".ttf", ".otf", ".pfb", ".afm", ".png", ".gif", ".svg", ".xml", ".html", ".icc", ".xpm", ".xbm", ".gz",
              ".ps", ".json", ".pdf", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".ico", ".wav", ".ogg", ".mp3", ".flac",
              ".zip", ".jar", ".bz2", ".xz", ".eps", ".css", ".js", ".txt", ".pl", ".pm", ".py", ".sh", ".mo", ".pc",
              ".desktop", ".rtf", ".csv", ".dtd", ".gpg", ".pem", ".crt", ".webp", ".mkv", ".mp4", ".avi", ".m4a")
    copies = []
    os.makedirs(copy_to)
    for k, path in enumerate(p for kind in wanted for p in kinds.get(kind, [])):
        copy = os.path.join(copy_to, "%03d-%s" % (k, os.path.basename(path)))
        try:
            shutil.copy2(path, copy)
        except OSError:
            continue  # (gone since it was found)
        copies.append(copy)
    return copies


def reports_of_corvane(tool, files, work):
    """Each file's report lines as corvane-extract writes them in its text output."""
    listing = os.path.join(work, "list")
    with open(listing, "wb") as out:
        out.write(b"".join(os.fsencode(f) + b"\0" for f in files))
    env = dict(os.environ, CORVANE_EXIFTOOL=tool)
    out = os.path.join(work, "corvane")
    subprocess.run([EXTRACT, "--files-from", listing, "-0", "--output", out], env=env, capture_output=True)
    text = open(os.path.join(out, "extraction.txt"), "rb").read().decode("utf-8", "surrogateescape")
    reports = {}
    current = None
    for line in text.split("\r\n"):
        if line.startswith("File: ") and line[6:] in files and line[6:] not in reports:
            current = reports.setdefault(line[6:], [])
        elif current is not None and line and line != "-----------------------":
            current.append(line)
    return reports


def reports_of_exiftool(tool, files, work):
    """Each file's report lines as ExifTool alone prints them, every module loaded first."""
    arguments = os.path.join(work, "files.args")
    with open(arguments, "wb") as out:
        out.write(b"".join(os.fsencode(f) + b"\n" for f in files))
    result = subprocess.run([tool, "-config", EVERY_MODULE, "-@", arguments], capture_output=True)
    reports = {}
    current = None
    for line in result.stdout.decode("utf-8", "surrogateescape").split("\n"):
        if line.startswith("======== ") and line[9:] in files:
            current = reports.setdefault(line[9:], [])
        elif line.startswith(" "):
            current = None  # the closing counts ("  459 image files read"): no field's name starts so
        elif current is not None and line:
            current.append(line)
    return reports


def comparable(lines):
    return [line for line in lines if not line.startswith(SKIPPED)]


def main():
    failures = 0
    for tool in TOOLS:
        work = tempfile.mkdtemp(prefix="corvane-differential-")
        try:
            corpus = os.path.join(work, "corpus")
            os.makedirs(corpus)
            made_files(corpus)
            tagged_jpegs(corpus, tool, 60)
            files = sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
            files += sorted(os.path.join(SOURCE, "tests", "data", n) for n in os.listdir(os.path.join(SOURCE, "tests", "data")))
            samples = os.path.join(SOURCE, "assets", "Samples")
            files += sorted(os.path.join(samples, n) for n in os.listdir(samples))
            files += found_files(os.path.join(work, "found"))
            # (read once before, so that both readings see the same access times)
            subprocess.run([tool, "-q", "-q", "-@", "-"], input=b"\n".join(os.fsencode(f) for f in files), capture_output=True)
            version = subprocess.run([EXTRACT, "--version"], env=dict(os.environ, CORVANE_EXIFTOOL=tool),
                                     capture_output=True, text=True).stdout.strip().splitlines()[-1]
            plain = reports_of_exiftool(tool, files, work)
            ours = reports_of_corvane(tool, files, work)
            kinds = set()
            differ = 0
            for path in files:
                expected = comparable(plain.get(path, []))
                got = comparable(ours.get(path, []))
                kinds.update(line.split(": ", 1)[1] for line in expected if line.startswith("File Type  "))
                if expected != got:
                    differ += 1
                    if differ <= 5:
                        import difflib
                        print("DIFFERENT: %s" % path)
                        print("\n".join(list(difflib.unified_diff(expected, got, "exiftool", "corvane", lineterm=""))[:40]))
            print("%s\n  %d files of %d kinds, %d reports differ" % (version, len(files), len(kinds), differ))
            if differ or len(files) < 300 or len(kinds) < 30:
                failures += 1
                print("FAILED: every report must be ExifTool's own, on at least 300 files of 30 kinds")
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (len(TOOLS) - failures, failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
