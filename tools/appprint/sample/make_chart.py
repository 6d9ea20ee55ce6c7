#!/usr/bin/env python3
"""Writes chart.png and chart.json: the 24 patches of the classic colour-checker
chart, as sRGB, over a whole landscape card page (6 x 4 patches), and the card
description that prints it. The chart is an ordinary sRGB picture, what the
colour settings are measured with (python3 make_chart.py)."""
import os
import struct
import zlib

W, H = 2112, 1324  # the landscape page at 600 dpi
COLUMNS, ROWS = 6, 4
PATCHES = [  # name, red, green, blue; row by row
    ("dark skin", 115, 82, 68), ("light skin", 194, 150, 130), ("blue sky", 98, 122, 157),
    ("foliage", 87, 108, 67), ("blue flower", 133, 128, 177), ("bluish green", 103, 189, 170),
    ("orange", 214, 126, 44), ("purplish blue", 80, 91, 166), ("moderate red", 193, 90, 99),
    ("purple", 94, 60, 108), ("yellow green", 157, 188, 64), ("orange yellow", 224, 163, 46),
    ("blue", 56, 61, 150), ("green", 70, 148, 73), ("red", 175, 54, 60),
    ("yellow", 231, 199, 31), ("magenta", 187, 86, 149), ("cyan", 8, 133, 161),
    ("white", 243, 243, 242), ("neutral 8", 200, 200, 200), ("neutral 6.5", 160, 160, 160),
    ("neutral 5", 122, 122, 121), ("neutral 3.5", 85, 85, 85), ("black", 52, 52, 52),
]
HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    cell_w, cell_h = W // COLUMNS, H // ROWS
    rows = []
    for y in range(H):
        line = bytearray()
        for x in range(W):
            _, r, g, b = PATCHES[min(y // cell_h, ROWS - 1) * COLUMNS + min(x // cell_w, COLUMNS - 1)]
            line += bytes((r, g, b))
        rows.append(b"\x00" + bytes(line))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(os.path.join(HERE, "chart.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    with open(os.path.join(HERE, "chart.json"), "w") as f:
        f.write('{\n  "printer": "QVK7100 Card Printer",\n'
                '  "settings": {"orientation": "landscape", "duplex": false},\n'
                '  "sides": [\n    {"items": [\n'
                f'      {{"image": "chart.png", "at": [0, 0], "size": [{W}, {H}]}}\n'
                '    ]}\n  ]\n}\n')


if __name__ == "__main__":
    main()
