#!/usr/bin/env python3
"""Regenerates the sample files beside the program and the test files under tests/data.

Needs ImageMagick's convert and exiftool (Debian: imagemagick, libimage-exiftool-perl).
Every file is made here from nothing, so all of them are our own work.
"""
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "Samples")
TESTDATA = os.path.join(HERE, "..", "tests", "data")
CONVERT = "/usr/bin/convert"


def run(*args):
    subprocess.run(args, check=True)


def jpeg(path, size, make, model, lens=None, gps=None, comment=None):
    run(CONVERT, "-size", size, "plasma:fractal", "-seed", "7", "-quality", "60",
        "-strip", path)
    tags = ["-Make=" + make, "-Model=" + model, "-DateTimeOriginal=2024:05:18 10:42:07",
            "-ExposureTime=1/250", "-FNumber=5.6", "-ISO=200", "-FocalLength=35",
            "-Artist=Corvane", "-Copyright=Corvane sample, free to use"]
    if lens:
        tags += ["-LensModel=" + lens, "-LensMake=" + make]
    if gps:
        lat, lon = gps
        tags += ["-GPSLatitude=%f" % abs(lat), "-GPSLatitudeRef=" + ("N" if lat >= 0 else "S"),
                 "-GPSLongitude=%f" % abs(lon), "-GPSLongitudeRef=" + ("E" if lon >= 0 else "W"),
                 "-GPSAltitude=512", "-GPSAltitudeRef=0"]
    if comment:
        tags += ["-Comment=" + comment]
    run("exiftool", "-q", "-overwrite_original", *tags, path)


def png(path):
    run(CONVERT, "-size", "48x32", "gradient:#2060a0-#f0c040", "-strip", path)
    run("exiftool", "-q", "-overwrite_original", "-Title=Corvane gradient",
        "-Author=Corvane", "-Description=A small gradient made for the samples", path)


def id3_frame(frame_id, text):
    data = b"\x00" + text.encode("latin-1")
    return frame_id.encode() + struct.pack(">I", len(data)) + b"\x00\x00" + data


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def mp3(path):
    frames = b"".join([
        id3_frame("TIT2", "Corvane Test Tone"),
        id3_frame("TPE1", "Corvane"),
        id3_frame("TALB", "Samples"),
        id3_frame("TYER", "2024"),
        id3_frame("TCON", "(52)"),  # Electronic
        id3_frame("TRCK", "1"),
    ])
    tag = b"ID3\x03\x00\x00" + synchsafe(len(frames)) + frames
    # MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding: 417-byte frames of silence.
    header = b"\xFF\xFB\x90\x64"
    audio = (header + b"\x00" * 413) * 40
    with open(path, "wb") as f:
        f.write(tag + audio)


def main():
    os.makedirs(SAMPLES, exist_ok=True)
    os.makedirs(TESTDATA, exist_ok=True)
    jpeg(os.path.join(SAMPLES, "Mountain Lake.jpg"), "160x120", "Corvane Optics", "CV-1",
         lens="Corvane 35mm F2", gps=(46.5569, 8.5616))
    mp3(os.path.join(SAMPLES, "Test Tone.mp3"))
    png(os.path.join(SAMPLES, "Gradient.png"))

    jpeg(os.path.join(TESTDATA, "lens.jpg"), "32x24", "Corvane Optics", "CV-1",
         lens="Corvane 35mm F2", gps=(46.5, 8.5), comment="a: b")
    jpeg(os.path.join(TESTDATA, "nolens.jpg"), "32x24", "Corvane Optics", "CV-2")
    return 0


if __name__ == "__main__":
    sys.exit(main())
