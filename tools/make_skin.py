#!/usr/bin/env python3
"""Draw the default skin of the on-screen keyboard: the twelve PNG pictures of graphics/default/.

  tools/make_skin.py [output directory, default graphics/default]

Everything comes from the program's own sources, so the pictures always show what the keys type:
the glyphs of the 6x10 font (frontend/psp_font.cpp), the characters of every page, shift, cell
and button (modeChar in frontend/psp_danzeff.cpp) and the characters the mapper can type
(kbd_layout in frontend/psp_kbd.cpp; a character it cannot type is left out of the picture).
Only the Python standard library is used.

The pictures, for each page (keys = letters, nums = numbers) and shift (_c = shifted):
  keys.png, keys_t.png   150x150: the nine cells; _t (a cell other than the centre is chosen)
                          has a denser panel than the resting picture
  keys_s.png             192x192: each cell enlarged and highlighted in its own 64x64 square,
                          cell (x, y) at (64x, 64y); the keyboard copies the chosen one over
                          the page at (43x, 43y)
Each cell holds its four characters where the buttons sit: Y top, A left, X bottom, B right.
"""
import os
import re
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
FONT_W, FONT_H = 6, 10

PAGE_SIZE = 150           # a page picture
CELL_STEP = 43            # distance of neighbouring cells on a page
CELL = 64                 # a cell's square (highlight pictures)
PAGE_CELL_RADIUS = 20     # cells on a page
PAGE_CHAR_OFFSET = 12     # from a page cell's centre to its characters
HIGHLIGHT_RADIUS = 31     # an enlarged cell
HIGHLIGHT_CHAR_OFFSET = 19
PANEL_CORNER = 10         # rounding of the panel's corners

TRANSPARENT = (0, 0, 0, 0)
PANEL = {0: (16, 24, 48, 150), 1: (16, 24, 48, 215)}  # by kind: resting, choosing
CELL_FILL = {  # by (page, shift)
    (0, 0): (44, 62, 110),
    (0, 1): (96, 52, 116),
    (1, 0): (28, 92, 100),
    (1, 1): (110, 70, 36),
}
CELL_RING = (150, 170, 220)
INK = (255, 255, 255)
HIGHLIGHT_FILL = (255, 204, 51)
HIGHLIGHT_RING = (255, 255, 255)
HIGHLIGHT_INK = (0, 0, 0)

# How a character without a glyph of its own is shown.
LABELS = {3: "CL", 11: "Es", 12: "UI", 13: "F1", 14: "F2", 15: "F3", 16: "F4", 22: "Sh",
          24: "Tb", 26: "Cp", 28: "Op", 29: "Se", 30: "St"}
# Small pictures (rows of "#" and "."), centred where a character would be.
ICONS = {
    32: ["#.....#", "#.....#", "#######"],                 # SPACE
    9: ["..#....", ".##....", "#######", ".##....", "..#...."],   # DELETE
    23: ["......#", "..#...#", ".##...#", "#######", ".##....", "..#...."],  # RETURN
}


def block(path, begin, end):
    text = open(os.path.join(ROOT, path), encoding="utf-8").read()
    return text[text.index(begin):text.index(end)]


def read_font():
    """The 6x10 glyphs: 256 lists of 10 row bytes, bit 5 the leftmost pixel."""
    body = block("frontend/psp_font.cpp", "psp_font_6x10[", "};\n// END GENERATED")
    values = []
    for line in body.splitlines()[1:]:
        values += [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]{2}", line.split("//")[0])]
    assert len(values) == 256 * FONT_H, len(values)
    return [values[c * FONT_H:(c + 1) * FONT_H] for c in range(256)]


def c_char(token):
    """Value of one table entry: a character literal, a number or a C_ name."""
    token = token.strip()
    if token.startswith("'"):
        inner = token[1:-1]
        return ord({"\\'": "'", "\\\\": "\\", "\\\"": '"'}.get(inner, inner))
    if token.isdigit():
        return int(token)
    return CONTROL_NAMES[token]


def read_mode_chars():
    global CONTROL_NAMES
    body = block("frontend/psp_danzeff.cpp", "enum : int {", "// END CHARACTERS")
    CONTROL_NAMES = {m[0]: int(m[1]) for m in re.findall(r"(C_\w+) = (\d+)", body)}
    rows = re.findall(r"\{((?:'(?:\\.|[^'])'|[\w ]+)(?:,\s*(?:'(?:\\.|[^'])'|[\w ]+)){3})\},\s*// \(\d,\d\)", body)
    cells = [[c_char(t) for t in re.findall(r"'(?:\\.|[^'])'|\w+", row)] for row in rows]
    assert len(cells) == 36 and all(len(c) == 4 for c in cells), len(cells)
    return [[cells[(2 * page + shift) * 9:(2 * page + shift + 1) * 9] for shift in (0, 1)] for page in (0, 1)]


def read_typable():
    """Characters the mapper's character table finds a key for."""
    body = block("frontend/psp_kbd.cpp", "// BEGIN CHARACTER TABLE", "// END CHARACTER TABLE")
    found = set()
    for entry in re.findall(r"\{(\w+), ('(?:\\.|[^'])'|-?\w+)\}", body):
        value = entry[1]
        if value.startswith("'"):
            found.add(c_char(value))
        elif value.lstrip("-").isdigit():
            found.add(int(value))
        elif value == "KBD_UI_CHAR":
            found.add(12)
    found.discard(-1)
    return found


class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[TRANSPARENT] * w for _ in range(h)]

    def put(self, x, y, rgba):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = rgba if len(rgba) == 4 else rgba + (255,)

    def disc(self, cx, cy, r, fill, ring):
        """A filled circle around the pixel centre (cx - 0.5, cy - 0.5) with a one-pixel ring."""
        for y in range(cy - r - 1, cy + r + 1):
            for x in range(cx - r - 1, cx + r + 1):
                d2 = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
                if d2 <= r * r:
                    self.put(x, y, ring if d2 > (r - 1) ** 2 else fill)

    def panel(self, colour):
        for y in range(self.h):
            for x in range(self.w):
                dx = max(PANEL_CORNER - x, x - (self.w - 1 - PANEL_CORNER), 0)
                dy = max(PANEL_CORNER - y, y - (self.h - 1 - PANEL_CORNER), 0)
                if dx * dx + dy * dy <= PANEL_CORNER * PANEL_CORNER:
                    self.put(x, y, colour)

    def glyph(self, x0, y0, rows, ink):
        for r, bits in enumerate(rows):
            for c in range(FONT_W):
                if bits & (1 << (FONT_W - 1 - c)):
                    self.put(x0 + c, y0 + r, ink)

    def png(self, path):
        raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def draw_character(pic, font, typable, code, cx, cy, ink):
    """The character centred on (cx, cy): its glyph, its label or its icon; nothing when the
    mapper cannot type it."""
    if code not in typable:
        return
    if code in ICONS:
        rows = ICONS[code]
        x0, y0 = cx - len(rows[0]) // 2, cy - len(rows) // 2
        for r, row in enumerate(rows):
            for c, p in enumerate(row):
                if p == "#":
                    pic.put(x0 + c, y0 + r, ink)
        return
    text = LABELS.get(code, chr(code))
    x0 = cx - FONT_W * len(text) // 2
    for i, ch in enumerate(text):
        pic.glyph(x0 + FONT_W * i, cy - FONT_H // 2, font[ord(ch)], ink)


def draw_cell(pic, font, typable, chars, cx, cy, r, offset, fill, ring, ink):
    pic.disc(cx, cy, r, fill, ring)
    # Y top, A left, X bottom, B right: where the buttons sit.
    # A two-character label beside the centre moves in a little, clear of the ring.
    for code, (dx, dy) in zip(chars, ((0, -offset), (-offset, 0), (0, offset), (offset, 0))):
        if dx and len(LABELS.get(code, " ")) == 2:
            dx += 2 if dx < 0 else -2
        draw_character(pic, font, typable, code, cx + dx, cy + dy, ink)


def page_picture(font, typable, cells, page, shift, kind):
    pic = Picture(PAGE_SIZE, PAGE_SIZE)
    pic.panel(PANEL[kind])
    for i, chars in enumerate(cells):
        col, row = i % 3, i // 3
        draw_cell(pic, font, typable, chars, CELL // 2 + CELL_STEP * col, CELL // 2 + CELL_STEP * row,
                  PAGE_CELL_RADIUS, PAGE_CHAR_OFFSET, CELL_FILL[(page, shift)], CELL_RING, INK)
    return pic


def highlight_picture(font, typable, cells):
    pic = Picture(3 * CELL, 3 * CELL)
    for i, chars in enumerate(cells):
        col, row = i % 3, i // 3
        draw_cell(pic, font, typable, chars, CELL * col + CELL // 2, CELL * row + CELL // 2,
                  HIGHLIGHT_RADIUS, HIGHLIGHT_CHAR_OFFSET, HIGHLIGHT_FILL, HIGHLIGHT_RING, HIGHLIGHT_INK)
    return pic


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(os.path.join(ROOT, "graphics", "default"))
    os.makedirs(out, exist_ok=True)
    font, chars, typable = read_font(), read_mode_chars(), read_typable()
    for page, prefix in ((0, "keys"), (1, "nums")):
        for shift in (0, 1):
            cells = chars[page][shift]
            c = "_c" if shift else ""
            page_picture(font, typable, cells, page, shift, 0).png(os.path.join(out, prefix + c + ".png"))
            page_picture(font, typable, cells, page, shift, 1).png(os.path.join(out, prefix + c + "_t.png"))
            highlight_picture(font, typable, cells).png(os.path.join(out, prefix + "_s" + c + ".png"))
    print("wrote 12 pictures to", out)


if __name__ == "__main__":
    main()
