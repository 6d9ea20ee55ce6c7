#!/usr/bin/env python3
"""Writes the pictures on the front page (README.md), each a card's front as
the printer lays it down, one pixel for each 4 x 4 of the printer's, turned
from the printer's portrait raster to the landscape card:
printed_front.png, the sample card: runs the demo (bash tools/run-demo.sh)
and reads out/received/job1/card1_front.png;
printed_chart.png, the colour chart (chart.json, made by make_chart.py) with
the queue's default colour settings: printed as the demo prints, through the
demo's build into a printer of its own, read from out/chart/job1
(python3 tools/appprint/sample/make_printed_picture.py)."""
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib

SCALE = 4
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
SIDE = os.path.join(ROOT, "out", "received", "job1", "card1_front.png")
OUT = os.path.join(HERE, "printed_front.png")
BIN = os.path.join(ROOT, "build", "demo", "bin")
CHART_FOLDER = os.path.join(ROOT, "out", "chart")
CHART_SIDE = os.path.join(CHART_FOLDER, "job1", "card1_front.png")
CHART_OUT = os.path.join(HERE, "printed_chart.png")
CHART_QUEUE = "QVK7100 Chart Printer"
WAIT_SECONDS = 30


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


def await_line(log, prefix, printer):
    """The first line of the printer's log that starts with `prefix`."""
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        with open(log) as f:
            for line in f:
                if line.startswith(prefix):
                    return line.strip()
        if printer.poll() is not None:
            break
        time.sleep(0.1)
    sys.exit(f"make_printed_picture: the printer did not say {prefix!r} (see {log})")


def print_chart():
    """The chart through the demo's road, into a printer of its own."""
    env = dict(os.environ, QVK_HOST_ROOT=os.path.join(ROOT, "out", "host"))
    shutil.rmtree(CHART_FOLDER, ignore_errors=True)  # a fresh printer: its job is job1
    os.makedirs(CHART_FOLDER)
    log = os.path.join(CHART_FOLDER, "printersim.log")
    with open(log, "w") as out:
        printer = subprocess.Popen([os.path.join(BIN, "printersim"), "serve", "--addr", "auto",
                                    "--keep", CHART_FOLDER], stdout=out, stderr=subprocess.STDOUT, env=env)
    try:
        address = await_line(log, "ready ", printer).split()[1]
        subprocess.run([os.path.join(BIN, "printersim"), "queue", CHART_QUEUE, "--tcp", address],
                       check=True, env=env)
        subprocess.run([os.path.join(BIN, "appprint"), os.path.join(HERE, "chart.json"),
                        "--printer", CHART_QUEUE], check=True, env=env)
        await_line(log, "received ", printer)
        await_line(log, "card 1 front: ", printer)
    finally:
        printer.terminate()
        printer.wait()


def write_picture(side, out):
    width, height, channels, rows = read_png(side)
    assert channels == 3, side + " is not in colour"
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
    write_png(out, small_h, small_w, turned)
    print("wrote", os.path.relpath(out, ROOT), f"({small_h} x {small_w})")


def main():
    subprocess.run(["bash", os.path.join(ROOT, "tools", "run-demo.sh")], check=True)
    write_picture(SIDE, OUT)
    print_chart()
    write_picture(CHART_SIDE, CHART_OUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
