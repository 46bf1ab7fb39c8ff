#!/usr/bin/env python3
"""Draw the front-end menus' background picture, background.jpg (320x240).

  tools/make_background.py [output file, default background.jpg]

A dark blue gradient that keeps the menus' green, white, red and pink texts legible, a band of
the Atari's rainbow colours low on the right, and the program's name in the 6x10 font of the
menus (frontend/psp_font.cpp), drawn twice as large, over the band. The menus draw their items on
the left and their messages in the middle; the picture keeps those places quiet. The JPEG is
written by a small baseline encoder below (4:4:4, the standard tables), so only the Python
standard library is needed.
"""
import math
import os
import re
import struct
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
W, H = 320, 240
FONT_W, FONT_H = 6, 10
QUALITY = 92

TOP = (16, 22, 58)        # gradient, top row
BOTTOM = (3, 4, 14)       # gradient, bottom row
NAME = "ZELMORIX"
NAME_SCALE = 2
NAME_X, NAME_Y = 214, 212
NAME_INK = (176, 186, 226)
NAME_SHADOW = (0, 0, 0)
# The band: seven hues of the rainbow, from red to violet, each a stripe rising to the right.
BAND = [(200, 56, 48), (212, 120, 40), (200, 176, 48), (72, 168, 72), (48, 136, 184),
        (72, 88, 196), (136, 72, 176)]
BAND_STRIPE = 4           # pixels of each hue, measured across
BAND_START = (196, 240)   # where its lower edge meets the bottom row
BAND_SLOPE = 0.55         # rise per pixel to the right
BAND_FADE = 70            # pixels over which it fades in from the left


def read_font():
    """The 6x10 glyphs: 256 lists of 10 row bytes, bit 5 the leftmost pixel."""
    text = open(os.path.join(ROOT, "frontend/psp_font.cpp"), encoding="utf-8").read()
    body = text[text.index("psp_font_6x10["):text.index("};\n// END GENERATED")]
    values = []
    for line in body.splitlines()[1:]:
        values += [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]{2}", line.split("//")[0])]
    assert len(values) == 256 * FONT_H, len(values)
    return [values[c * FONT_H:(c + 1) * FONT_H] for c in range(256)]


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def draw():
    pic = [[mix(TOP, BOTTOM, y / (H - 1)) for _ in range(W)] for y in range(H)]
    # The band: distance across the stripes from its lower edge.
    x0, y0 = BAND_START
    norm = math.hypot(1, BAND_SLOPE)
    for y in range(H):
        for x in range(x0, W):
            across = ((y0 - y) - BAND_SLOPE * (x - x0)) / norm
            stripe = int(across // BAND_STRIPE)
            if 0 <= stripe < len(BAND):
                fade = min(1.0, (x - x0) / BAND_FADE) * 0.55
                pic[y][x] = mix(pic[y][x], BAND[stripe], fade)
    font = read_font()
    for dx, dy, ink in ((1, 1, NAME_SHADOW), (0, 0, NAME_INK)):
        for i, ch in enumerate(NAME):
            rows = font[ord(ch)]
            for r, bits in enumerate(rows):
                for c in range(FONT_W):
                    if bits & (1 << (FONT_W - 1 - c)):
                        for sy in range(NAME_SCALE):
                            for sx in range(NAME_SCALE):
                                x = NAME_X + dx + (i * FONT_W + c) * NAME_SCALE + sx
                                y = NAME_Y + dy + r * NAME_SCALE + sy
                                pic[y][x] = ink
    return pic


# ---- A baseline JPEG encoder ----

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27,
          20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
          58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69,
          56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81,
          104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
            99, 99, 47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32
# The standard Huffman tables: code counts by length 1-16, then the symbols.
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25"
    "262728292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a83"
    "8485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3"
    "d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718"
    "191a262728292a35363738393a434445464748494a535455565758595a636465666768696a737475767778797a"
    "82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9ca"
    "d2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))
COS = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]


def scaled(table):
    s = 5000 / QUALITY if QUALITY < 50 else 200 - 2 * QUALITY
    return [min(255, max(1, (q * s + 50) // 100)) for q in table]


def codes(table):
    """Symbol -> (code, length) of a table given as counts and symbols."""
    counts, symbols = table
    out, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            out[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return out


class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)  # byte stuffing
                self.acc, self.n = 0, 0

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


def magnitude(v):
    """The size category and the bits of a coefficient."""
    size = abs(v).bit_length()
    return size, (v if v >= 0 else v + (1 << size) - 1)


def fdct(block):
    out = [0.0] * 64
    for u in range(8):
        for v in range(8):
            s = 0.0
            for y in range(8):
                row = block[y * 8:y * 8 + 8]
                s += COS[v][y] * sum(row[x] * COS[u][x] for x in range(8))
            cu = 1 / math.sqrt(2) if u == 0 else 1
            cv = 1 / math.sqrt(2) if v == 0 else 1
            out[v * 8 + u] = 0.25 * cu * cv * s
    return out


def encode_block(bits, block, quant, dc_codes, ac_codes, previous_dc):
    coeffs = fdct(block)
    q = [round(coeffs[ZIGZAG[i]] / quant[i]) for i in range(64)]
    size, value = magnitude(q[0] - previous_dc)
    bits.put(*dc_codes[size])
    bits.put(value, size)
    run = 0
    for i in range(1, 64):
        if q[i] == 0:
            run += 1
            continue
        while run > 15:
            bits.put(*ac_codes[0xF0])
            run -= 16
        size, value = magnitude(q[i])
        bits.put(*ac_codes[(run << 4) | size])
        bits.put(value, size)
        run = 0
    if run:
        bits.put(*ac_codes[0x00])
    return q[0]


def jpeg(pic):
    lq, cq = scaled(LUMA_Q), scaled(CHROMA_Q)
    planes = [[], [], []]
    for row in pic:
        for r, g, b in row:
            planes[0].append(0.299 * r + 0.587 * g + 0.114 * b - 128)
            planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b)
            planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b)
    tables = [(lq, codes(DC_LUMA), codes(AC_LUMA)), (cq, codes(DC_CHROMA), codes(AC_CHROMA)),
              (cq, codes(DC_CHROMA), codes(AC_CHROMA))]
    bits, dc = Bits(), [0, 0, 0]
    for by in range(0, H, 8):
        for bx in range(0, W, 8):
            for c in range(3):
                block = [planes[c][(by + y) * W + bx + x] for y in range(8) for x in range(8)]
                dc[c] = encode_block(bits, block, tables[c][0], tables[c][1], tables[c][2], dc[c])
    bits.flush()

    def segment(marker, payload):
        return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload

    out = bytearray(b"\xff\xd8")
    out += segment(0xE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0")
    out += segment(0xDB, bytes([0]) + bytes(lq) + bytes([1]) + bytes(cq))
    out += segment(0xC0, struct.pack(">BHHB", 8, H, W, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for tc_th, (counts, symbols) in ((0x00, DC_LUMA), (0x10, AC_LUMA), (0x01, DC_CHROMA), (0x11, AC_CHROMA)):
        out += segment(0xC4, bytes([tc_th]) + bytes(counts) + bytes(symbols))
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += bits.out + b"\xff\xd9"
    return bytes(out)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "background.jpg")
    with open(path, "wb") as f:
        f.write(jpeg(draw()))
    print("wrote", path)


if __name__ == "__main__":
    main()
