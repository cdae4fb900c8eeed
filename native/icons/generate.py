#!/usr/bin/env python3
"""Draws the Vireon icon and writes every bundle icon file next to this script.

The picture is a capital "V" in a white-to-blue metallic gradient, crossed by a
darker blue band, on a dark navy square that is lightest at the top centre.
Each size is rendered directly from the vector shape (never by scaling a
bitmap), so small sizes stay crisp; the same shape and colours are also written
as an SVG, the scalable form desktops use at any other size. Only the standard
library is used, and the output is byte-for-byte the same on every run.
"""

import math
import os
import struct
import zlib

OUT_DIR = os.path.dirname(os.path.abspath(__file__))

# Samples per pixel side; 4 gives 16 coverage levels, enough for smooth edges.
SUPERSAMPLE = 4

# The letter outline in unit coordinates (0..1, y down), clockwise.
V_OUTLINE = (
    (0.150, 0.195),
    (0.365, 0.195),
    (0.500, 0.600),
    (0.635, 0.195),
    (0.850, 0.195),
    (0.585, 0.815),
    (0.415, 0.815),
)
V_TOP = min(y for _, y in V_OUTLINE)
V_BOTTOM = max(y for _, y in V_OUTLINE)

# Letter colour stops by height within the letter (0 = top, 1 = bottom): bright
# metal above, a dark band at the "horizon", a lighter reflection below it.
LETTER_STOPS = (
    (0.00, (0xFF, 0xFF, 0xFF)),
    (0.38, (0xC4, 0xD9, 0xFF)),
    (0.46, (0x3C, 0x70, 0xD8)),
    (0.54, (0x23, 0x50, 0xB4)),
    (0.60, (0x6C, 0xA4, 0xFF)),
    (1.00, (0x2E, 0x66, 0xE0)),
)

BACKGROUND_LIGHT = (0x2B, 0x3F, 0x7C)
BACKGROUND_DARK = (0x05, 0x08, 0x17)

PNG_SIZES = (
    ("32x32.png", 32),
    ("128x128.png", 128),
    ("128x128@2x.png", 256),
    # The rest of the freedesktop hicolor theme's sizes, which the Linux install tree needs.
    ("16x16.png", 16),
    ("24x24.png", 24),
    ("48x48.png", 48),
    ("64x64.png", 64),
    ("512x512.png", 512),
)
# Windows picks the first entry that fits, so 32 leads; 256 is written as 0.
ICO_SIZES = (32, 16, 24, 48, 64, 256)
# PNG-payload type codes; the retina types reuse the image of the doubled size.
ICNS_ENTRIES = (
    (b"icp4", 16),
    (b"icp5", 32),
    (b"icp6", 64),
    (b"ic07", 128),
    (b"ic08", 256),
    (b"ic11", 32),
    (b"ic12", 64),
    (b"ic13", 256),
)


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def smoothstep(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3.0 - 2.0 * t)


def letter_colour(y):
    t = (y - V_TOP) / (V_BOTTOM - V_TOP)
    t = min(max(t, 0.0), 1.0)
    for (t0, c0), (t1, c1) in zip(LETTER_STOPS, LETTER_STOPS[1:]):
        if t <= t1:
            return lerp(c0, c1, (t - t0) / (t1 - t0))
    return LETTER_STOPS[-1][1]


def background_colour(x, y):
    # Light pools at the top centre and falls off towards the bottom edge.
    distance = math.hypot((x - 0.5) * 0.9, y + 0.05) / 1.1
    return lerp(BACKGROUND_LIGHT, BACKGROUND_DARK, smoothstep(distance))


def span_crossings(y):
    """Sorted x positions where the horizontal line at y crosses the outline."""
    xs = []
    count = len(V_OUTLINE)
    for i in range(count):
        x0, y0 = V_OUTLINE[i]
        x1, y1 = V_OUTLINE[(i + 1) % count]
        # Half-open test so a line through a vertex counts it once.
        if (y0 <= y < y1) or (y1 <= y < y0):
            xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
    xs.sort()
    return xs


def inside(xs, x):
    crossed = 0
    for edge in xs:
        if edge > x:
            break
        crossed += 1
    return crossed % 2 == 1


def render(size):
    """Returns size*size RGBA pixels as bytes, rows top to bottom."""
    step = 1.0 / (size * SUPERSAMPLE)
    samples = SUPERSAMPLE * SUPERSAMPLE
    pixels = bytearray()
    for row in range(size):
        sub_rows = []
        for sy in range(SUPERSAMPLE):
            y = (row * SUPERSAMPLE + sy + 0.5) * step
            sub_rows.append((span_crossings(y), letter_colour(y)))
        for col in range(size):
            letter = [0.0, 0.0, 0.0]
            covered = 0
            for xs, colour in sub_rows:
                if not xs:
                    continue
                for sx in range(SUPERSAMPLE):
                    if inside(xs, (col * SUPERSAMPLE + sx + 0.5) * step):
                        covered += 1
                        letter[0] += colour[0]
                        letter[1] += colour[1]
                        letter[2] += colour[2]
            back = background_colour((col + 0.5) / size, (row + 0.5) / size)
            rest = (samples - covered) / samples
            for channel in range(3):
                value = letter[channel] / samples + back[channel] * rest
                pixels.append(min(255, max(0, int(value + 0.5))))
            pixels.append(255)
    return bytes(pixels)


# Stops along the background's fall-off; SVG gradients are piecewise linear, so the smoothstep
# curve is sampled.
SVG_BACKGROUND_STOPS = 9


def hex_colour(colour):
    return "#%02x%02x%02x" % tuple(min(255, max(0, int(c + 0.5))) for c in colour)


def svg_icon():
    """The picture as SVG in a 512-unit square: the same outline, letter stops and background
    fall-off as render()."""
    side = 512
    points = " ".join(f"{x * side:g},{y * side:g}" for x, y in V_OUTLINE)
    letter_stops = "\n".join(
        f'      <stop offset="{t:g}" stop-color="{hex_colour(c)}"/>' for t, c in LETTER_STOPS
    )
    # background_colour() is a function of an ellipse's radius around (0.5, -0.05): 1.1 / 0.9
    # wide and 1.1 high in unit coordinates, the colour eased by smoothstep along it.
    background_stops = "\n".join(
        f'      <stop offset="{i / (SVG_BACKGROUND_STOPS - 1):g}" stop-color="'
        f'{hex_colour(lerp(BACKGROUND_LIGHT, BACKGROUND_DARK, smoothstep(i / (SVG_BACKGROUND_STOPS - 1))))}"/>'
        for i in range(SVG_BACKGROUND_STOPS)
    )
    radius_x = 1.1 / 0.9 * side
    radius_y = 1.1 * side
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{side}" height="{side}" viewBox="0 0 {side} {side}">
  <defs>
    <radialGradient id="background" gradientUnits="userSpaceOnUse" cx="0" cy="0" r="1"
        gradientTransform="translate({0.5 * side:g} {-0.05 * side:g}) scale({radius_x:.3f} {radius_y:.3f})">
{background_stops}
    </radialGradient>
    <linearGradient id="letter" gradientUnits="userSpaceOnUse" x1="0" y1="{V_TOP * side:g}" x2="0" y2="{V_BOTTOM * side:g}">
{letter_stops}
    </linearGradient>
  </defs>
  <rect width="{side}" height="{side}" fill="url(#background)"/>
  <polygon points="{points}" fill="url(#letter)"/>
</svg>
""".encode()


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_rows(pixels, size):
    """Picks per row the PNG filter with the smallest absolute sum, the usual
    heuristic; it keeps the files small without any randomness."""
    stride = size * 4
    previous = bytes(stride)
    out = bytearray()
    for row in range(size):
        line = pixels[row * stride:(row + 1) * stride]
        candidates = []
        for kind in range(5):
            filtered = bytearray(stride)
            for i in range(stride):
                left = line[i - 4] if i >= 4 else 0
                up = previous[i]
                up_left = previous[i - 4] if i >= 4 else 0
                predictor = (0, left, up, (left + up) // 2, paeth(left, up, up_left))[kind]
                filtered[i] = (line[i] - predictor) & 0xFF
            cost = sum(v if v < 128 else 256 - v for v in filtered)
            candidates.append((cost, kind, filtered))
        _, kind, filtered = min(candidates, key=lambda c: (c[0], c[1]))
        out.append(kind)
        out += filtered
        previous = line
    return bytes(out)


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(pixels, size):
    # 8-bit RGBA, no interlace, and nothing beyond IHDR, IDAT and IEND.
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", header)
        + png_chunk(b"IDAT", zlib.compress(filter_rows(pixels, size), 9))
        + png_chunk(b"IEND", b"")
    )


def encode_ico(images):
    """images: list of (size, png bytes) in directory order; PNG-only entries."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = bytearray()
    for size, png in images:
        side = 0 if size == 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    return header + bytes(directory) + b"".join(png for _, png in images)


def encode_icns(entries):
    """entries: list of (four-byte type, png bytes)."""
    body = b"".join(kind + struct.pack(">I", 8 + len(png)) + png for kind, png in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    cache = {}

    def png_of(size):
        if size not in cache:
            cache[size] = encode_png(render(size), size)
        return cache[size]

    outputs = [(name, png_of(size)) for name, size in PNG_SIZES]
    outputs.append(("icon.icns", encode_icns([(kind, png_of(size)) for kind, size in ICNS_ENTRIES])))
    outputs.append(("icon.ico", encode_ico([(size, png_of(size)) for size in ICO_SIZES])))
    outputs.append(("icon.svg", svg_icon()))
    for name, data in outputs:
        with open(os.path.join(OUT_DIR, name), "wb") as out:
            out.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
