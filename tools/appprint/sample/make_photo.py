#!/usr/bin/env python3
"""Writes photo.png, the sample card's photo: a sky, a sun, hills and a lake,
drawn from formulas so that the file can be made again (python3 make_photo.py)."""
import math
import struct
import zlib

W, H = 800, 600


def pixel(x, y):
    # Sky: deep blue at the top to warm orange at the horizon.
    horizon = 330
    if y < horizon:
        t = y / horizon
        r, g, b = 40 + 215 * t, 90 + 110 * t, 200 - 90 * t
        d = math.hypot(x - 560, y - 250)  # the sun, with a soft glow
        if d < 70:
            r, g, b = 255, 236, 120
        elif d < 160:
            k = (160 - d) / 90
            r, g, b = r + (255 - r) * k * 0.6, g + (220 - g) * k * 0.6, b + (120 - b) * k * 0.6
    else:
        r, g, b = 30, 110, 150  # the lake, darker further down, with ripples
        t = (y - horizon) / (H - horizon)
        ripple = 12 * math.sin(x / 9.0 + y / 3.0)
        r, g, b = r + 40 * (1 - t) + ripple, g + 50 * (1 - t) + ripple, b + 40 * (1 - t) + ripple
    # Two green hills in front of the sky.
    for cx, cy, rx, ry, col in ((200, 420, 330, 150, (60, 140, 50)), (620, 430, 300, 120, (90, 160, 60))):
        if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 < 1 and y < 430:
            shade = 0.75 + 0.25 * (1 - (y - (cy - ry)) / ry)
            r, g, b = col[0] * shade, col[1] * shade, col[2] * shade
    clamp = lambda v: max(0, min(255, int(v)))
    return clamp(r), clamp(g), clamp(b)


def main():
    rows = []
    for y in range(H):
        line = bytearray([1])  # filter: sub
        previous = (0, 0, 0)
        for x in range(W):
            p = pixel(x, y)
            line += bytes((p[i] - previous[i]) & 0xFF for i in range(3))
            previous = p
        rows.append(bytes(line))
    data = zlib.compress(b"".join(rows), 9)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", data) + chunk(b"IEND", b"")
    with open("photo.png", "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
