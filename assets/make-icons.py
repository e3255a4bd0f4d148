#!/usr/bin/env python3
"""Draws Corvane's pointer and icon files: HAND-M.CUR (a hand whose hotspot is the tip of
the pointing finger), drag.ico (the pointer shown while an entry is moved in the list)
and corvane.png (the window icon). Pure Python, no dependencies."""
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
    for i, (start, length) in enumerate([(0.28, 0.44), (0.28, 0.30), (0.28, 0.38)]):
        y0 = int(size * (0.32 + i * 0.14))
        for y in range(y0, y0 + max(1, size // 16)):
            for x in range(int(size * start), int(size * (start + length))):
                pixels[y][x] = (0xF0, 0xF0, 0xF0, 255)
    return pixels


def main():
    black, white = (0, 0, 0, 255), (255, 255, 255, 255)
    hand = render(HAND, 32, 2, {"#": black, "W": white})
    # The tip of the pointing finger: column 5-6 of the art's top row, scaled by 2.
    icon_file(os.path.join(HERE, "HAND-M.CUR"), hand, 2, hotspot=(11, 1))
    move = render(MOVE, 32, 2, {"#": black})
    icon_file(os.path.join(HERE, "drag.ico"), move, 1)
    png(os.path.join(HERE, "corvane.png"), app_icon(64))


if __name__ == "__main__":
    main()
