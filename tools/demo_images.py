#!/usr/bin/env python3
"""Draws the small PNG images the demo and the sprite benchmark carry (tests/games/demo/).

Run it again after changing a picture here; the PNG files are committed beside the games."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "games", "demo")


def write_png(name, w, h, pixel):
    """pixel(x, y) -> (r, g, b, a)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png)


CLEAR = (0, 0, 0, 0)
GREEN = (48, 208, 48, 255)
WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)


def player(frame):
    # A green block with eyes; its feet step between the two frames.
    def px(x, y):
        if 8 <= y <= 13 and (9 <= x <= 13 or 18 <= x <= 22):
            return BLACK if 10 <= y <= 12 and (x in (11, 12, 20, 21)) else WHITE
        if 2 <= x <= 29 and 2 <= y <= 25:
            return GREEN
        feet = (4 <= x <= 11, 20 <= x <= 27) if frame == 0 else (7 <= x <= 14, 17 <= x <= 24)
        if 26 <= y <= 29 and (feet[0] or feet[1]):
            return (30, 120, 30, 255)
        return CLEAR
    return px


def disc(colour, size):
    r = size / 2

    def px(x, y):
        d = ((x + 0.5 - r) ** 2 + (y + 0.5 - r) ** 2) ** 0.5
        if d > r:
            return CLEAR
        shade = 1.0 - 0.5 * d / r
        return tuple(int(c * shade) for c in colour) + (255,)
    return px


def crate(x, y):
    # A wooden crate: a dark frame, lighter boards and one diagonal brace.
    if x in (0, 15) or y in (0, 15):
        return (90, 52, 20, 255)
    if abs(x - y) <= 1:
        return (150, 96, 40, 255)
    return (196, 136, 64, 255) if y % 5 else (170, 112, 50, 255)


def tile(x, y):
    # A dark floor tile with a lighter seam on its top and left edges.
    return (40, 64, 106, 255) if x == 0 or y == 0 else (24, 48, 80, 255)


# A 5 x 7 pixel font for the score line, drawn twice as large: the characters in sheet order.
FONT_CHARS = " 0123456789:Scoer"
FONT_ROWS = {
    " ": ["", "", "", "", "", "", ""],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": [".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."],
    ":": ["", "..#..", "..#..", "", "..#..", "..#..", ""],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "c": ["", "", ".###.", "#....", "#....", "#....", ".###."],
    "o": ["", "", ".###.", "#...#", "#...#", "#...#", ".###."],
    "e": ["", "", ".###.", "#...#", "#####", "#....", ".###."],
    "r": ["", "", "#.##.", "##..#", "#....", "#....", "#...."],
}
GLYPH_W, GLYPH_H = 12, 14   # each glyph cell: the 5 x 7 pattern at twice its size, one blank column pair


def font_sheet(x, y):
    ch = FONT_CHARS[x // GLYPH_W]
    row = FONT_ROWS[ch][y // 2]
    col = (x % GLYPH_W) // 2
    return WHITE if col < len(row) and row[col] == "#" else CLEAR


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_png("player_0.png", 32, 32, player(0))
    write_png("player_1.png", 32, 32, player(1))
    write_png("ball.png", 16, 16, disc((240, 96, 32), 16))
    write_png("tile.png", 32, 32, tile)
    write_png("crate.png", 16, 16, crate)
    write_png("bench_ball.png", 32, 32, disc((64, 160, 255), 32))
    write_png("font.png", GLYPH_W * len(FONT_CHARS), GLYPH_H, font_sheet)
