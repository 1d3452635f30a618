#!/usr/bin/env python3
"""Writes the seed pictures of picture_fuzz: small BMP, GIF and TIFF files of
the kinds ordinary programs write (plain, run-length, top-down, packed)."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "picture_corpus")
os.makedirs(out, exist_ok=True)
W, H = 5, 3
pixels = [[((x * 50) & 255, (y * 80) & 255, ((x + y) * 30) & 255) for x in range(W)] for y in range(H)]


def bmp(name, rows, bits, compression=0, palette=b"", top_down=False, height=H):
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, W, -height if top_down else height, 1, bits, compression, len(data),
                       2835, 2835, len(palette) // 4, 0)
    offset = 14 + len(info) + len(palette)
    with open(os.path.join(out, name), "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data)


def row24(y):
    r = b"".join(bytes((b, g, r)) for r, g, b in pixels[y])
    return r + b"\0" * (-len(r) % 4)


bmp("plain24.bmp", [row24(y) for y in reversed(range(H))], 24)
bmp("topdown24.bmp", [row24(y) for y in range(H)], 24, top_down=True)
grey = b"".join(struct.pack("<I", i * 0x010101) for i in range(256))
bmp("rle8.bmp", [b"\x03\x10\x02\x20\x00\x00", b"\x05\x40\x00\x00", b"\x00\x03\x01\x02\x03\x00\x00\x00", b"\x00\x01"],
    8, 1, grey)
bmp("rle4.bmp", [b"\x05\x12\x00\x00", b"\x05\x34\x00\x00", b"\x05\x56\x00\x01"], 4, 2, grey[:64])

# A 2 x 2 GIF, one frame, a two-colour table, code size 2.
gif = b"GIF89a" + struct.pack("<HH", 2, 2) + b"\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff"
gif += b"\x2c" + struct.pack("<HHHH", 0, 0, 2, 2) + b"\x00" + b"\x02\x02\x44\x01\x00\x3b"
open(os.path.join(out, "two.gif"), "wb").write(gif)


def tiff(name, compression, strip):
    entries = [(256, 4, W), (257, 4, H), (258, 3, 8), (259, 3, compression), (262, 3, 1), (273, 4, 0),
               (277, 3, 1), (278, 4, H), (279, 4, len(strip))]
    at = 8 + 2 + len(entries) * 12 + 4
    body = b"II*\0" + struct.pack("<IH", 8, len(entries))
    for tag, kind, value in entries:
        value = at if tag == 273 else value
        body += struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
    open(os.path.join(out, name), "wb").write(body + struct.pack("<I", 0) + strip)


tiff("grey.tif", 1, bytes(range(0, W * H * 10, 10)))
tiff("packbits.tif", 32773, b"\xfc\x20" * H)
