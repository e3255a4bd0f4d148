"""Small PNG files the command-line tests make: a 1x1 image with text chunks."""
import struct
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(comment):
    """A 1x1 PNG whose text comment is `comment` (bytes)."""
    return png_texts([(b"Comment", comment)])


def png_texts(texts):
    """A 1x1 PNG with a text chunk for each (keyword, text) of `texts` (bytes), in order."""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
            + b"".join(chunk(b"tEXt", keyword + b"\x00" + text) for keyword, text in texts)
            + chunk(b"IDAT", zlib.compress(b"\x00\x00")) + chunk(b"IEND", b""))
