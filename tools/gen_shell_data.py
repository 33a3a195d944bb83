#!/usr/bin/python3
"""Writes the pictures of the data folder that the main window reads at run
time and that are not the layout's compiled-in resources.

    tools/gen_shell_data.py [repo_root]

Output (committed; the build needs no Python):
  data/images/loading_50/000.png ... 139.png   50 x 50, transparent
    000-059  waiting: a ring of dots turning
    060-099  success: the ring turns green and a tick is drawn
    100-139  failure: the ring turns red and a cross is drawn
    The busy pop-up shows them in file-name order.
  data/images/app_logo_long.png   the about-page logo at its full 9385 x 4725,
    stored as JPEG data (the program takes the format from the data): a JPEG
    can be decoded straight at a fraction of its size, so the logo is never
    held in memory at full size. Made from the layout's logo
    scripts/ui_main/data/images/app_logo_long.png on the page's background.
Needs Debian's python3-pil.
"""
import math
import os
import sys

from PIL import Image, ImageDraw

SIZE = 50
SS = 4
DIM = (90, 96, 110, 255)
ACCENT = (189, 147, 249, 255)
GREEN = (110, 200, 85, 255)
RED = (235, 90, 135, 255)


def ring(draw, phase, colour, lit=5):
    c = SIZE * SS / 2
    r, dot = 17 * SS, 3 * SS
    for k in range(12):
        ang = 2 * math.pi * k / 12 - math.pi / 2
        x, y = c + r * math.cos(ang), c + r * math.sin(ang)
        age = (phase - k) % 12
        w = max(0.0, 1.0 - age / lit) if age < lit else 0.0
        col = tuple(int(d + (a - d) * w) for a, d in zip(colour, DIM))
        draw.ellipse((x - dot, y - dot, x + dot, y + dot), fill=col)


def frame(kind, t):
    im = Image.new("RGBA", (SIZE * SS, SIZE * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    if kind == "wait":
        ring(d, t % 12, ACCENT)
    else:
        colour = GREEN if kind == "ok" else RED
        ring(d, 12, colour, lit=13)
        p = min(1.0, t / 30)
        c = SIZE * SS / 2
        w = 3 * SS
        if kind == "ok":
            a, b, e = (c - 8 * SS, c), (c - 2 * SS, c + 6 * SS), (c + 9 * SS, c - 7 * SS)
            if p <= 0.4:
                q = p / 0.4
                d.line([a, (a[0] + (b[0] - a[0]) * q, a[1] + (b[1] - a[1]) * q)], fill=colour, width=w)
            else:
                q = (p - 0.4) / 0.6
                d.line([a, b, (b[0] + (e[0] - b[0]) * q, b[1] + (e[1] - b[1]) * q)], fill=colour, width=w)
        else:
            s = 7 * SS * p
            d.line([(c - s, c - s), (c + s, c + s)], fill=colour, width=w)
            d.line([(c - s, c + s), (c + s, c - s)], fill=colour, width=w)
    return im.resize((SIZE, SIZE), Image.LANCZOS)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    out = os.path.join(root, "data", "images", "loading_50")
    os.makedirs(out, exist_ok=True)
    frames = [frame("wait", i) for i in range(60)]
    frames += [frame("ok", i) for i in range(40)]
    frames += [frame("err", i) for i in range(40)]
    logo = Image.open(os.path.join(root, "scripts", "ui_main", "data", "images", "app_logo_long.png")).convert("RGBA")
    page = Image.new("RGBA", logo.size, (40, 44, 52, 255))
    page.alpha_composite(logo)
    page.convert("RGB").save(os.path.join(root, "data", "images", "app_logo_long.png"), format="JPEG", quality=70,
                             optimize=True)
    for i, im in enumerate(frames):
        # A small palette keeps the 140 files small on disk.
        im.quantize(colors=32, method=Image.Quantize.FASTOCTREE).save(os.path.join(out, "%03d.png" % i),
                                                                      optimize=True)


if __name__ == "__main__":
    main()
