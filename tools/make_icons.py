#!/usr/bin/python3
"""Draws the desktop program's installed icons: the window icon's picture (a
page with blacked-out lines on the program's dark tile) at the sizes of the
desktop's icon theme. Deterministic: the same run gives the same files.

usage: make_icons.py OUT    writes OUT/32x32.png, OUT/128x128.png, OUT/256x256.png
"""
import os
import sys

from PIL import Image, ImageDraw

SIZES = (32, 128, 256)
SUPERSAMPLE = 4

TILE = (0x1B, 0x1F, 0x26, 0xFF)
EDGE = (0x4D, 0x84, 0xC4, 0xFF)
PAPER = (0xE6, 0xE9, 0xEE, 0xFF)
FOLD = (0xB8, 0xC0, 0xCC, 0xFF)
INK = (0x8F, 0x99, 0xA6, 0xFF)
BAR = (0x10, 0x13, 0x18, 0xFF)


def draw(size):
    """The picture at size x size, laid out on the window icon's 32-unit grid."""
    big = size * SUPERSAMPLE
    unit = big / 32.0
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    pen = ImageDraw.Draw(image)

    def box(x0, y0, x1, y1):
        return [x0 * unit, y0 * unit, x1 * unit - 1, y1 * unit - 1]

    def points(*xy):
        return [(x * unit, y * unit) for x, y in xy]

    pen.rounded_rectangle(box(0, 0, 32, 32), radius=5.5 * unit, fill=EDGE)
    pen.rounded_rectangle(box(1, 1, 31, 31), radius=4.5 * unit, fill=TILE)
    pen.polygon(points((8, 5), (19, 5), (24, 10), (24, 27), (8, 27)), fill=PAPER)
    pen.polygon(points((19, 5), (19, 10), (24, 10)), fill=FOLD)
    pen.rectangle(box(10, 12, 22, 14), fill=BAR)
    pen.rectangle(box(10, 11, 19, 12), fill=BAR)
    pen.rectangle(box(10, 19, 22, 22), fill=BAR)
    pen.rectangle(box(10, 16, 22, 17), fill=INK)
    pen.rectangle(box(10, 23, 22, 24), fill=INK)
    return image.resize((size, size), Image.LANCZOS)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        draw(size).save(os.path.join(out, f"{size}x{size}.png"), optimize=True)


if __name__ == "__main__":
    main(sys.argv)
