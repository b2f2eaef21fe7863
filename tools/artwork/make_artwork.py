#!/usr/bin/env python3
"""Draws the reader's nine built-in pictures and writes them as bzip2 streams.

Output:
  src/bookdata/uiimages_data.inc  - the streams as C++ byte arrays (committed;
                                    the build does not need Python)
  docs/artwork/*.png              - previews, and a sheet enlarged three times

Pictures 1-8 are overlay controls: the pixel value 0 is the transparent key
where they are blended onto the page, so nothing opaque may be exactly black
(black is stored as the value 1). They are stored blue, green, red. Picture 9,
the message window's background, is opaque and stored red, green, blue.

Shapes are antialiased by supersampling. Only the standard library is used.
Run:  python3 tools/artwork/make_artwork.py
"""

import bz2
import math
import os
import struct
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SS = 4  # samples per pixel along each axis

INK = (44, 48, 58)          # glyphs and crosses
FRAME = (138, 145, 156)     # button frames
PANEL_TOP = (255, 255, 255)
PANEL_BOTTOM = (232, 235, 240)
ACCENT = (178, 40, 48)      # the book mark's ribbon
COVER = (36, 72, 128)       # the book mark's cover
LINK = (40, 92, 172)
MSG_BG = (238, 241, 245)    # message window background (read back at (12, 12))
RULE = (196, 202, 211)
WHITE = (255, 255, 255)


# ---------------------------------------------------------------- shapes
# A shape has a bounding box (x0, y0, x1, y1) and inside(x, y) for a point in
# continuous pixel coordinates (pixel (i, j) covers i..i+1, j..j+1).

class Shape:
    def __init__(self, box, inside):
        self.box = box
        self.inside = inside


def union(*shapes):
    shapes = [s for s in shapes if s is not None]
    box = (min(s.box[0] for s in shapes), min(s.box[1] for s in shapes),
           max(s.box[2] for s in shapes), max(s.box[3] for s in shapes))

    def inside(x, y):
        for s in shapes:
            b = s.box
            if b[0] <= x <= b[2] and b[1] <= y <= b[3] and s.inside(x, y):
                return True
        return False
    return Shape(box, inside)


def minus(a, b):
    return Shape(a.box, lambda x, y: a.inside(x, y) and not b.inside(x, y))


def intersect(a, b):
    return Shape(a.box, lambda x, y: a.inside(x, y) and b.inside(x, y))


def circle(cx, cy, r):
    r2 = r * r
    return Shape((cx - r, cy - r, cx + r, cy + r),
                 lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r2)


def ring(cx, cy, r, w):
    ro, ri = (r + w / 2) ** 2, (r - w / 2) ** 2
    return Shape((cx - r - w, cy - r - w, cx + r + w, cy + r + w),
                 lambda x, y: ri <= (x - cx) ** 2 + (y - cy) ** 2 <= ro)


def rect(x0, y0, x1, y1):
    return Shape((x0, y0, x1, y1), lambda x, y: x0 <= x <= x1 and y0 <= y <= y1)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return Shape((x0, y0, x1, y1), inside)


def rounded_frame(x0, y0, x1, y1, r, w):
    return minus(rounded_rect(x0, y0, x1, y1, r),
                 rounded_rect(x0 + w, y0 + w, x1 - w, y1 - w, max(0.0, r - w)))


def polygon(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    n = len(points)

    def inside(x, y):
        c = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    return Shape((min(xs), min(ys), max(xs), max(ys)), inside)


def stroke(points, w):
    """A polyline drawn with a round pen of width w."""
    segs = list(zip(points, points[1:])) or [(points[0], points[0])]
    h2 = (w / 2) ** 2
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    pad = w / 2 + 0.01
    prepared = []
    for (ax, ay), (bx, by) in segs:
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy
        prepared.append((ax, ay, dx, dy, ll, min(ax, bx) - pad, min(ay, by) - pad,
                         max(ax, bx) + pad, max(ay, by) + pad))

    def inside(x, y):
        for ax, ay, dx, dy, ll, bx0, by0, bx1, by1 in prepared:
            if x < bx0 or x > bx1 or y < by0 or y > by1:
                continue
            t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
            px, py = ax + t * dx - x, ay + t * dy - y
            if px * px + py * py <= h2:
                return True
        return False
    return Shape((min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad), inside)


def arc_points(cx, cy, rx, ry, a0, a1, steps=None):
    """Points of an elliptical arc, angles in degrees, y downwards on screen
    (angle 90 points up)."""
    if steps is None:
        steps = max(6, int(abs(a1 - a0) / 6))
    pts = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    return pts


# ---------------------------------------------------------------- canvas

class Canvas:
    """Premultiplied colour with coverage, so overlays know what is empty."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.c = [[0.0, 0.0, 0.0] for _ in range(w * h)]
        self.a = [0.0] * (w * h)

    def fill(self, shape, colour, alpha=1.0):
        """colour is an (r, g, b) tuple or a function (x, y) -> (r, g, b)."""
        x0 = max(0, int(math.floor(shape.box[0])))
        y0 = max(0, int(math.floor(shape.box[1])))
        x1 = min(self.w - 1, int(math.ceil(shape.box[2])))
        y1 = min(self.h - 1, int(math.ceil(shape.box[3])))
        n = SS * SS
        offs = [((i + 0.5) / SS, (j + 0.5) / SS) for j in range(SS) for i in range(SS)]
        for py in range(y0, y1 + 1):
            for px in range(x0, x1 + 1):
                hits = 0
                for ox, oy in offs:
                    if shape.inside(px + ox, py + oy):
                        hits += 1
                if not hits:
                    continue
                cov = hits / n * alpha
                col = colour(px + 0.5, py + 0.5) if callable(colour) else colour
                k = py * self.w + px
                c = self.c[k]
                for ch in range(3):
                    c[ch] = c[ch] * (1 - cov) + col[ch] * cov
                self.a[k] = self.a[k] * (1 - cov) + cov

    def pixels_over(self, backdrop, key_below=None):
        """Flattens over a backdrop colour. With key_below, pixels covered less
        than that become the transparent key (None)."""
        out = []
        for k in range(self.w * self.h):
            a = self.a[k]
            if key_below is not None and a < key_below:
                out.append(None)
                continue
            c = self.c[k]
            out.append(tuple(min(255, max(0, int(round(c[ch] + (1 - a) * backdrop[ch])))) for ch in range(3)))
        return out


def lerp(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def vgradient(top, bottom, y0, y1):
    return lambda x, y: lerp(top, bottom, (y - y0) / (y1 - y0))


# ---------------------------------------------------------------- lettering
# A geometric stroke alphabet in x-height units: baseline y = 0, x-height 1,
# y up. Each glyph: (advance, list of polylines).

def garc(cx, cy, rx, ry, a0, a1, steps=None):
    """An arc in glyph units (y up)."""
    return [(x, 2 * cy - y) for x, y in arc_points(cx, cy, rx, ry, a0, a1, steps)]


def _glyphs():
    g = {}
    r = 0.42
    g["o"] = (0.92, [garc(0.46, 0.5, r, 0.46, 0, 360, 60)])
    g["u"] = (0.84, [[(0.04, 1.0), (0.04, 0.42)] + garc(0.42, 0.42, 0.38, 0.40, 180, 360, 30)[1:],
                     [(0.80, 1.0), (0.80, 0.0)]])
    g["n"] = (0.84, [[(0.04, 0.0), (0.04, 1.0)],
                     [(0.04, 0.58)] + garc(0.42, 0.58, 0.38, 0.40, 180, 0, 30)[1:] + [(0.80, 0.0)]])
    g["r"] = (0.52, [[(0.04, 0.0), (0.04, 1.0)],
                     [(0.04, 0.56)] + garc(0.42, 0.56, 0.38, 0.42, 180, 75, 20)[1:]])
    g["l"] = (0.08, [[(0.04, 0.0), (0.04, 1.48)]])
    g["i"] = (0.08, [[(0.04, 0.0), (0.04, 1.0)], [(0.04, 1.34)]])
    g["Q"] = (1.42, [garc(0.71, 0.72, 0.69, 0.74, 0, 360, 80), [(0.96, 0.28), (1.36, -0.12)]])
    g["q"] = (0.88, [garc(0.44, 0.5, 0.40, 0.46, 0, 360, 60), [(0.84, 1.0), (0.84, -0.48)]])
    g["g"] = (0.88, [garc(0.44, 0.5, 0.40, 0.46, 0, 360, 60),
                     [(0.84, 1.0), (0.84, -0.1)] + garc(0.44, -0.1, 0.40, 0.38, 0, -160, 24)[1:]])
    g["w"] = (1.20, [[(0.0, 1.0), (0.30, 0.0), (0.60, 0.80), (0.90, 0.0), (1.20, 1.0)]])
    g["."] = (0.08, [[(0.04, 0.04)]])
    return g


GLYPHS = _glyphs()
KERN = {("Q", "u"): -0.05, ("r", "l"): 0.02}


def text_shape(text, x, baseline, xh, weight, tracking=0.24):
    """Shape of a text line; x is the left edge, xh the x-height in pixels,
    weight the pen width in pixels. Returns (shape, width in pixels)."""
    parts = []
    pen = 0.0
    prev = None
    for ch in text:
        adv, lines = GLYPHS[ch]
        if prev:
            pen += KERN.get((prev, ch), 0.0)
        for line in lines:
            pts = [(x + (pen + px) * xh + weight / 2, baseline - py * xh) for px, py in line]
            parts.append(stroke(pts, weight * (1.25 if ch in "i." and len(line) == 1 else 1.0)))
        pen += adv + tracking
        prev = ch
    width = (pen - tracking) * xh + weight
    return union(*parts), width


def text_width(text, xh, weight, tracking=0.24):
    return text_shape(text, 0, 0, xh, weight, tracking)[1]


# ---------------------------------------------------------------- the book mark

def draw_book_mark(cv, ox, oy, s):
    """A small open book with a ribbon; about 26 x 22 units times s, top-left
    at (ox, oy)."""
    def P(x, y):
        return (ox + x * s, oy + y * s)

    cx = 13
    def page(side):
        pts = []
        for i in range(13):  # top edge, from the spine outwards
            t = i / 12
            pts.append((cx + side * t * 12, 3.2 - 2.0 * math.sin(t * math.pi * 0.5) + 0.6 * t * t))
        for i in range(13):  # bottom edge, back to the spine
            t = 1 - i / 12
            pts.append((cx + side * t * 12, 17.0 - 1.6 * math.sin(t * math.pi * 0.5) + 0.5 * t * t))
        return [P(x, y) for x, y in pts]

    cover = []
    for i in range(15):
        t = i / 14
        cover.append((cx - 13 + 26 * t, 19.2 - 1.8 * math.sin(math.pi * t) * 0 - 1.6 * (1 - abs(2 * t - 1)) * -1))
    cover_shape = polygon([P(0, 3.6), P(0, 17.6)] + [P(x, y) for x, y in cover[:8]] +
                          [P(x, y) for x, y in cover[7:]] + [P(26, 17.6), P(26, 3.6), P(13, 6)])
    cv.fill(cover_shape, COVER)
    for side in (-1, 1):
        pg = polygon(page(side))
        cv.fill(pg, vgradient((255, 255, 255), (236, 238, 242), oy, oy + 18 * s))
        pts = page(side)
        cv.fill(stroke(pts + [pts[0]], 0.9 * s ** 0.5), (96, 104, 118))
        for k, yy in enumerate((7.0, 10.0, 13.0)):
            x_in, x_out = cx + side * 2.5, cx + side * (10.0 - (k == 2) * 3.0)
            cv.fill(stroke([P(x_in, yy - 0.2), P(x_out, yy - 0.9)], 0.8 * s ** 0.5), (170, 176, 186))
    # the ribbon, hanging out under the book
    rx = cx + 3.2
    ribbon = polygon([P(rx, 2.4), P(rx + 3.2, 2.0), P(rx + 3.2, 23.5), P(rx + 1.6, 21.6), P(rx, 23.5)])
    cv.fill(ribbon, ACCENT)


def draw_logo(cv, ox, oy, xh, weight, mark_scale):
    """The book mark and the word "Quorlin"; (ox, oy) is the top-left."""
    draw_book_mark(cv, ox, oy + (1.48 * xh - 22 * mark_scale) / 2 + 0.1 * xh, mark_scale)
    word_x = ox + 26 * mark_scale + 0.55 * xh
    shape, width = text_shape("Quorlin", word_x, oy + 1.48 * xh, xh, weight)
    cv.fill(shape, INK)
    return word_x + width


# ---------------------------------------------------------------- the pictures

def panel(cv, x0, y0, x1, y1, r):
    """The raised button face shared by every control."""
    cv.fill(rounded_rect(x0 + 0.6, y0 + 1.2, x1 + 0.6, y1 + 1.4, r), (120, 126, 136), 0.28)  # shadow
    cv.fill(rounded_rect(x0, y0, x1, y1, r), vgradient(PANEL_TOP, PANEL_BOTTOM, y0, y1))
    cv.fill(rounded_frame(x0, y0, x1, y1, r, 1.1), FRAME)


def picture_corner_right():
    """Turned-up corner at the bottom right: the page's corner lifts along a
    diagonal fold and curls back over the page."""
    n = 47
    cv = Canvas(n, n)
    F = 33.0                 # the fold meets the edges F pixels from the corner
    tip = 0.84 * F           # how far the curled flap reaches back (u = v = tip)

    def uv(x, y):
        return n - x, n - y

    # What shows where the corner has lifted: the page below, in the flap's shadow.
    def under(x, y):
        u, v = uv(x, y)
        t = (F - (u + v)) / F   # 0 at the fold, 1 at the corner
        return lerp((176, 181, 190), (236, 238, 242), math.sqrt(max(0.0, t)))
    lifted = polygon([(n, n), (n - F, n), (n, n - F)])
    cv.fill(lifted, under)

    # The flap: from the fold to its tip, with slightly bowed sides.
    def flap_points(shrink=0.0):
        pts = []
        a = (n - F + shrink * 1.4, n)          # fold end on the bottom edge
        b = (n, n - F + shrink * 1.4)          # fold end on the right edge
        t_ = (n - tip + shrink, n - tip + shrink)
        for i in range(17):
            s = i / 16
            x = a[0] + (t_[0] - a[0]) * s
            y = a[1] + (t_[1] - a[1]) * s
            bow = 2.2 * math.sin(math.pi * s)
            pts.append((x + bow * 0.7, y - bow * 0.2))
        for i in range(1, 17):
            s = i / 16
            x = t_[0] + (b[0] - t_[0]) * s
            y = t_[1] + (b[1] - t_[1]) * s
            bow = 2.2 * math.sin(math.pi * s)
            pts.append((x - bow * 0.2, y + bow * 0.7))
        return pts

    # Soft shadow on the page around the flap.
    for k, a in ((3.2, 0.10), (2.2, 0.12), (1.2, 0.16)):
        sh = polygon([(x - k * 0.7, y - k * 0.7) for x, y in flap_points()])
        cv.fill(minus(sh, lifted), (70, 74, 82), a)

    def flap_colour(x, y):
        u, v = uv(x, y)
        t = (F - (u + v) / 1.0) / (F - 2 * tip)  # 0 at the fold, 1 at the tip
        t = max(0.0, min(1.0, -t if t < 0 else t))
        # a rolled sheet: a bright band just inside the fold, darker towards the roll
        shade = 0.80 + 0.19 * math.sin(math.pi * min(1.0, 0.25 + 0.9 * t)) - 0.10 * t * t
        base = (244, 245, 247)
        return tuple(c * shade for c in base)
    flap = polygon(flap_points())
    cv.fill(flap, flap_colour)
    pts = flap_points()
    cv.fill(stroke(pts, 0.9), (128, 134, 146))
    # the fold itself, a fine dark crease
    cv.fill(stroke([(n - F, n), (n, n - F)], 0.8), (150, 156, 166))
    # a small arrow in the lifted corner: this corner turns forward
    ax, ay = n - 9.5, n - 9.5
    cv.fill(stroke([(ax - 3.2, ay - 3.6), (ax + 0.6, ay), (ax - 3.2, ay + 3.6)], 1.7), (84, 90, 102))
    return cv


def mirrored(cv):
    m = Canvas(cv.w, cv.h)
    for y in range(cv.h):
        for x in range(cv.w):
            k = y * cv.w + x
            j = y * cv.w + (cv.w - 1 - x)
            m.c[k] = list(cv.c[j])
            m.a[k] = cv.a[j]
    return m


def picture_close():
    cv = Canvas(54, 54)
    panel(cv, 10, 9, 44, 43, 7)
    cv.fill(stroke([(20.5, 19.5), (33.5, 32.5)], 3.4), INK)
    cv.fill(stroke([(33.5, 19.5), (20.5, 32.5)], 3.4), INK)
    return cv


def picture_minimise():
    cv = Canvas(54, 54)
    panel(cv, 10, 9, 44, 43, 7)
    cv.fill(stroke([(20.0, 32.0), (34.0, 32.0)], 3.4), INK)
    return cv


def picture_logo():
    cv = Canvas(104, 53)
    panel(cv, 3, 3, 99, 48, 8)
    xh = 9.6
    weight = 1.9
    mark = 0.80
    width = 26 * mark + 0.55 * xh + text_width("Quorlin", xh, weight)
    ox = 3 + (96 - width) / 2
    oy = 3 + (45 - 1.48 * xh) / 2 - 0.6
    draw_logo(cv, ox, oy, xh, weight, mark)
    return cv


def picture_print():
    cv = Canvas(23, 23)
    panel(cv, 1, 1, 21, 21, 4)
    cv.fill(rect(7.5, 4.5, 15.5, 9.0), (250, 250, 250))
    cv.fill(minus(rect(7.0, 4.0, 16.0, 9.0), rect(8.1, 5.1, 14.9, 9.5)), INK)
    cv.fill(rounded_rect(4.0, 8.5, 19.0, 15.0, 1.6), INK)
    cv.fill(rect(6.6, 13.0, 16.4, 19.2), (252, 252, 252))
    cv.fill(minus(rect(6.6, 13.0, 16.4, 19.2), rect(7.6, 13.0, 15.4, 18.2)), INK)
    cv.fill(rect(8.5, 15.2, 14.5, 15.9), (120, 126, 136))
    cv.fill(rect(8.5, 16.9, 13.0, 17.5), (120, 126, 136))
    cv.fill(circle(16.6, 10.6, 0.8), (90, 200, 110))
    return cv


def picture_rotate():
    cv = Canvas(23, 23)
    panel(cv, 1, 1, 21, 21, 4)
    cx, cy, r = 11.5, 11.3, 5.4
    for q in range(4):
        a0 = 90 * q + 18
        a1 = 90 * q + 72
        pts = arc_points(cx, cy, r, r, a0, a1, 12)
        cv.fill(stroke(pts, 1.5), INK)
        # arrowhead at the clockwise end (the start angle, as angles run anticlockwise)
        a = math.radians(a0)
        ex, ey = cx + r * math.cos(a), cy - r * math.sin(a)
        tx, ty = math.sin(a), math.cos(a)       # clockwise tangent, screen coordinates
        nx, ny = math.cos(a), -math.sin(a)      # outward normal
        tipx, tipy = ex + tx * 3.4, ey + ty * 3.4
        cv.fill(polygon([(tipx, tipy), (ex + nx * 2.6, ey + ny * 2.6), (ex - nx * 2.6, ey - ny * 2.6)]), INK)
    return cv


def picture_back():
    cv = Canvas(23, 23)
    panel(cv, 1, 1, 21, 21, 4)
    cv.fill(stroke([(6.8, 11.3), (16.4, 11.3)], 2.2), INK)
    cv.fill(stroke([(11.0, 7.0), (6.6, 11.3), (11.0, 15.6)], 2.2), INK)
    return cv


def picture_message():
    w, h = 390, 158
    cv = Canvas(w, h)
    cv.fill(rect(0, 0, w, h), MSG_BG)
    # the white panel the texts and buttons are drawn on
    cv.fill(rect(9, 56, 380, 144), WHITE)
    cv.fill(rect(9, 56, 380, 57), RULE)      # top rule
    cv.fill(rect(9, 56, 10, 144), RULE)      # panel sides
    cv.fill(rect(379, 56, 380, 144), RULE)
    cv.fill(rect(9, 151, 380, 152), RULE)    # bottom rule
    # the logo at the top left
    draw_logo(cv, 18, 11, 16.0, 2.8, 1.32)
    # a line of link text at the top right
    xh, weight = 6.4, 1.2
    link = "www.quorlin.org"
    lw = text_width(link, xh, weight, 0.30)
    lx = 376 - lw
    shape, _ = text_shape(link, lx, 31.5, xh, weight, 0.30)
    cv.fill(shape, LINK)
    cv.fill(rect(lx, 34.0, lx + lw, 34.9), LINK, 0.75)
    # a thin frame so the borderless window stands out from what is behind it
    cv.fill(minus(rect(0, 0, w, h), rect(1, 1, w - 1, h - 1)), (142, 150, 162))
    return cv


# ---------------------------------------------------------------- output

def overlay_bytes(cv, order):
    """Controls: covered pixels over white, empty ones the key 0, and black
    lifted to the value 1."""
    out = bytearray()
    for p in cv.pixels_over(WHITE, key_below=0.32):
        if p is None:
            out += b"\0\0\0"
            continue
        r, g, b = p
        if (r, g, b) == (0, 0, 0):
            b = 1
        out += bytes((b, g, r)) if order == "bgr" else bytes((r, g, b))
    return bytes(out)


def opaque_bytes(cv):
    out = bytearray()
    for r, g, b in cv.pixels_over(WHITE):
        out += bytes((r, g, b))
    return bytes(out)


def png(path, w, h, rgb_rows):
    raw = b"".join(b"\0" + bytes(row) for row in rgb_rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def preview_rows(w, h, data, order, scale=1):
    """RGB rows for a preview; the transparent key shows as a checkerboard."""
    rows = []
    for y in range(h * scale):
        row = bytearray()
        sy = y // scale
        for x in range(w * scale):
            sx = x // scale
            k = (sy * w + sx) * 3
            p = data[k:k + 3]
            if order == "bgr":
                if p == b"\0\0\0":
                    g = 204 if ((x // 6) + (y // 6)) % 2 else 236
                    row += bytes((g, g, g))
                else:
                    row += bytes((p[2], p[1], p[0]))
            else:
                row += p
        rows.append(row)
    return rows


def main():
    corner_right = picture_corner_right()
    pictures = [
        ("corner_previous", corner_right and mirrored(corner_right), "bgr"),
        ("corner_next", corner_right, "bgr"),
        ("close", picture_close(), "bgr"),
        ("minimise", picture_minimise(), "bgr"),
        ("logo", picture_logo(), "bgr"),
        ("print", picture_print(), "bgr"),
        ("rotate", picture_rotate(), "bgr"),
        ("back", picture_back(), "bgr"),
        ("message", picture_message(), "rgb"),
    ]
    arrays = []
    art_dir = os.path.join(ROOT, "docs", "artwork")
    os.makedirs(art_dir, exist_ok=True)
    sheet = []
    for i, (name, cv, order) in enumerate(pictures, 1):
        data = opaque_bytes(cv) if order == "rgb" else overlay_bytes(cv, order)
        assert len(data) == cv.w * cv.h * 3
        stream = bz2.compress(data, 9)
        arrays.append((i, name, cv.w, cv.h, order, stream))
        png(os.path.join(art_dir, "%d-%s.png" % (i, name)), cv.w, cv.h, preview_rows(cv.w, cv.h, data, order))
        sheet.append((cv.w, cv.h, data, order))

    # One sheet, three times enlarged, for looking at the details.
    scale = 3
    gap = 8
    sw = max(w for w, _, _, _ in sheet) * scale + 2 * gap
    sh = sum(h * scale + gap for _, h, _, _ in sheet) + gap
    rows = [bytearray(b"\xff" * (sw * 3)) for _ in range(sh)]
    y = gap
    for w, h, data, order in sheet:
        for r, row in enumerate(preview_rows(w, h, data, order, scale)):
            rows[y + r][gap * 3:gap * 3 + len(row)] = row
        y += h * scale + gap
    png(os.path.join(art_dir, "sheet-x3.png"), sw, sh, rows)

    lines = ["// The reader's nine built-in pictures as bzip2 streams of width x height x 3",
             "// bytes, top row first. Generated by tools/artwork/make_artwork.py; edit",
             "// the generator, not this file.", ""]
    for i, name, w, h, order, stream in arrays:
        lines.append("// %d: %s, %d x %d, %s" % (i, name, w, h, " ".join(order.upper())))
        lines.append("static const unsigned char UiPictureStream%d[%d] = {" % (i, len(stream)))
        for k in range(0, len(stream), 20):
            lines.append("  " + ",".join("0x%02x" % b for b in stream[k:k + 20]) + ",")
        lines.append("};")
        lines.append("")
    with open(os.path.join(ROOT, "src", "bookdata", "uiimages_data.inc"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
