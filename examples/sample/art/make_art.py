#!/usr/bin/env python3
"""Draws the sample book's pictures (all original, made here).

Run from this folder: python3 make_art.py
Needs only python3; the cover's lettering is set with ImageMagick's
`convert` (Liberation fonts) when it is installed.
"""
import math
import os
import random
import shutil
import struct
import subprocess
import zlib


def write_png(path, width, height, rows, alpha=False):
    """rows: list of bytearrays, RGB or RGBA, top row first."""
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    colour = 6 if alpha else 2
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    def __init__(self, w, h, colour=(255, 255, 255)):
        self.w, self.h = w, h
        self.px = [[list(colour) for _ in range(w)] for _ in range(h)]

    def put(self, x, y, c, a=1.0):
        if 0 <= x < self.w and 0 <= y < self.h and a > 0:
            p = self.px[y][x]
            for i in range(3):
                p[i] = p[i] * (1 - a) + c[i] * a

    def fill(self, f):
        for y in range(self.h):
            for x in range(self.w):
                self.px[y][x] = list(f(x, y))

    def disc(self, cx, cy, r, c, a=1.0):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                d = math.hypot(x - cx, y - cy)
                if d <= r + 0.5:
                    self.put(x, y, c, a * min(1.0, r + 0.5 - d))

    def poly(self, pts, c, a=1.0):
        ys = [p[1] for p in pts]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            xs = []
            n = len(pts)
            for i in range(n):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
                if (y0 <= y + 0.5 < y1) or (y1 <= y + 0.5 < y0):
                    xs.append(x0 + (y + 0.5 - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(max(0, int(round(xs[i]))), min(self.w, int(round(xs[i + 1])))):
                    self.put(x, y, c, a)

    def line(self, x0, y0, x1, y1, c, width=1.0, a=1.0):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            t = i / steps
            self.disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, c, a * 0.5)

    def save(self, path):
        rows = []
        for y in range(self.h):
            r = bytearray()
            for p in self.px[y]:
                r += bytes(max(0, min(255, int(round(v)))) for v in p)
            rows.append(r)
        write_png(path, self.w, self.h, rows)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def night_sea(w, h, horizon, seed):
    rnd = random.Random(seed)
    c = Canvas(w, h)
    top, low = (12, 20, 48), (70, 86, 128)
    sea_hi, sea_lo = (28, 44, 78), (8, 14, 30)
    def f(x, y):
        if y < horizon:
            return mix(top, low, (y / horizon) ** 1.6)
        t = (y - horizon) / (h - horizon)
        base = mix(sea_hi, sea_lo, t ** 0.7)
        ripple = math.sin(x * 0.09 + y * y * 0.004) * math.sin(x * 0.023 - y * 0.31)
        return tuple(v + ripple * 6 * (1 - t) for v in base)
    c.fill(f)
    for _ in range(w * horizon // 700):
        x, y = rnd.randrange(w), rnd.randrange(int(horizon * 0.85))
        c.disc(x, y, rnd.choice([0.4, 0.5, 0.6, 0.9]), (255, 250, 230), rnd.uniform(0.4, 1.0))
    return c


def lighthouse(c, x, base, height, beam_dir=1, beam=True):
    dark = (10, 12, 20)
    top_w, bottom_w = height * 0.09, height * 0.16
    c.poly([(x - bottom_w / 2, base), (x + bottom_w / 2, base), (x + top_w / 2, base - height),
            (x - top_w / 2, base - height)], (232, 226, 214))
    for k in range(1, 4):  # red bands
        y0 = base - height * (k / 4.0) + height * 0.05
        y1 = y0 + height * 0.09
        w0 = bottom_w + (top_w - bottom_w) * ((base - y0) / height)
        w1 = bottom_w + (top_w - bottom_w) * ((base - y1) / height)
        c.poly([(x - w0 / 2, y0), (x + w0 / 2, y0), (x + w1 / 2, y1), (x - w1 / 2, y1)], (170, 40, 36))
    lamp = base - height - height * 0.07
    c.poly([(x - top_w * 0.8, base - height), (x + top_w * 0.8, base - height),
            (x + top_w * 0.8, lamp), (x - top_w * 0.8, lamp)], dark)
    c.disc(x, lamp + height * 0.035, top_w * 0.45, (255, 236, 160))
    c.poly([(x - top_w * 0.9, lamp), (x + top_w * 0.9, lamp), (x, lamp - height * 0.08)], dark)
    if beam:
        ly = lamp + height * 0.035
        for k, spread in enumerate((10, 22, 36)):  # a soft wedge of light
            far = x + beam_dir * 420
            c.poly([(x, ly - 1), (far, ly - spread - 6), (far, ly + spread * 0.6)], (255, 240, 190), 0.07)


def island(c, x0, x1, base, peak, colour, seed):
    rnd = random.Random(seed)
    pts = [(x0, base)]
    n = 24
    for i in range(n + 1):
        t = i / n
        hump = math.sin(math.pi * t) ** 0.8
        pts.append((x0 + (x1 - x0) * t, base - peak * hump * (0.85 + 0.15 * rnd.random())))
    pts.append((x1, base))
    c.poly(pts, colour)


def cover():
    w, h = 432, 550
    c = night_sea(w, h, 330, 7)
    c.disc(350, 185, 22, (250, 244, 220))         # moon
    c.disc(340, 180, 20, (22, 32, 66), 0.92)        # its shadowed part
    island(c, -20, 260, 340, 60, (14, 18, 30), 3)
    lighthouse(c, 150, 292, 120, 1)
    island(c, 300, 470, 336, 18, (16, 20, 34), 5)
    for i in range(40):                              # moon path on the water
        y = 345 + i * 5
        c.line(300 - i * 0.8, y, 360 + i * 0.8, y, (230, 220, 180), 1.2, 0.25 * (1 - i / 40))
    c.save("cover-base.png")
    if shutil.which("convert"):
        subprocess.run(["convert", "cover-base.png",
                        "-font", "Liberation-Serif-Bold", "-pointsize", "34", "-fill", "#F4EBD0",
                        "-gravity", "north", "-annotate", "+0+34", "The Harbour of\nSmall Lights",
                        "-font", "Liberation-Serif-Italic", "-pointsize", "17", "-fill", "#D8CFB4",
                        "-gravity", "south", "-annotate", "+0+40", "An almanac of the Merrow Isles",
                        "-define", "png:exclude-chunks=date,time", "+set", "date:create", "+set", "date:modify",
                        "cover.png"], check=True)
        os.remove("cover-base.png")
    else:
        os.replace("cover-base.png", "cover.png")


def paper():
    rnd = random.Random(11)
    c = Canvas(64, 64)
    c.fill(lambda x, y: (252 - rnd.random() * 4, 248 - rnd.random() * 4, 238 - rnd.random() * 5))
    c.save("paper.png")


def dusk():  # soft gradients: stored in the HWL form
    w, h = 352, 224
    c = Canvas(w, h)
    def f(x, y):
        if y < 150:
            t = y / 150
            return mix((250, 176, 120), (120, 110, 170), 1 - t) if t > 0.2 else mix((90, 90, 160), (250, 176, 120), t / 0.2)
        t = (y - 150) / (h - 150)
        return mix((90, 84, 120), (30, 34, 60), t)
    c.fill(f)
    c.disc(250, 140, 22, (255, 214, 150), 0.9)
    island(c, 40, 230, 152, 34, (40, 36, 56), 8)
    lighthouse(c, 120, 122, 64, -1, False)
    for i in range(12):
        y = 160 + i * 5
        c.line(230 - i, y, 270 + i, y, (255, 210, 150), 1.0, 0.35 * (1 - i / 12))
    c.save("dusk.png")


def aurora():  # HWL form
    w, h = 352, 208
    rnd = random.Random(4)
    c = night_sea(w, h, 160, 9)
    for band in range(3):
        for x in range(w):
            y0 = 40 + band * 22 + 18 * math.sin(x * 0.02 + band) + 8 * math.sin(x * 0.057 + band * 2)
            for y in range(int(y0) - 30, int(y0) + 4):
                t = (y0 - y) / 30
                c.put(x, y, (90, 230, 160) if band != 1 else (120, 200, 230), 0.22 * (1 - t) * (0.6 + 0.4 * math.sin(x * 0.11 + band)))
    island(c, 160, 380, 164, 22, (10, 14, 24), 2)
    c.save("aurora.png")


def chart():  # flat colours and lines: plain form
    w, h = 340, 220
    c = Canvas(w, h, (214, 230, 236))
    rnd = random.Random(21)
    for k in range(0, w, 20):
        c.line(k, 0, k, h, (196, 214, 222), 1)
    for k in range(0, h, 20):
        c.line(0, k, w, k, (196, 214, 222), 1)
    isles = [(70, 60, 34), (170, 120, 46), (265, 70, 26), (240, 170, 20), (95, 165, 18)]
    for cx, cy, r in isles:
        pts = []
        for i in range(30):
            a = i / 30 * 2 * math.pi
            rr = r * (0.75 + 0.25 * math.sin(a * 3 + cx) + 0.1 * rnd.random())
            pts.append((cx + rr * math.cos(a), cy + rr * 0.7 * math.sin(a)))
        c.poly([(x + 3, y + 3) for x, y in pts], (180, 200, 208))
        c.poly(pts, (236, 222, 182))
        c.poly([(cx + (x - cx) * 0.55, cy + (y - cy) * 0.55) for x, y in pts], (186, 200, 150))
    for (x0, y0), (x1, y1) in [((70, 60), (170, 120)), ((170, 120), (265, 70)), ((170, 120), (240, 170)),
                               ((170, 120), (95, 165))]:
        n = 20
        for i in range(0, n, 2):
            a, b = i / n, (i + 1) / n
            c.line(x0 + (x1 - x0) * a, y0 + (y1 - y0) * a, x0 + (x1 - x0) * b, y0 + (y1 - y0) * b, (120, 80, 60), 1.2)
    for cx, cy, _ in isles[:3]:
        c.disc(cx, cy - 2, 2.5, (170, 40, 36))
    # compass
    cx, cy = 300, 190
    c.poly([(cx, cy - 22), (cx + 5, cy), (cx, cy + 22), (cx - 5, cy)], (60, 60, 70))
    c.poly([(cx - 22, cy), (cx, cy - 5), (cx + 22, cy), (cx, cy + 5)], (110, 110, 120))
    c.disc(cx, cy, 3, (214, 230, 236))
    c.line(0, 0, w - 1, 0, (90, 100, 110), 1)
    c.line(0, h - 1, w - 1, h - 1, (90, 100, 110), 1)
    c.line(0, 0, 0, h - 1, (90, 100, 110), 1)
    c.line(w - 1, 0, w - 1, h - 1, (90, 100, 110), 1)
    c.save("chart.png")


def tides():  # line art: plain form
    w, h = 340, 150
    c = Canvas(w, h, (250, 246, 236))  # the paper's colour
    c.line(20, 120, 330, 120, (80, 80, 80), 1)
    c.line(20, 20, 20, 120, (80, 80, 80), 1)
    prev = None
    for x in range(20, 331):
        t = (x - 20) / 310 * 4 * math.pi
        y = 70 - 38 * math.sin(t) * (0.8 + 0.2 * math.cos(t / 4))
        if prev:
            c.line(prev[0], prev[1], x, y, (36, 84, 140), 2.0)
        prev = (x, y)
    for k in range(5):
        x = 20 + k * 310 / 4
        c.line(x, 120, x, 124, (80, 80, 80), 1)
    c.save("tides.png")


def gull():  # small picture with transparency, stands in a line of text
    w, h = 18, 12
    rows = []
    for y in range(h):
        r = bytearray()
        for x in range(w):
            u = abs(x - 8.5) / 8.5
            # An "M": body low in the middle, shoulders high, tips down.
            wing = 5 - 4 * (u / 0.35) if u < 0.35 else 1 + 6 * ((u - 0.35) / 0.65) ** 1.3
            d = abs(y - wing)
            a = max(0.0, min(1.0, 1.6 - d)) if abs(u) <= 1 else 0
            r += bytes((40, 44, 56, int(a * 255)))
        rows.append(r)
    write_png("gull.png", w, h, rows, alpha=True)


if __name__ == "__main__":
    cover()
    paper()
    dusk()
    aurora()
    chart()
    tides()
    gull()
