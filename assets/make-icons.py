#!/usr/bin/env python3
"""Draws Corvane's pointer and icon files: HAND-M.CUR (a hand whose hotspot is the tip of
the pointing finger), drag.ico (the pointer shown while an entry is moved in the list),
corvane.png (the window icon) and the desktop icons of the hicolor theme under
share/icons (PNG from 16 to 256 pixels and a scalable SVG). Pure Python, no
dependencies."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

HAND = """
.....##.........
....#WW#........
....#WW#........
....#WW#........
....#WW###......
....#WW#WW###...
....#WW#WW#WW##.
.##.#WW#WW#WW#W#
#WW##WWWWWWWWW#W#
#WWW#WWWWWWWWWWW#
.#WWWWWWWWWWWWWW#
..#WWWWWWWWWWWWW#
..#WWWWWWWWWWWW#.
...#WWWWWWWWWWW#.
....#WWWWWWWWW#..
.....#WWWWWWWW#..
.....##########..
"""

MOVE = """
.......#........
......###.......
.....#####......
.......#........
...#...#...#....
..##...#...##...
.##############.
..##...#...##...
...#...#...#....
.......#........
.....#####......
......###.......
.......#........
"""


def grid(art):
    rows = [r for r in art.strip("\n").split("\n")]
    return rows


def render(art, size, scale, colours):
    """Returns rows of BGRA pixels, top row first."""
    rows = grid(art)
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch in colours:
                for dy in range(scale):
                    for dx in range(scale):
                        py, px = y * scale + dy, x * scale + dx
                        if py < size and px < size:
                            pixels[py][px] = colours[ch]
    return pixels


def dib(pixels):
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b"".join(bytes(p) for row in reversed(pixels) for p in row)
    stride = ((size + 31) // 32) * 4
    and_mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        and_mask += bits
    return header + xor + bytes(and_mask)


def icon_file(path, pixels, kind, hotspot=(0, 0)):
    size = len(pixels)
    data = dib(pixels)
    if kind == 2:
        planes, bits = hotspot
    else:
        planes, bits = 1, 32
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, planes, bits, len(data), 6 + 16)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, kind, 1) + entry + data)


def png(path, pixels):
    size = len(pixels)
    raw = b"".join(b"\x00" + b"".join(bytes((p[2], p[1], p[0], p[3])) for p in row) for row in pixels)

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def app_icon(size):
    """A round badge with three stacked 'metadata lines'."""
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    c = (size - 1) / 2
    r = size / 2 - 1
    for y in range(size):
        for x in range(size):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d <= r:
                pixels[y][x] = (0xA0, 0x60, 0x20, 255)  # blue, BGRA
    for i, (start, length) in enumerate(LINES):
        y0 = int(size * (0.32 + i * 0.14))
        for y in range(y0, y0 + max(1, size // 16)):
            for x in range(int(size * start), int(size * (start + length))):
                pixels[y][x] = (0xF0, 0xF0, 0xF0, 255)
    return pixels


ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
LINES = [(0.28, 0.44), (0.28, 0.30), (0.28, 0.38)]


def app_icon_svg():
    """The same badge as app_icon, drawn as vectors on a 256-unit canvas."""
    bars = "".join(
        '  <rect x="%g" y="%g" width="%g" height="16" fill="#f0f0f0"/>\n'
        % (256 * start, 256 * (0.32 + i * 0.14), 256 * length) for i, (start, length) in enumerate(LINES))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">\n'
            '  <circle cx="128" cy="128" r="127" fill="#2060a0"/>\n' + bars + '</svg>\n')


def desktop_icons(share):
    for size in ICON_SIZES:
        folder = os.path.join(share, "icons", "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        png(os.path.join(folder, "corvane.png"), app_icon(size))
    folder = os.path.join(share, "icons", "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "corvane.svg"), "w") as f:
        f.write(app_icon_svg())


def main():
    black, white = (0, 0, 0, 255), (255, 255, 255, 255)
    hand = render(HAND, 32, 2, {"#": black, "W": white})
    # The tip of the pointing finger: column 5-6 of the art's top row, scaled by 2.
    icon_file(os.path.join(HERE, "HAND-M.CUR"), hand, 2, hotspot=(11, 1))
    move = render(MOVE, 32, 2, {"#": black})
    icon_file(os.path.join(HERE, "drag.ico"), move, 1)
    png(os.path.join(HERE, "corvane.png"), app_icon(64))
    desktop_icons(os.path.join(os.path.dirname(HERE), "share"))


if __name__ == "__main__":
    main()
