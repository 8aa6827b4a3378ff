#!/usr/bin/python3
"""Draws Vantorel's pictures from simple shapes and writes them as PNG files.

    resources/about.png                          About picture, 200 x 139, 24-bit RGB
    resources/about@2x.png                       the same drawn at twice the size, 400 x 278
    resources/MAINICON.png                       window icon, 32 x 32, 16-entry palette
    packaging/icons/hicolor/NxN/apps/vantorel.png  desktop icons, RGBA

Only the standard library is used, and nothing depends on the clock, the
locale or the machine, so running it again gives the same bytes. The files it
writes are committed; the build does not run it.

    draw_pictures.py              rewrite the committed files in this checkout
    draw_pictures.py --out DIR    write the same tree under DIR instead
"""

import argparse
import math
import os
import struct
import zlib

HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


# --------------------------------------------------------------------------
# PNG output

def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_rows(rows, bpp):
    """Adaptive filtering: each row takes the filter with the smallest sum of
    absolute (signed) residuals, the usual libpng heuristic."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for row in rows:
        candidates = []
        n = len(row)
        sub = bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 255 for i in range(n))
        up = bytes((row[i] - prev[i]) & 255 for i in range(n))
        avg = bytes((row[i] - (((row[i - bpp] if i >= bpp else 0) + prev[i]) >> 1)) & 255
                    for i in range(n))
        pth = bytes((row[i] - _paeth(row[i - bpp] if i >= bpp else 0, prev[i],
                                     prev[i - bpp] if i >= bpp else 0)) & 255
                    for i in range(n))
        for ftype, data in enumerate((bytes(row), sub, up, avg, pth)):
            cost = sum(v if v < 128 else 256 - v for v in data)
            candidates.append((cost, ftype, data))
        cost, ftype, data = min(candidates, key=lambda c: (c[0], c[1]))
        out.append(ftype)
        out += data
        prev = bytes(row)
    return bytes(out)


def write_png(path, width, height, colour_type, bit_depth, rows, palette=None, trns=None):
    """rows: one bytes object per scanline, already packed for the bit depth."""
    bpp = {2: 3, 6: 4, 3: 1}[colour_type]
    raw = _filter_rows(rows, bpp) if colour_type != 3 else b"".join(b"\0" + r for r in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0))
    png += _chunk(b"sRGB", b"\0")
    if palette is not None:
        png += _chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        png += _chunk(b"tRNS", bytes(trns))
    png += _chunk(b"IDAT", zlib.compress(raw, 9))
    png += _chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


# --------------------------------------------------------------------------
# Shapes: each is a predicate inside(x, y) with a bounding box, in picture
# coordinates (x to the right, y down, pixel (i, j) covers [i, i+1) x [j, j+1)).

class Shape:
    def __init__(self, inside, bbox):
        self.inside = inside
        self.bbox = bbox

    def __or__(self, other):
        a, b = self, other
        return Shape(lambda x, y: a.inside(x, y) or b.inside(x, y),
                     (min(a.bbox[0], b.bbox[0]), min(a.bbox[1], b.bbox[1]),
                      max(a.bbox[2], b.bbox[2]), max(a.bbox[3], b.bbox[3])))

    def __sub__(self, other):
        a, b = self, other
        return Shape(lambda x, y: a.inside(x, y) and not b.inside(x, y), a.bbox)

    def __and__(self, other):
        a, b = self, other
        return Shape(lambda x, y: a.inside(x, y) and b.inside(x, y),
                     (max(a.bbox[0], b.bbox[0]), max(a.bbox[1], b.bbox[1]),
                      min(a.bbox[2], b.bbox[2]), min(a.bbox[3], b.bbox[3])))


def rect(x0, y0, x1, y1):
    return Shape(lambda x, y: x0 <= x < x1 and y0 <= y < y1, (x0, y0, x1, y1))


def ellipse(cx, cy, rx, ry=None):
    ry = rx if ry is None else ry
    return Shape(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0,
                 (cx - rx, cy - ry, cx + rx, cy + ry))


def polygon(points):
    pts = list(points)

    def inside(x, y):
        hit = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit

    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return Shape(inside, (min(xs), min(ys), max(xs), max(ys)))


def capsule(x0, y0, x1, y1, r):
    """A line segment drawn with a round pen of radius r."""
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= r * r

    return Shape(inside, (min(x0, x1) - r, min(y0, y1) - r, max(x0, x1) + r, max(y0, y1) + r))


def polyline(points, r):
    shape = None
    for (xa, ya), (xb, yb) in zip(points, points[1:]):
        seg = capsule(xa, ya, xb, yb, r)
        shape = seg if shape is None else shape | seg
    return shape


def rounded_rect(x0, y0, x1, y1, r):
    core = rect(x0 + r, y0, x1 - r, y1) | rect(x0, y0 + r, x1, y1 - r)
    for cx, cy in ((x0 + r, y0 + r), (x1 - r, y0 + r), (x0 + r, y1 - r), (x1 - r, y1 - r)):
        core = core | ellipse(cx, cy, r)
    return core


def below_curve(f, x0, x1, ytop, ybottom):
    """Everything below the curve y = f(x) (down to ybottom)."""
    return Shape(lambda x, y: f(x) <= y < ybottom, (x0, ytop, x1, ybottom))


# --------------------------------------------------------------------------
# Canvas with supersampled coverage and straight alpha compositing.

class Canvas:
    """A picture of width x height units drawn at `scale` pixels per unit:
    shapes and colour functions are given in units, so one drawing gives the
    same picture at any scale (scale 1 is one pixel per unit)."""

    def __init__(self, width, height, colour=(0, 0, 0), alpha=0.0, scale=1):
        self.scale = scale
        self.w, self.h = width * scale, height * scale
        self.rgb = [[list(map(float, colour)) for _ in range(self.w)] for _ in range(self.h)]
        self.a = [[alpha] * self.w for _ in range(self.h)]

    def paint(self, shape, colour, opacity=1.0, samples=4):
        """Paints shape with colour (an RGB tuple, or a function of the pixel
        centre giving one) over what is there."""
        k = self.scale
        bx0, by0, bx1, by1 = (v * k for v in shape.bbox)
        x0, y0 = max(0, int(math.floor(bx0))), max(0, int(math.floor(by0)))
        x1, y1 = min(self.w, int(math.ceil(bx1)) + 1), min(self.h, int(math.ceil(by1)) + 1)
        offs = [(n + 0.5) / samples for n in range(samples)]
        total = samples * samples
        for j in range(y0, y1):
            for i in range(x0, x1):
                n = 0
                for oy in offs:
                    for ox in offs:
                        if shape.inside((i + ox) / k, (j + oy) / k):
                            n += 1
                if n:
                    c = colour((i + 0.5) / k, (j + 0.5) / k) if callable(colour) else colour
                    self._blend(i, j, c, opacity * n / total)

    def _blend(self, i, j, c, a):
        da = self.a[j][i]
        oa = a + da * (1.0 - a)
        if oa <= 0.0:
            return
        d = self.rgb[j][i]
        for k in range(3):
            d[k] = (c[k] * a + d[k] * da * (1.0 - a)) / oa
        self.a[j][i] = oa

    def byte_rgb(self, i, j):
        return tuple(max(0, min(255, int(v + 0.5))) for v in self.rgb[j][i])

    def byte_alpha(self, i, j):
        return max(0, min(255, int(self.a[j][i] * 255.0 + 0.5)))


def mix(c0, c1, t):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def hexcolour(text):
    return tuple(int(text[k:k + 2], 16) for k in (1, 3, 5))


# --------------------------------------------------------------------------
# The About picture: a country road under a morning sky, a red car driving
# past a fuel pump. The window shows only the top 129 of its 139 rows, so the
# bottom strip holds nothing but grass.

ABOUT_W, ABOUT_H = 200, 139


def draw_about(scale=1):
    """The About picture at `scale` pixels per design pixel (1: 200 x 139,
    2: 400 x 278 for screens at twice the density)."""
    cv = Canvas(ABOUT_W, ABOUT_H, (0, 0, 0), 1.0, scale)

    sky_top, sky_low = hexcolour("#3f86d1"), hexcolour("#d8eef8")
    cv.paint(rect(0, 0, ABOUT_W, 80), lambda x, y: mix(sky_top, sky_low, y / 70.0), samples=1)

    # Sun with a soft glow.
    sun = hexcolour("#ffd54f")
    for r, op in ((22, 0.12), (17, 0.2)):
        cv.paint(ellipse(160, 27, r), hexcolour("#fff3c4"), op)
    cv.paint(ellipse(160, 27, 12), sun)

    # Clouds: overlapping ellipses.
    cloud = hexcolour("#ffffff")
    for cx, cy in ((30, 25), (70, 15)):
        puffs = (ellipse(cx, cy, 14, 6) | ellipse(cx - 8, cy + 1, 8, 5) |
                 ellipse(cx + 3, cy - 4, 8, 6) | ellipse(cx + 11, cy + 1, 7, 4))
        cv.paint(puffs, cloud, 0.92)
    cv.paint(ellipse(124, 40, 10, 3) | ellipse(130, 38, 6, 3), cloud, 0.7)

    # Two bands of hills, the far one hazier.
    def far(x):
        return 58 + 5 * math.sin(x / 17.0 + 0.4) + 3 * math.sin(x / 7.3 + 1.7)

    def near(x):
        return 72 + 6 * math.sin(x / 26.0 + 2.2) + 2.5 * math.sin(x / 11.0)

    far_hi, far_lo = hexcolour("#8fbf9a"), hexcolour("#7aae84")
    cv.paint(below_curve(far, 0, ABOUT_W, 45, 100), lambda x, y: mix(far_hi, far_lo, (y - 50) / 30))
    near_hi, near_lo = hexcolour("#67ad4f"), hexcolour("#3f8a3a")
    cv.paint(below_curve(near, 0, ABOUT_W, 60, ABOUT_H),
             lambda x, y: mix(near_hi, near_lo, (y - 66) / 30))

    # A few trees on the near hill.
    trunk, leaf, leaf_dark = hexcolour("#6d4c32"), hexcolour("#2f7d32"), hexcolour("#23632a")
    for tx, s in ((18, 1.0), (27, 0.8), (112, 0.9), (134, 1.1)):
        base = near(tx) + 3
        cv.paint(rect(tx - 0.8 * s, base - 6 * s, tx + 0.8 * s, base + 1), trunk)
        cv.paint(ellipse(tx, base - 9 * s, 4.5 * s, 5.5 * s), leaf)
        cv.paint(ellipse(tx + 1.5 * s, base - 8 * s, 2.8 * s, 3.6 * s), leaf_dark, 0.6)

    # Concrete forecourt and the fuel pump at the far side of the road.
    cv.paint(polygon([(140, 96), (196, 96), (190, 90), (146, 90)]), hexcolour("#b9b4a8"))
    pump, pump_dark = hexcolour("#e8a317"), hexcolour("#b97a0c")
    cv.paint(rect(154, 60, 176, 93), pump)
    cv.paint(rect(171, 60, 176, 93), pump_dark)
    cv.paint(rounded_rect(152, 55, 178, 62, 2), hexcolour("#c0392b"))
    cv.paint(rect(157, 65, 172, 74), hexcolour("#263238"))
    cv.paint(rect(159, 67, 170, 69), hexcolour("#7cf29b"))
    cv.paint(rect(159, 70.5, 166, 72), hexcolour("#7cf29b"), 0.7)
    cv.paint(ellipse(164.5, 82, 4.2), hexcolour("#fff8e1"))
    drop = (ellipse(164.5, 83.3, 2.2) |
            polygon([(162.4, 82.7), (164.5, 78.8), (166.6, 82.7)]))
    cv.paint(drop, hexcolour("#c0392b"))
    hose = hexcolour("#202020")
    cv.paint(polyline([(176, 70), (181, 74), (183, 84), (181, 90), (178, 86), (178, 78)], 0.9), hose)
    cv.paint(rect(176.5, 74, 180, 80), hexcolour("#455a64"))

    # Grass verge, road with kerbs and a dashed centre line.
    cv.paint(rect(0, 95, ABOUT_W, 98), hexcolour("#5b9a45"))
    road = hexcolour("#54575c")
    cv.paint(rect(0, 98, ABOUT_W, 124), road)
    edge = hexcolour("#d9d9d9")
    cv.paint(rect(0, 99, ABOUT_W, 100), edge)
    cv.paint(rect(0, 122, ABOUT_W, 123), edge)
    for x in range(-4, ABOUT_W, 20):
        cv.paint(rect(x, 110, x + 11, 112), hexcolour("#f5f5f0"))

    # Grass in the front; this is also the strip the window leaves unseen.
    front_hi, front_lo = hexcolour("#4f9a3e"), hexcolour("#3a7a30")
    cv.paint(rect(0, 124, ABOUT_W, ABOUT_H), lambda x, y: mix(front_hi, front_lo, (y - 124) / 15))
    for gx in range(3, ABOUT_W, 9):
        cv.paint(polygon([(gx, 128), (gx + 1.2, 124.5), (gx + 2.4, 128)]), hexcolour("#6cb34f"), 0.8)

    # The car, side view, heading right, with speed lines behind it.
    cx0 = 40
    cv.paint(ellipse(cx0 + 31, 119.5, 34, 2.6), hexcolour("#2c2e31"), 0.55)
    for ly, lx in ((104, 8), (109, 2), (114, 10)):
        cv.paint(capsule(lx, ly, lx + 18, ly, 0.7), hexcolour("#e6e6e6"), 0.8)
    body_col, body_dark = hexcolour("#d2322d"), hexcolour("#9e1f1b")
    body = polygon([(cx0, 116), (cx0 - 1, 108), (cx0 + 3, 103), (cx0 + 13, 101), (cx0 + 20, 92),
                    (cx0 + 42, 92), (cx0 + 51, 101), (cx0 + 61, 103), (cx0 + 64, 108),
                    (cx0 + 63, 116)])
    cv.paint(body, body_col)
    cv.paint(body & rect(cx0 - 2, 111, cx0 + 66, 117), body_dark)
    glass = hexcolour("#bfe3f5")
    cv.paint(polygon([(cx0 + 17, 101), (cx0 + 22, 94.5), (cx0 + 30, 94.5), (cx0 + 30, 101)]), glass)
    cv.paint(polygon([(cx0 + 32.5, 101), (cx0 + 32.5, 94.5), (cx0 + 41, 94.5), (cx0 + 48, 101)]),
             glass)
    cv.paint(rect(cx0 + 30, 94, cx0 + 32.5, 110), body_col)
    cv.paint(capsule(cx0 + 5, 106, cx0 + 57, 106, 0.45), body_dark, 0.8)
    cv.paint(rect(cx0 + 23, 103.5, cx0 + 27, 104.5), hexcolour("#f0f0f0"))
    cv.paint(rect(cx0 + 36, 103.5, cx0 + 40, 104.5), hexcolour("#f0f0f0"))
    cv.paint(ellipse(cx0 + 62, 105.5, 1.6, 1.4), hexcolour("#fff59d"))
    cv.paint(rect(cx0 - 1, 104, cx0 + 1.5, 107.5), hexcolour("#ff5252"))
    tyre, rim = hexcolour("#1d1d1f"), hexcolour("#b0b6bc")
    for wx in (cx0 + 13, cx0 + 50):
        cv.paint(ellipse(wx, 115, 7.4) & rect(wx - 8, 106, wx + 8, 116), hexcolour("#3b1210"))
        cv.paint(ellipse(wx, 115.5, 6), tyre)
        cv.paint(ellipse(wx, 115.5, 3), rim)
        cv.paint(ellipse(wx, 115.5, 1), tyre)

    rows = []
    for j in range(cv.h):
        row = bytearray()
        for i in range(cv.w):
            row += bytes(cv.byte_rgb(i, j))
        rows.append(bytes(row))
    return rows


# --------------------------------------------------------------------------
# The application icon: an amber fuel drop on a blue rounded square, given in
# a 32-unit square and drawn at any size from that description.

ICON_INKS = {
    "border": hexcolour("#0f3550"),
    "badge": hexcolour("#1f6590"),
    "badge_light": hexcolour("#2f85b8"),
    "outline": hexcolour("#7a3f06"),
    "drop": hexcolour("#f6a821"),
    "drop_shade": hexcolour("#d9801a"),
    "shine": hexcolour("#fff6dc"),
}


def _drop(cx, cy, r, tip):
    """A drop: a circle of radius r at (cx, cy) with a point at height tip."""
    d = cy - tip
    # Tangent points on the circle for lines from the tip.
    s = r / d
    ang = math.asin(min(1.0, s))
    tx = r * math.cos(ang)
    ty = cy - r * math.sin(ang)
    return ellipse(cx, cy, r) | polygon([(cx - tx, ty), (cx, tip), (cx + tx, ty)])


def draw_icon(size):
    k = size / 32.0
    cv = Canvas(size, size)
    samples = 8 if size <= 32 else 4
    ink = ICON_INKS

    def paint(shape, colour, op=1.0):
        cv.paint(shape, colour, op, samples)

    def sc(*v):
        return [c * k for c in v]

    paint(rounded_rect(*sc(1, 1, 31, 31), 6 * k), ink["border"])
    paint(rounded_rect(*sc(2, 2, 30, 30), 5 * k), ink["badge"])
    paint(rounded_rect(*sc(2, 2, 30, 30), 5 * k) & rect(*sc(0, 0, 32, 14)), ink["badge_light"])
    paint(_drop(16 * k, 19.5 * k, 8.6 * k, 3.2 * k), ink["outline"])
    paint(_drop(16 * k, 19.5 * k, 7.2 * k, 5.2 * k), ink["drop"])
    paint(_drop(16 * k, 19.5 * k, 7.2 * k, 5.2 * k) - ellipse(14.2 * k, 17.6 * k, 7.4 * k),
          ink["drop_shade"])
    paint(ellipse(12.9 * k, 19.4 * k, 1.6 * k, 3.0 * k), ink["shine"])
    return cv


def icon_rgba_rows(cv):
    rows = []
    for j in range(cv.h):
        row = bytearray()
        for i in range(cv.w):
            row += bytes(cv.byte_rgb(i, j)) + bytes([cv.byte_alpha(i, j)])
        rows.append(bytes(row))
    return rows


def icon_indexed(cv, colours=16):
    """Reduces the 32 x 32 drawing to a 16-entry palette: entry 0 is fully
    transparent (pixels under half coverage), the drawing's own inks come
    next, and the remaining entries go greedily to the colours that the
    palette so far represents worst, weighted by how often they occur."""
    pixels = {}
    grid = []
    for j in range(cv.h):
        line = []
        for i in range(cv.w):
            if cv.a[j][i] < 0.5:
                line.append(None)
            else:
                c = cv.byte_rgb(i, j)
                pixels[c] = pixels.get(c, 0) + 1
                line.append(c)
        grid.append(line)

    def dist(a, b):
        return sum((x - y) ** 2 for x, y in zip(a, b))

    palette = [tuple(c) for c in ICON_INKS.values()]
    while len(palette) < colours - 1:
        best = max(sorted(pixels),
                   key=lambda c: pixels[c] * min(dist(c, p) for p in palette))
        if min(dist(best, p) for p in palette) == 0:
            break
        palette.append(best)
    entries = [(0, 0, 0)] + palette
    while len(entries) < colours:
        entries.append((0, 0, 0))

    def nearest(c):
        return 1 + min(range(len(palette)), key=lambda n: (dist(c, palette[n]), n))

    rows = []
    for line in grid:
        idx = [0 if c is None else nearest(c) for c in line]
        packed = bytes((idx[n] << 4) | idx[n + 1] for n in range(0, len(idx), 2))
        rows.append(packed)
    return rows, entries


# --------------------------------------------------------------------------

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Draw Vantorel's pictures.")
    parser.add_argument("--out", default=os.path.dirname(here),
                        help="top of the tree to write into (default: this checkout)")
    args = parser.parse_args()
    out = args.out

    write_png(os.path.join(out, "resources", "about.png"), ABOUT_W, ABOUT_H, 2, 8, draw_about())
    write_png(os.path.join(out, "resources", "about@2x.png"), 2 * ABOUT_W, 2 * ABOUT_H, 2, 8,
              draw_about(2))

    icons = {size: draw_icon(size) for size in HICOLOR_SIZES}
    rows, palette = icon_indexed(icons[32])
    write_png(os.path.join(out, "resources", "MAINICON.png"), 32, 32, 3, 4, rows,
              palette=palette, trns=[0])
    for size, cv in icons.items():
        path = os.path.join(out, "packaging", "icons", "hicolor", "%dx%d" % (size, size), "apps",
                            "vantorel.png")
        write_png(path, size, size, 6, 8, icon_rgba_rows(cv))


if __name__ == "__main__":
    main()
