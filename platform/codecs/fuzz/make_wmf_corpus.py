#!/usr/bin/env python3
"""Writes the hand-made seed metafiles of wmf_fuzz into wmf_corpus/.

lines_polygon_text.wmf is also the fixture of the codec and canvas tests:
placeable, 200 x 100 units at 96 units per inch, white, with a red line
3 units wide along y = 10 from x = 10 to 190, a blue triangle
(20,30) (80,30) (50,90) without outline, and "Lumi" in black, 30 units high,
from (110,40).
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wmf_corpus")


def rec(func, *words, raw=b""):
    body = b"".join(struct.pack("<h" if w < 0 else "<H", w) for w in words) + raw
    if len(body) % 2:
        body += b"\0"
    return struct.pack("<IH", 3 + len(body) // 2, func) + body


def rgb(r, g, b):
    v = r | g << 8 | b << 16
    return (v & 0xFFFF, v >> 16)


def pen(style, width, colour):
    return rec(0x02FA, style, width, 0, *colour)


def brush(style, colour, hatch=0):
    return rec(0x02FC, style, *colour, hatch)


def font(height, face):
    return rec(0x02FB, height & 0xFFFF, 0, 0, 0, 700, raw=bytes(8) + face + b"\0")


select = lambda i: rec(0x012D, i)
EOF_REC = rec(0x0000)


def metafile(records, objects, placeable=None):
    body = b"".join(records + [EOF_REC])
    largest = max(struct.unpack_from("<I", r)[0] for r in records + [EOF_REC])
    head = struct.pack("<HHHIHIH", 1, 9, 0x0300, 9 + len(body) // 2, objects, largest, 0)
    if placeable is None:
        return head + body
    left, top, right, bottom, inch = placeable
    words = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
    check = 0
    for i in range(10):
        check ^= struct.unpack_from("<H", words, 2 * i)[0]
    return words + struct.pack("<H", check) + head + body


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


window = [rec(0x0103, 8), rec(0x020B, 0, 0), rec(0x020C, 100, 200)]

write("lines_polygon_text.wmf", metafile(window + [
    pen(0, 3, rgb(255, 0, 0)), select(0),
    rec(0x0214, 10, 10), rec(0x0213, 10, 190),
    pen(5, 0, rgb(0, 0, 0)), select(1),
    brush(0, rgb(0, 0, 255)), select(2),
    rec(0x0324, 3, 20, 30, 80, 30, 50, 90),
    font(-30, b"Helvetica"), select(3),
    rec(0x0102, 1), rec(0x0209, *rgb(0, 0, 0)),
    rec(0x0521, 4, raw=b"Lumi" + struct.pack("<hh", 40, 110)),
], 4, (0, 0, 200, 100, 96)))

# No placeable header: the size is what the records draw.
write("plain.wmf", metafile([
    pen(0, 1, rgb(0, 128, 0)), select(0), brush(1, rgb(0, 0, 0)), select(1),
    rec(0x041B, 60, 90, 5, 5), rec(0x0418, 50, 80, 15, 15),
    rec(0x0325, 4, 5, 5, 40, 60, 70, 5, 90, 60),
], 2))

# Twips, hatching, dashes, arcs, nested polygons and saved states.
write("shapes.wmf", metafile(window + [
    rec(0x001E),
    pen(1, 1, rgb(10, 20, 30)), select(0), brush(2, rgb(200, 0, 200), 4), select(1),
    rec(0x061C, 20, 20, 90, 190, 10, 110),
    rec(0x081A, 10, 90, 50, 10, 90, 100, 10, 10),
    rec(0x0817, 80, 20, 20, 80, 95, 95, 5, 5),
    rec(0x0106, 2),
    rec(0x0538, 2, 4, 3, 10, 10, 60, 10, 60, 60, 10, 60, 20, 20, 50, 20, 35, 50),
    rec(0x0127, 0xFFFF), rec(0x01F0, 1),
], 2, (0, 0, 3000, 1500, 1440)))

# A 2 x 2 24-bit picture stretched over the frame.
dib = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0)
dib += bytes([0, 0, 255, 0, 255, 0, 0, 0]) + bytes([255, 0, 0, 255, 255, 255, 0, 0])
write("dib.wmf", metafile(window + [
    rec(0x0F43, 0x0020, 0x00CC, 0, 2, 2, 0, 0, 100, 200, 0, 0, raw=dib),
], 0, (0, 0, 200, 100, 96)))
