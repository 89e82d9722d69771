#!/usr/bin/env python3
"""Draws tiles.png, the walk example's tileset: eight 32 x 32 tiles in a 4 x 2 grid.

Tiles 0-3 can be walked on (grass, flowers, path, sand); 4-7 block (water, stone wall,
tree, rock: tiles.tsx marks them). Run it from this folder to redraw the picture.
"""
import random
import struct
import zlib

T, COLS, ROWS = 32, 4, 2
rnd = random.Random(7)  # a fixed seed: the same picture every time


def speckle(base, spread):
    return tuple(max(0, min(255, c + rnd.randint(-spread, spread))) for c in base)


def grass(x, y):
    return speckle((70, 150, 60), 18)


def flowers(x, y):
    if (x * 7 + y * 13) % 29 == 0 or (x * 11 + y * 5) % 37 == 0:
        return (240, 220, 60) if (x + y) % 2 else (230, 90, 120)
    return grass(x, y)


def path(x, y):
    return speckle((160, 120, 80), 14)


def sand(x, y):
    return speckle((220, 200, 140), 10)


def water(x, y):
    wave = (x + 2 * (y // 4)) % 10 < 2 and y % 4 == 0
    return (150, 190, 240) if wave else speckle((40, 90, 190), 6)


def wall(x, y):
    row = y // 8
    joint = y % 8 == 7 or (x + (row % 2) * 8) % 16 == 15
    return (70, 70, 75) if joint else speckle((140, 140, 150), 10)


def tree(x, y):
    dx, dy = x - 15.5, y - 13.5
    if dx * dx + dy * dy < 13.5 ** 2:
        return speckle((20, 90, 30), 20)
    if 13 <= x <= 18 and y >= 24:
        return (100, 60, 30)
    return grass(x, y)


def rock(x, y):
    dx, dy = (x - 15.5) / 14, (y - 16.5) / 11
    if dx * dx + dy * dy < 1:
        return speckle((120, 115, 110) if y > 14 else (165, 160, 150), 8)
    return grass(x, y)


TILES = [grass, flowers, path, sand, water, wall, tree, rock]


def main():
    w, h = T * COLS, T * ROWS
    rows = []
    for py in range(h):
        line = bytearray([0])  # filter: none
        for px in range(w):
            tile = TILES[py // T * COLS + px // T]
            line += bytes(tile(px % T, py % T))
        rows.append(bytes(line))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open("tiles.png", "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
