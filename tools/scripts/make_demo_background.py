#!/usr/bin/env python3
"""Writes the demo's background picture: a soft diagonal gradient with a
woven pattern, as a PNG made with zlib alone (no imaging library needed)."""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 640, 400


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pixel(x, y):
    t = (x / WIDTH + y / HEIGHT) / 2
    weave = 0.5 + 0.5 * math.sin(x / 5.0) * math.sin(y / 5.0)
    r = int(18 + 30 * t + 10 * weave)
    g = int(70 + 60 * t + 12 * weave)
    b = int(88 + 70 * (1 - t) + 12 * weave)
    return bytes((min(r, 255), min(g, 255), min(b, 255)))


def main(path):
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(WIDTH)) for y in range(HEIGHT))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
