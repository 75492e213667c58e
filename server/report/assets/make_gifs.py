#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the service's four small GIF pictures from the pixel maps below.

Run once by hand (python3 make_gifs.py) in this folder; the GIFs it writes are committed and
compiled into the service. Colour 0 of every palette is transparent.
"""
import struct

OK = (["................",
       "................",
       "..............G.",
       ".............GG.",
       "............GGG.",
       "...........GGG..",
       "..g.......GGG...",
       ".gGG.....GGG....",
       ".GGGG...GGG.....",
       "..GGGG.GGG......",
       "...GGGGGGg......",
       "....GGGGG.......",
       ".....GGG........",
       "......G.........",
       "................",
       "................"],
      {"G": (0x2E, 0x8B, 0x2E), "g": (0x9C, 0xCC, 0x9C)})

KO = (["................",
       "................",
       "..RR........RR..",
       "..RRR......RRR..",
       "...RRR....RRR...",
       "....RRR..RRR....",
       ".....RRRRRR.....",
       "......RRRR......",
       "......RRRR......",
       ".....RRRRRR.....",
       "....RRR..RRR....",
       "...RRR....RRR...",
       "..RRR......RRR..",
       "..RR........RR..",
       "................",
       "................"],
      {"R": (0xC8, 0x1E, 0x1E)})

PDF = (["..kkkkkkkkk.....",
        "..kwwwwwwwkk....",
        "..kwwwwwwwkwk...",
        "..kwllllwwkkkk..",
        "..kwwwwwwwwwwk..",
        "..kwllllllllwk..",
        "..kwwwwwwwwwwk..",
        "rrrrrrrrrrrrrk..",
        "rwwrrwwrrwwwrk..",
        "rwrwrwrwrwrrrk..",
        "rwwrrwrwrwwrrk..",
        "rwrrrwrwrwrrrk..",
        "rwrrrwwrrwrrrk..",
        "rrrrrrrrrrrrrk..",
        "..kwwwwwwwwwwk..",
        "..kkkkkkkkkkkk.."],
       {"k": (0x55, 0x55, 0x55), "w": (0xFF, 0xFF, 0xFF), "l": (0xAA, 0xAA, 0xAA),
        "r": (0xD0, 0x1F, 0x1F)})


def lzw_literal(indices, min_code_size):
    """LZW data made only of literal codes, with a clear code often enough that the code
    width never grows: every decoder reads it, and the pictures are tiny anyway."""
    clear = 1 << min_code_size
    end = clear + 1
    width = min_code_size + 1
    per_clear = (1 << width) - clear - 3  # well before the decoder widens its codes
    codes = []
    for i, value in enumerate(indices):
        if i % per_clear == 0:
            codes.append(clear)
        codes.append(value)
    codes.append(end)
    bits = 0
    nbits = 0
    out = bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(width, height, palette, indices):
    size_bits = 1
    while (1 << size_bits) < len(palette):
        size_bits += 1
    palette = palette + [(0, 0, 0)] * ((1 << size_bits) - len(palette))
    min_code_size = max(2, size_bits)
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | (size_bits - 1), 0, 0)
    for r, g, b in palette:
        data += bytes((r, g, b))
    data += bytes((0x21, 0xF9, 4, 0x01, 0, 0, 0, 0))  # transparent colour index 0
    data += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    data.append(min_code_size)
    stream = lzw_literal(indices, min_code_size)
    for i in range(0, len(stream), 255):
        block = stream[i:i + 255]
        data.append(len(block))
        data += block
    data += b"\x00\x3B"
    return bytes(data)


def from_map(rows, colours):
    keys = sorted(colours)
    palette = [(0xFF, 0xFF, 0xFF)] + [colours[k] for k in keys]
    indices = [0 if c == "." else keys.index(c) + 1 for row in rows for c in row]
    assert all(len(row) == len(rows[0]) for row in rows)
    return gif(len(rows[0]), len(rows), palette, indices)


def main():
    pictures = {
        "pixel.gif": gif(1, 1, [(0xFF, 0xFF, 0xFF), (0, 0, 0)], [0]),
        "ico_oo.gif": from_map(*OK),
        "ico_ko.gif": from_map(*KO),
        "icono-pdf.gif": from_map(*PDF),
    }
    for name, data in pictures.items():
        with open(name, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
