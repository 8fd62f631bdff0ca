"""The tint that bench/compare times, as a user would write it with Pillow: 30 % toward
rgb(64, 149, 191), contrast up by 20 (a slope of 1.25 about 128) and gamma 1.2, folded into
one point() table per channel (alpha unchanged), then PNG at compression level 6.

Usage: python3 pillow_tint.py SOURCE DESTINATION.png
"""

import sys

from PIL import Image

TARGET = (64, 149, 191)


def clamp(v):
    return min(255, max(0, round(v)))


def channel_table(target):
    table = []
    for v in range(256):
        colorized = clamp(0.7 * v + 0.3 * target)
        contrasted = clamp(1.25 * colorized - 32)
        table.append(clamp(255 * (contrasted / 255) ** (1 / 1.2)))
    return table


def main(source, destination):
    img = Image.open(source)
    if img.mode not in ("RGB", "RGBA"):
        img = img.convert("RGBA" if "transparency" in img.info else "RGB")
    lut = [v for target in TARGET for v in channel_table(target)]
    if img.mode == "RGBA":
        lut += range(256)
    img.point(lut).save(destination, compress_level=6)


if __name__ == "__main__":
    main(*sys.argv[1:3])
