#!/usr/bin/env python3
"""Writes printed_front.png, the picture on the front page (README.md): the
sample card's front as the printer lays it down, one pixel for each 4 x 4 of
the printer's, turned from the printer's portrait raster to the landscape
card. Runs the demo (bash tools/run-demo.sh) for it, then reads
out/received/job1/card1_front.png (python3 tools/appprint/sample/make_printed_picture.py)."""
import os
import struct
import subprocess
import sys
import zlib

SCALE = 4
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
SIDE = os.path.join(ROOT, "out", "received", "job1", "card1_front.png")
OUT = os.path.join(HERE, "printed_front.png")


def read_png(path):
    """8-bit grey or RGB, not interlaced: (width, height, channels, rows)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + " is no PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (0, 2) and interlace == 0, "unsupported PNG"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = 3 if colour == 2 else 1
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, height, channels, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    subprocess.run(["bash", os.path.join(ROOT, "tools", "run-demo.sh")], check=True)
    width, height, channels, rows = read_png(SIDE)
    assert channels == 3, SIDE + " is not in colour"
    small_w, small_h = width // SCALE, height // SCALE
    small = []
    for y in range(small_h):
        line = bytearray()
        for x in range(small_w):
            for c in range(3):
                total = sum(rows[y * SCALE + dy][(x * SCALE + dx) * 3 + c]
                            for dy in range(SCALE) for dx in range(SCALE))
                line.append((total + SCALE * SCALE // 2) // (SCALE * SCALE))
        small.append(line)
    # A quarter turn clockwise: the raster's bottom-up text reads left to right.
    turned = [bytearray(b"".join(bytes(small[small_h - 1 - x][y * 3:y * 3 + 3]) for x in range(small_h)))
              for y in range(small_w)]
    write_png(OUT, small_h, small_w, turned)
    print("wrote", os.path.relpath(OUT, ROOT), f"({small_h} x {small_w})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
