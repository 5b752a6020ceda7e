#!/usr/bin/env python3
"""Draws the program's two icons and writes them as PNG files beside this script.

quorvantel-<size>.png           the main icon: a water drop over a register card
quorvantel-document-<size>.png  the record file's icon: a page with a water drop

Each shape is a signed distance function in a 256-unit square; a pixel's
coverage is taken from the distance at its centre, which gives smooth edges
at every size. Strokes never get thinner than one pixel, and the smallest
sizes leave out the finer lines. Only the standard library is used, so the
icons can be redrawn anywhere with: python3 draw_icons.py
"""

import math
import os
import struct
import zlib

SIZES = (16, 32, 48, 256)
HERE = os.path.dirname(os.path.abspath(__file__))

SLATE = (0x37, 0x47, 0x4F)
BAND = (0x45, 0x5A, 0x64)
PAPER = (0xFA, 0xFA, 0xFA)
FOLD = (0xCF, 0xD8, 0xDC)
ROW = (0xB0, 0xBE, 0xC5)
LABEL = (0x78, 0x90, 0x9C)
WATER_TOP = (0x4F, 0xC3, 0xF7)
WATER_BOTTOM = (0x15, 0x65, 0xC0)
WATER_EDGE = (0x0D, 0x47, 0xA1)
WHITE = (0xFF, 0xFF, 0xFF)


# Signed distances: negative inside, in design units.

def rounded_box(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def sdf(px, py):
        qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return sdf


def capsule(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def sdf(px, py):
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
        return math.hypot(px - ax - t * dx, py - ay - t * dy) - width / 2
    return sdf


def drop(cx, cy, radius, tip_y):
    """The convex hull of a circle and a tip straight above it."""
    h = cy - tip_y
    cos_t = radius / h
    sin_t = math.sqrt(1 - cos_t * cos_t)
    qx, qy = radius * sin_t, radius * cos_t          # where the side touches the circle
    ex, ey = -qx, h - qy                              # along the side, towards the tip
    side = math.hypot(ex, ey)

    def sdf(px, py):
        x, y = abs(px - cx), cy - py                  # y points at the tip
        dist = math.hypot(x, y)
        if dist == 0 or y / dist < cos_t:
            return dist - radius
        if ((x - qx) * ex + (y - qy) * ey) / side > side:
            return math.hypot(x, y - h)
        return x * sin_t + y * cos_t - radius
    return sdf


def intersect(*shapes):
    return lambda px, py: max(s(px, py) for s in shapes)


def half_plane(nx, ny, offset):
    """Inside where nx*x + ny*y <= offset; (nx, ny) is a unit normal."""
    return lambda px, py: nx * px + ny * py - offset


def inset(shape, amount):
    return lambda px, py: shape(px, py) + amount


def outline(shape, width):
    return lambda px, py: abs(shape(px, py) + width / 2) - width / 2


def vertical(top_color, bottom_color, top, bottom):
    def paint(_px, py):
        t = max(0.0, min(1.0, (py - top) / (bottom - top)))
        return tuple(a + (b - a) * t for a, b in zip(top_color, bottom_color))
    return paint


def solid(color):
    return lambda _px, _py: color


class Canvas:
    def __init__(self, size):
        self.size = size
        self.scale = size / 256.0                     # pixels per design unit
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]

    def stroke(self, width):
        """A stroke width in design units, never below one pixel."""
        return max(width, 1.0 / self.scale)

    def fill(self, shape, paint, opacity=1.0):
        for row in range(self.size):
            py = (row + 0.5) / self.scale
            line = self.pixels[row]
            for col in range(self.size):
                px = (col + 0.5) / self.scale
                cover = 0.5 - shape(px, py) * self.scale
                if cover <= 0:
                    continue
                alpha = min(cover, 1.0) * opacity
                r, g, b = paint(px, py)
                dr, dg, db, da = line[col]
                out = alpha + da * (1 - alpha)
                keep = da * (1 - alpha)
                line[col] = ((r * alpha + dr * keep) / out,
                             (g * alpha + dg * keep) / out,
                             (b * alpha + db * keep) / out, out)

    def draw_drop(self, cx, cy, radius, tip_y, halo):
        body = drop(cx, cy, radius, tip_y)
        self.fill(inset(body, -self.stroke(halo)), solid(WHITE))
        self.fill(body, solid(WATER_EDGE))
        self.fill(inset(body, self.stroke(6)),
                  vertical(WATER_TOP, WATER_BOTTOM, tip_y, cy + radius))
        if self.size >= 32:
            self.fill(capsule(cx - radius * 0.5, cy + radius * 0.15,
                              cx - radius * 0.3, cy - radius * 0.4, radius * 0.22),
                      solid(WHITE), 0.65)

    def png(self):
        raw = bytearray()
        for line in self.pixels:
            raw.append(0)                             # filter: none
            for r, g, b, a in line:
                raw += bytes((round(r), round(g), round(b), round(a * 255)))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main_icon(size):
    """A register card: dark title band, rows of entries; a water drop in front."""
    c = Canvas(size)
    card = rounded_box(16, 32, 192, 224, 16)
    c.fill(card, solid(SLATE))
    inner = inset(card, c.stroke(8))
    c.fill(inner, solid(PAPER))
    c.fill(intersect(inner, half_plane(0, 1, 80)), solid(BAND))
    rows = (120, 168) if size <= 16 else (114, 146, 178)
    for y in rows:
        c.fill(capsule(44, y, 164, y, c.stroke(12)), solid(ROW))
        if size >= 32:
            c.fill(capsule(44, y, 72, y, c.stroke(12)), solid(LABEL))
    c.draw_drop(180, 176, 60, 60, 12)
    return c


def document_icon(size):
    """A page with a turned-down corner, a few lines of text and a water drop."""
    c = Canvas(size)
    x0, y0, x1, y1, fold = 48, 16, 208, 240, 56
    sheet = rounded_box(x0, y0, x1, y1, 6)
    diagonal = half_plane(1 / math.sqrt(2), -1 / math.sqrt(2), (x1 - fold - y0) / math.sqrt(2))
    page = intersect(sheet, diagonal)
    corner = intersect(sheet, half_plane(-1, 0, -(x1 - fold)), half_plane(0, 1, y0 + fold),
                       inset(diagonal, -c.stroke(8) / 2))
    c.fill(page, solid(SLATE))
    c.fill(inset(page, c.stroke(8)), solid(PAPER))
    c.fill(corner, solid(SLATE))
    c.fill(inset(corner, c.stroke(8)), solid(FOLD))
    if size <= 16:
        lines, water = ((80, 56, 136), (80, 88, 176)), (128, 176, 48, 100)
    else:
        lines, water = ((76, 52, 136), (76, 80, 180), (76, 108, 180)), (128, 182, 42, 116)
    for xa, y, xb in lines:
        c.fill(capsule(xa, y, xb, y, c.stroke(12)), solid(ROW))
    c.draw_drop(*water, 10)
    return c


def main():
    for name, draw in (("quorvantel", main_icon), ("quorvantel-document", document_icon)):
        for size in SIZES:
            path = os.path.join(HERE, "%s-%d.png" % (name, size))
            with open(path, "wb") as out:
                out.write(draw(size).png())


if __name__ == "__main__":
    main()
