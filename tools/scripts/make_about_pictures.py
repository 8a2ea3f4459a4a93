#!/usr/bin/env python3
"""Writes the About box's default pictures into the given folder:
about_back.jpg, a light background with a faint woven pattern (472 x 240), and
about_brand.png, the host's woven tile (128 x 128, transparent corners).
Made with the standard library alone: a small baseline JPEG writer and a PNG
writer on zlib, so no imaging library is needed to remake them."""
import math
import os
import struct
import sys
import zlib

BACK_W, BACK_H = 472, 240
BRAND = 128


# --- background ---------------------------------------------------------

def back_pixel(x, y):
    t = x / BACK_W
    weave = 0.5 + 0.5 * math.sin(x / 4.0) * math.sin(y / 4.0)
    fade = max(0.0, (x - BACK_W * 0.55) / (BACK_W * 0.45))  # the pattern shows on the right only
    r = 236 - 14 * t - 10 * weave * fade
    g = 240 - 8 * t - 8 * weave * fade
    b = 246 - 2 * t - 4 * weave * fade
    return r, g, b


def zigzag_order():
    order = []
    for s in range(15):
        cells = [(i, s - i) for i in range(8) if 0 <= s - i < 8]
        order += cells if s % 2 else cells[::-1]
    return [row * 8 + col for row, col in order]


ZIGZAG = zigzag_order()
COS = [[(math.sqrt(0.5) if u == 0 else 1.0) * math.cos((2 * x + 1) * u * math.pi / 16) / 2 for x in range(8)]
       for u in range(8)]
# Gentle quantisation: the picture is small and mostly smooth.
QUANT_LUMA = [max(2, 2 + (i // 8 + i % 8)) for i in range(64)]
QUANT_CHROMA = [max(3, 3 + 2 * (i // 8 + i % 8)) for i in range(64)]

# Canonical Huffman tables of our own: every DC category 4 bits long, every
# AC symbol 8 bits long. Wasteful by a few bytes, but valid and simple.
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]


def huffman_codes(symbols, length):
    return {symbol: (code, length) for code, symbol in enumerate(symbols)}


DC_CODES = huffman_codes(DC_SYMBOLS, 4)
AC_CODES = huffman_codes(AC_SYMBOLS, 8)


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def write(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = self.count = 0

    def flush(self):
        while self.count:
            self.write(1, 1)
        return bytes(self.out)


def category(value):
    return abs(value).bit_length()


def amplitude(value, size):
    return value if value >= 0 else value + (1 << size) - 1


def dct(block):
    rows = [[sum(COS[u][x] * block[y * 8 + x] for x in range(8)) for u in range(8)] for y in range(8)]
    return [sum(COS[v][y] * rows[y][u] for y in range(8)) for v in range(8) for u in range(8)]


def encode_block(writer, block, quant, previous_dc):
    coefficients = dct(block)
    q = [int(round(coefficients[i] / quant[i])) for i in range(64)]
    zz = [q[i] for i in ZIGZAG]
    diff = zz[0] - previous_dc
    size = category(diff)
    writer.write(*DC_CODES[size])
    if size:
        writer.write(amplitude(diff, size), size)
    run = 0
    for value in zz[1:]:
        if value == 0:
            run += 1
            continue
        while run > 15:
            writer.write(*AC_CODES[0xF0])
            run -= 16
        size = category(value)
        writer.write(*AC_CODES[(run << 4) | size])
        writer.write(amplitude(value, size), size)
        run = 0
    if run:
        writer.write(*AC_CODES[0x00])
    return zz[0]


def segment(marker, payload):
    return struct.pack(">HH", marker, len(payload) + 2) + payload


def huffman_table(table_class, symbols, length):
    bits = [0] * 16
    bits[length - 1] = len(symbols)
    return bytes([table_class << 4]) + bytes(bits) + bytes(symbols)


def write_jpeg(path):
    planes = [[0.0] * (BACK_W * BACK_H) for _ in range(3)]
    for y in range(BACK_H):
        for x in range(BACK_W):
            r, g, b = back_pixel(x, y)
            i = y * BACK_W + x
            planes[0][i] = 0.299 * r + 0.587 * g + 0.114 * b - 128
            planes[1][i] = -0.168736 * r - 0.331264 * g + 0.5 * b
            planes[2][i] = 0.5 * r - 0.418688 * g - 0.081312 * b
    writer = BitWriter()
    previous = [0, 0, 0]
    quants = [QUANT_LUMA, QUANT_CHROMA, QUANT_CHROMA]
    for by in range(0, BACK_H, 8):
        for bx in range(0, BACK_W, 8):
            for c in range(3):
                block = [planes[c][(by + y) * BACK_W + bx + x] for y in range(8) for x in range(8)]
                previous[c] = encode_block(writer, block, quants[c], previous[c])
    data = b"\xff\xd8"
    data += segment(0xFFE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0")
    data += segment(0xFFDB, bytes([0]) + bytes(QUANT_LUMA[i] for i in ZIGZAG) +
                    bytes([1]) + bytes(QUANT_CHROMA[i] for i in ZIGZAG))
    data += segment(0xFFC0, struct.pack(">BHHB", 8, BACK_H, BACK_W, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    data += segment(0xFFC4, huffman_table(0, DC_SYMBOLS, 4) + huffman_table(1, AC_SYMBOLS, 8))
    data += segment(0xFFDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]))
    data += writer.flush() + b"\xff\xd9"
    with open(path, "wb") as out:
        out.write(data)


# --- brand ----------------------------------------------------------------

def inside_rounded(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= right and top <= y <= bottom


def brand_colour(x, y):
    """The colour at a point of the 256-unit tile, or None outside it."""
    if not inside_rounded(x, y, 8, 8, 248, 248, 44):
        return None
    t = (x + y) / 512
    colour = (int(0x2B + (0x16 - 0x2B) * t), int(0x86 + (0x3E - 0x86) * t), int(0x96 + (0x5C - 0x96) * t))
    lines = (72, 128, 184)
    half = 15
    weft = (0xF2, 0xA5, 0x3A)
    warp = (0xF4, 0xF1, 0xE8)
    in_weft = [abs(y - line) <= half and 40 <= x <= 216 for line in lines]
    in_warp = [abs(x - line) <= half and 40 <= y <= 216 for line in lines]
    row = next((i for i, hit in enumerate(in_weft) if hit), None)
    column = next((i for i, hit in enumerate(in_warp) if hit), None)
    if row is not None and column is not None:
        return weft if (row + column) % 2 else warp  # over and under
    if column is not None:
        return warp
    if row is not None:
        return weft
    return colour


def write_png(path):
    samples = 4
    rows = bytearray()
    for y in range(BRAND):
        rows.append(0)
        for x in range(BRAND):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    colour = brand_colour((x + (sx + 0.5) / samples) * 256 / BRAND,
                                          (y + (sy + 0.5) / samples) * 256 / BRAND)
                    if colour:
                        total[0] += colour[0]
                        total[1] += colour[1]
                        total[2] += colour[2]
                        total[3] += 1
            covered = total[3]
            if covered:
                rows += bytes([total[0] // covered, total[1] // covered, total[2] // covered,
                               255 * covered // (samples * samples)])
            else:
                rows += bytes(4)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", BRAND, BRAND, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    write_jpeg(os.path.join(folder, "about_back.jpg"))
    write_png(os.path.join(folder, "about_brand.png"))


if __name__ == "__main__":
    main(sys.argv[1])
