#!/usr/bin/python3
"""Writes the sample pictures of the dialogs.

    tools/gen_dialog_images.py [repo_root]

Output (committed; the build needs no Python):
  data/images/loading_30/000.png ... 099.png   30 x 30, transparent
    000-059  waiting: a small ring of dots turning
    060-099  done: the ring turns green
  data/icons/check_small.png      16 x 16 tick of the list rows
  data/icons/chevron-down.png     16 x 16 arrow of the combo boxes
  data/icons/msg_info_white.png   48 x 48 picture of the clean-up dialog's boxes
Needs Debian's python3-pil.
"""
import math
import os
import sys

from PIL import Image, ImageDraw

SS = 4
DIM = (90, 96, 110, 255)
ACCENT = (189, 147, 249, 255)
GREEN = (110, 200, 85, 255)
LIGHT = (200, 200, 200, 255)


def small_ring(phase, colour, lit=4):
    size = 30 * SS
    im = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    c, r, dot = size / 2, 10 * SS, 2.5 * SS
    for k in range(8):
        ang = 2 * math.pi * k / 8 - math.pi / 2
        x, y = c + r * math.cos(ang), c + r * math.sin(ang)
        age = (phase - k) % 8
        w = max(0.0, 1.0 - age / lit) if age < lit else 0.0
        col = tuple(int(dd + (a - dd) * w) for a, dd in zip(colour, DIM))
        d.ellipse((x - dot, y - dot, x + dot, y + dot), fill=col)
    return im.resize((30, 30), Image.LANCZOS)


def icon(size, draw_fn):
    im = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
    draw_fn(ImageDraw.Draw(im), size * SS)
    return im.resize((size, size), Image.LANCZOS)


def tick(d, s):
    d.line([(s * 0.2, s * 0.55), (s * 0.42, s * 0.75), (s * 0.8, s * 0.28)], fill=GREEN, width=int(s * 0.14))


def chevron(d, s):
    d.line([(s * 0.25, s * 0.4), (s * 0.5, s * 0.65), (s * 0.75, s * 0.4)], fill=LIGHT, width=int(s * 0.12))


def info(d, s):
    d.ellipse((s * 0.05, s * 0.05, s * 0.95, s * 0.95), outline=(60, 120, 200, 255), width=int(s * 0.07))
    d.ellipse((s * 0.45, s * 0.22, s * 0.55, s * 0.32), fill=(60, 120, 200, 255))
    d.rectangle((s * 0.45, s * 0.4, s * 0.55, s * 0.75), fill=(60, 120, 200, 255))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    out = os.path.join(root, "data", "images", "loading_30")
    os.makedirs(out, exist_ok=True)
    frames = [small_ring(i % 8, ACCENT) for i in range(60)] + [small_ring(8, GREEN, lit=9) for _ in range(40)]
    for i, im in enumerate(frames):
        im.save(os.path.join(out, "%03d.png" % i), optimize=True)
    icons = os.path.join(root, "data", "icons")
    os.makedirs(icons, exist_ok=True)
    icon(16, tick).save(os.path.join(icons, "check_small.png"), optimize=True)
    icon(16, chevron).save(os.path.join(icons, "chevron-down.png"), optimize=True)
    icon(48, info).save(os.path.join(icons, "msg_info_white.png"), optimize=True)


if __name__ == "__main__":
    main()
