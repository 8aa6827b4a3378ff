"""Pixels: captures of a window as PNM rows, lines of text in them,
colours and their contrast."""

import subprocess

from .base import Failure, run


def pnm_rows(data, magic, channels):
    """The pixel rows of an 8-bit binary PNM image (magic b"P5" grey, b"P6"
    colour) as bytes of width * channels each. The header is four fields
    and one whitespace byte; the pixels after it may start with bytes that
    read as whitespace."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != magic or fields[3] != b"255":
        raise Failure(f"unexpected image from ImageMagick: {fields}")
    w, h = int(fields[1]), int(fields[2])
    stride = w * channels
    return [data[pos + y * stride:pos + (y + 1) * stride] for y in range(h)]


def window_pnm(session, wid, kind):
    """The X window's client area from import, as kind ("pgm" or "ppm")."""
    r = subprocess.run(["import", "-window", str(wid), "-depth", "8", f"{kind}:-"],
                       env=session.env, capture_output=True, timeout=20)
    if r.returncode != 0:
        raise Failure(f"import failed: {r.stderr.decode(errors='replace')}")
    return r.stdout


def gray_rows(session, wid):
    """The window's client area as rows of 8-bit grey values."""
    return pnm_rows(window_pnm(session, wid, "pgm"), b"P5", 1)


def rgb_rows(session, wid):
    """The window's client area as rows of (r, g, b)."""
    return [[tuple(row[3 * x:3 * x + 3]) for x in range(len(row) // 3)]
            for row in pnm_rows(window_pnm(session, wid, "ppm"), b"P6", 3)]


def file_rgb(path):
    """A picture file's pixels as rows of (r, g, b), through ImageMagick's
    plain PPM."""
    out = subprocess.run(["convert", path, "-compress", "none", "ppm:-"], capture_output=True,
                         timeout=20, check=True).stdout.split()
    w, h = int(out[1]), int(out[2])
    vals = list(map(int, out[4:]))
    return [[tuple(vals[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)]
            for y in range(h)]


def crop_gray(shot, box):
    """Rows of grey levels (0 black .. 255 white) of box (x, y, w, h) of a
    picture file."""
    x, y, w, h = box
    pgm = subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                          "-colorspace", "Gray", "-depth", "8", "pgm:-"],
                         capture_output=True, timeout=20, check=True).stdout
    return [list(row) for row in pnm_rows(pgm, b"P5", 1)]


def differing_pixels(shot_a, shot_b, box):
    """How many pixels of box (x, y, w, h) differ between two pictures."""
    x, y, w, h = box
    crop = f"{w}x{h}+{x}+{y}"
    r = subprocess.run(["compare", "-metric", "AE", f"{shot_a}[{crop}]", f"{shot_b}[{crop}]",
                        "null:"], capture_output=True, text=True, timeout=20)
    try:
        return int(float(r.stderr.split()[0]))
    except (ValueError, IndexError):
        raise Failure(f"compare failed: {r.stderr.strip()}")


def pixel(path, x, y):
    """The colour of one pixel of a picture, as ImageMagick writes it."""
    out = run(["convert", path, "-crop", f"1x1+{x}+{y}", "+repage", "-depth", "8", "txt:-"])
    return out.splitlines()[-1].split()[2]


def text_lines(rows, area):
    """Runs of rows holding dark (text) pixels inside area (x, y, w, h):
    each run is one line of text, as (first row, last row, rightmost ink)."""
    x, y, w, h = area
    lines = []
    for j in range(y, min(y + h, len(rows))):
        ink = [i for i in range(x, min(x + w, len(rows[j]))) if rows[j][i] < 110]
        if ink:
            if lines and lines[-1][1] == j - 1:
                lines[-1] = (lines[-1][0], j, max(lines[-1][2], ink[-1]))
            else:
                lines.append((j, j, ink[-1]))
    return lines


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def text_contrast(rows, box):
    """Contrast between the text and the background inside box (x, y, w,
    h): the background is the commonest colour, the text the colour
    farthest from it in luminance."""
    x, y, w, h = box
    counts = {}
    for j in range(max(0, y), min(y + h, len(rows))):
        for i in range(max(0, x), min(x + w, len(rows[j]))):
            counts[rows[j][i]] = counts.get(rows[j][i], 0) + 1
    if not counts:
        raise Failure(f"nothing to measure in {box}")
    background = max(counts, key=counts.get)
    lb = luminance(background)
    ink = max(counts, key=lambda c: abs(luminance(c) - lb))
    return contrast(ink, background), background, ink
