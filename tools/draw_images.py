#!/usr/bin/env python3
"""Draws the program's pictures: the three status bitmaps of the finish
dialog and the two program icons. Plain Python, no imaging library: each
picture is a function of the pixel centre, sampled 4x4 for smooth edges.

    tools/draw_images.py            writes program/res/*.bmp and *.ico
"""
import math
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program", "res")
BACKGROUND = (240, 240, 240)
WHITE = (255, 255, 255)
SAMPLES = 4


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) with a in 0..1; returns rows of (r, g, b, coverage)."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = shade(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            cover = acc[3] / n
            if acc[3] > 0:
                row.append((acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], cover))
            else:
                row.append((0, 0, 0, 0.0))
        rows.append(row)
    return rows


def on_background(rows, background):
    out = []
    for row in rows:
        line = []
        for r, g, b, a in row:
            line.append(tuple(int(round(c * a + bg * (1 - a))) for c, bg in zip((r, g, b), background)))
        out.append(line)
    return out


def status_picture(width, height, disc, glyph):
    cx, cy = width / 2.0, height / 2.0
    radius = min(width, height) / 2.0 - 1.0

    def shade(x, y):
        if math.hypot(x - cx, y - cy) > radius:
            return (0, 0, 0, 0.0)
        if glyph(x - cx, y - cy, radius):
            return WHITE + (1.0,)
        return disc + (1.0,)

    return on_background(render(width, height, shade), BACKGROUND)


def cross(dx, dy, r):
    arm, thick = r * 0.48, r * 0.13
    return (seg_dist(dx, dy, -arm, -arm, arm, arm) < thick or seg_dist(dx, dy, -arm, arm, arm, -arm) < thick)


def tick(dx, dy, r):
    thick = r * 0.13
    return (seg_dist(dx, dy, -r * 0.5, r * 0.02, -r * 0.14, r * 0.4) < thick or
            seg_dist(dx, dy, -r * 0.14, r * 0.4, r * 0.52, -r * 0.36) < thick)


def question(dx, dy, r):
    thick = r * 0.12
    # The hook: most of a ring around a point above the centre, open at the lower left.
    hx, hy, hr = 0.0, -r * 0.25, r * 0.3
    angle = math.degrees(math.atan2(dy - hy, dx - hx))
    on_ring = abs(math.hypot(dx - hx, dy - hy) - hr) < thick and not (100 < angle < 180)
    stem = seg_dist(dx, dy, hx, hy + hr, 0.0, r * 0.25) < thick
    dot = math.hypot(dx, dy - r * 0.55) < thick * 1.25
    return on_ring or stem or dot


def write_bmp24(path, pixels):
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(data), 0, 0, 14 + len(header)))
        f.write(header)
        f.write(data)


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
         (0, 255, 255), (255, 255, 255)]
CUBE = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE256 = CUBE + [(v * 255 // 39, v * 255 // 39, v * 255 // 39) for v in range(40)]


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], colour)))


def icon_image(size, bits, shade):
    rows = render(size, size, shade)
    palette = VGA16 if bits == 4 else PALETTE256
    cache = {}
    indices, mask = [], []
    for row in rows:
        line, mline = [], []
        for r, g, b, a in row:
            key = (int(r), int(g), int(b))
            if key not in cache:
                cache[key] = nearest(palette, key)
            line.append(cache[key] if a >= 0.5 else 0)
            mline.append(0 if a >= 0.5 else 1)
        indices.append(line)
        mask.append(mline)
    xor = bytearray()
    stride = ((size * bits + 31) // 32) * 4
    for line in reversed(indices):
        out = bytearray()
        if bits == 4:
            for i in range(0, size, 2):
                out.append((line[i] << 4) | (line[i + 1] if i + 1 < size else 0))
        else:
            out += bytes(line)
        out += b"\0" * (stride - len(out))
        xor += out
    andbits = bytearray()
    mstride = ((size + 31) // 32) * 4
    for mline in reversed(mask):
        out = bytearray()
        for i in range(0, size, 8):
            byte = 0
            for k in range(8):
                if i + k < size and mline[i + k]:
                    byte |= 0x80 >> k
            out.append(byte)
        out += b"\0" * (mstride - len(out))
        andbits += out
    colours = len(palette)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, len(xor) + len(andbits), 0, 0, colours, 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + pal + bytes(xor) + bytes(andbits), colours


def write_ico(path, images):
    """images: list of (size, bits, shade)."""
    blobs = [(size, bits) + icon_image(size, bits, shade) for size, bits, shade in images]
    offset = 6 + 16 * len(blobs)
    head = struct.pack("<HHH", 0, 1, len(blobs))
    entries, body = b"", b""
    for size, bits, blob, colours in blobs:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, colours % 256, 0, 1, bits, len(blob), offset)
        offset += len(blob)
        body += blob
    with open(path, "wb") as f:
        f.write(head + entries + body)


def program_icon(size, small):
    """A teal disc with a white sweep and a spark: the tool that sweeps a machine clean."""
    c = size / 2.0
    radius = size / 2.0 - 0.5

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > radius:
            return (0, 0, 0, 0.0)
        dx, dy = (x - c) / radius, (y - c) / radius
        thick = 0.16 if small else 0.12
        # A broad arc from lower left to upper right, and a small four-pointed spark.
        arc = abs(math.hypot(dx + 0.35, dy + 0.9) - 1.25) < thick and dy > -0.75
        spark = abs(dx - 0.35) + abs(dy + 0.35) * 3 < 0.22 or abs(dx - 0.35) * 3 + abs(dy + 0.35) < 0.22
        if arc or (spark and not small):
            return (255, 255, 255, 1.0)
        if d > radius - max(1.0, size / 16.0):
            return (0, 96, 96, 1.0)
        return (0, 150, 150, 1.0)

    return shade


def main():
    os.makedirs(OUT, exist_ok=True)
    write_bmp24(os.path.join(OUT, "failure.bmp"), status_picture(34, 32, (214, 40, 40), cross))
    write_bmp24(os.path.join(OUT, "success.bmp"), status_picture(36, 35, (34, 160, 60), tick))
    write_bmp24(os.path.join(OUT, "warning.bmp"), status_picture(34, 33, (240, 140, 20), question))
    for name, small in (("TarvoCleanupUtil.ico", False), ("small.ico", True)):
        write_ico(os.path.join(OUT, name), [(32, 4, program_icon(32, small)), (48, 8, program_icon(48, small)),
                                           (16, 4, program_icon(16, True))])


if __name__ == "__main__":
    main()
