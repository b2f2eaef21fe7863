#!/usr/bin/env python3
"""Draws the reader's program icon and its link cursor.

Writes src/app/resources/quorlin.ico (an open book whose lower right corner
is turned up, 16, 24, 32, 48 and 256 pixels, 32-bit with alpha),
src/app/resources/handpoint.cur (a pointing hand, 32 x 32, monochrome, hot
spot at the tip of the finger) and the same icon as PNG files for the desktop's
icon theme, data/icons/hicolor/NxN/apps/quorlin.png (the icon's sizes and 64
and 128). Standard library only; the output is the same
on every run, so the committed files can be checked against it:

    tools/artwork/make_icons.py            # write the files
    tools/artwork/make_icons.py --check    # exit 1 if they differ
    tools/artwork/make_icons.py --preview DIR   # also write PNG previews
"""

import os
import struct
import sys
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
OUT_DIR = os.path.join(ROOT, "src", "app", "resources")
ICON_SIZES = (16, 24, 32, 48, 256)
THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)

# ---------------------------------------------------------------- geometry


def inside(poly, x, y):
    """Even-odd point in polygon test."""
    c = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > y) != (y2 > y):
            t = (y - y1) / (y2 - y1)
            if x < x1 + t * (x2 - x1):
                c = not c
    return c


def near_polyline(points, closed, width, x, y):
    n = len(points)
    last = n if closed else n - 1
    for i in range(last):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        dx, dy = x2 - x1, y2 - y1
        ll = dx * dx + dy * dy
        t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / ll))
        px, py = x1 + t * dx, y1 + t * dy
        if (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2:
            return True
    return False


def reflect(p, a, b):
    """Mirror point p across the line through a and b."""
    ax, ay = a
    dx, dy = b[0] - ax, b[1] - ay
    ll = dx * dx + dy * dy
    t = ((p[0] - ax) * dx + (p[1] - ay) * dy) / ll
    fx, fy = ax + t * dx, ay + t * dy
    return (2 * fx - p[0], 2 * fy - p[1])


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


# ---------------------------------------------------------------- the icon

COVER = (0x1F, 0x4E, 0x79)
COVER_EDGE = (0x12, 0x30, 0x4C)
PAGE = (0xFF, 0xFF, 0xFF)
PAGE_EDGE = (0x6B, 0x7B, 0x8C)
TEXT = (0x9A, 0xA6, 0xB2)
FLAP = (0xD4, 0xDE, 0xE8)
SPINE = (0xB8, 0xC2, 0xCC)


def book_shapes(size):
    """The icon as a list of (kind, points, colour[, width]) in unit coordinates, back to front."""
    cover = [(0.03, 0.20), (0.50, 0.27), (0.97, 0.20), (0.97, 0.86), (0.50, 0.93), (0.03, 0.86)]
    left = [(0.08, 0.12), (0.50, 0.19), (0.50, 0.86), (0.08, 0.79)]
    corner = (0.92, 0.79)
    fold_a, fold_b = (0.92, 0.57), (0.71, 0.826)
    right = [(0.50, 0.19), (0.92, 0.12), fold_a, fold_b, (0.50, 0.86)]
    flap = [fold_a, fold_b, reflect(corner, fold_a, fold_b)]
    shapes = [
        ("fill", cover, COVER),
        ("line", cover, COVER_EDGE, 0.035),
        ("fill", left, PAGE),
        ("fill", right, PAGE),
    ]
    # Lines of text, following the slant of the pages; fewer when small.
    rows = 2 if size <= 16 else (3 if size <= 24 else 5)
    for page, (x0, x1), slope in (("l", (0.14, 0.44), 0.07 / 0.42), ("r", (0.56, 0.86), -0.07 / 0.42)):
        for i in range(rows):
            y = 0.30 + i * (0.42 / rows)
            if page == "r" and y > 0.52:
                x1 = 0.78 - (y - 0.52) * 0.6
            top0 = y + (x0 - (0.08 if page == "l" else 0.50)) * slope
            top1 = y + (x1 - (0.08 if page == "l" else 0.50)) * slope
            shapes.append(("line", [(x0, top0), (x1, top1)], TEXT, 0.045 if size <= 16 else 0.03))
    shapes += [
        ("line", left, PAGE_EDGE, 0.03),
        ("line", right, PAGE_EDGE, 0.03),
        ("line", [(0.50, 0.19), (0.50, 0.86)], SPINE, 0.025),
        ("fill", flap, FLAP),
        ("line", flap, PAGE_EDGE, 0.03),
    ]
    return shapes


def render(shapes, size, samples=4):
    """Supersampled RGBA rows, top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    colour = None
                    for shape in shapes:
                        kind, pts, col = shape[0], shape[1], shape[2]
                        if kind == "fill" and inside(pts, x, y):
                            colour = col
                        elif kind == "line" and near_polyline(pts, len(pts) > 2, max(shape[3], 1.0 / size), x, y):
                            colour = col
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = samples * samples
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                            round(255 * acc[3] / n)))
        rows.append(row)
    return rows


def bmp_entry(rows):
    """An icon image in the DIB form: 32-bit BGRA rows bottom-up, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + mask


def png(rows):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            raw += bytes(px)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def icon_file(images):
    """ICO container: (size, image bytes) pairs."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def make_icon(previews):
    images = []
    for size in THEME_SIZES:
        rows = render(book_shapes(size), size, samples=4 if size < 256 else 2)
        previews["icon-%d" % size] = rows
        if size in ICON_SIZES:
            images.append((size, png(rows) if size >= 256 else bmp_entry(rows)))
    return icon_file(images)


def theme_icons(previews):
    """The icon theme's files: relative path under the root -> PNG bytes."""
    return {os.path.join("data", "icons", "hicolor", "%dx%d" % (size, size), "apps", "quorlin.png"):
            png(previews["icon-%d" % size]) for size in THEME_SIZES}


# ---------------------------------------------------------------- the cursor


# Pixel art: '#' black, 'o' white, anything else transparent. The hot spot is
# the top of the finger.
HAND = """
.........##
........#oo#
........#oo#
........#oo#
........#oo#
........#oo###
........#oo#oo###
........#oo#oo#oo##
........#oo#oo#oo#o#
...##...#oo#oo#oo#oo#
...#oo#.#oooooooooooo#
...#ooo##oooooooooooo#
....#ooo#oooooooooooo#
.....#ooooooooooooooo#
.....#ooooooooooooooo#
......#ooooooooooooo#
......#ooooooooooooo#
.......#ooooooooooo#
.......#ooooooooooo#
.......#############
"""
HAND_HOT_SPOT = (9, 0)


def make_cursor(previews):
    size = 32
    art = HAND.strip("\n").split("\n")
    colour = []  # None transparent, 0 black, 1 white
    for y in range(size):
        line = art[y] if y < len(art) else ""
        colour.append([{"#": 0, "o": 1}.get(line[x] if x < len(line) else ".") for x in range(size)])
    previews["cursor"] = [[(0, 0, 0, 0) if c is None else ((0, 0, 0, 255) if c == 0 else (255, 255, 255, 255))
                           for c in row] for row in colour]
    stride = 4
    xor = bytearray()
    andm = bytearray()
    for row in reversed(colour):
        xb, ab = bytearray(stride), bytearray(stride)
        for x, c in enumerate(row):
            if c is None:
                ab[x // 8] |= 0x80 >> (x % 8)
            elif c == 1:
                xb[x // 8] |= 0x80 >> (x % 8)
        xor += xb
        andm += ab
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, len(xor) + len(andm), 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = header + palette + xor + andm
    hot_x, hot_y = HAND_HOT_SPOT
    return struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", size, size, 2, 0, hot_x, hot_y, len(image), 22) + image


# ---------------------------------------------------------------- main


def main(argv):
    previews = {}
    files = {os.path.join(OUT_DIR, "quorlin.ico"): make_icon(previews),
             os.path.join(OUT_DIR, "handpoint.cur"): make_cursor(previews)}
    files.update({os.path.join(ROOT, name): data for name, data in theme_icons(previews).items()})
    if "--check" in argv:
        stale = [os.path.relpath(name, ROOT) for name, data in files.items()
                 if not os.path.exists(name) or open(name, "rb").read() != data]
        if stale:
            print("out of date: " + ", ".join(stale) + " (run tools/artwork/make_icons.py)")
            return 1
        return 0
    for name, data in files.items():
        os.makedirs(os.path.dirname(name), exist_ok=True)
        with open(name, "wb") as f:
            f.write(data)
    if "--preview" in argv:
        target = argv[argv.index("--preview") + 1]
        os.makedirs(target, exist_ok=True)
        for name, rows in previews.items():
            scale = max(1, 256 // len(rows))
            big = [[px for px in row for _ in range(scale)] for row in rows for _ in range(scale)]
            with open(os.path.join(target, name + ".png"), "wb") as f:
                f.write(png(big))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
