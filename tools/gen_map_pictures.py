#!/usr/bin/python3
"""Writes the sample pictures of the farm-point editor.

    tools/gen_map_pictures.py [repo_root]

Needs python3-pil. Output, relative to the repository root:
  data/images/<map>.png           one 1280 x 720 picture per calibrated map
                                  (the names of data/pickle/*.pkl; Private
                                  server maps end in "_private")

The pictures are placeholders: a flat background per battlefield (dungeons
darker), a few flat "terrain" shapes, a light frame where the editor accepts
points, and the map's name written large so that maps can be told apart.
They are saved with a small palette to stay small.
"""
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFont

W, H = 1280, 720
FONT_FILES = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
]

BACKGROUNDS = {
    "BF1": (62, 96, 58),
    "BF2": (96, 88, 52),
    "BF3": (58, 84, 104),
    "BF4": (98, 64, 64),
    "BF5": (78, 66, 102),
    "EPIC_HS": (44, 48, 58),
    "EPIC_TS": (34, 58, 66),
}


def font(size):
    for f in FONT_FILES:
        if os.path.exists(f):
            return ImageFont.truetype(f, size)
    return ImageFont.load_default()


def background(name):
    for prefix, colour in BACKGROUNDS.items():
        if name.startswith(prefix):
            return colour
    return (60, 60, 60)


def shade(colour, k):
    return tuple(max(0, min(255, int(c * k))) for c in colour)


def map_picture(name, path):
    base = background(name)
    img = Image.new("RGB", (W, H), base)
    d = ImageDraw.Draw(img)
    rnd = random.Random(name)  # the same shapes every run
    for _ in range(7):
        x, y = rnd.randrange(40, W - 240), rnd.randrange(100, H - 200)
        w, h = rnd.randrange(80, 240), rnd.randrange(60, 180)
        d.ellipse((x, y, x + w, y + h), fill=shade(base, rnd.choice((0.75, 1.25))))
    # The part of the picture where points may be placed.
    d.rectangle((35, 95, 1225, 710), outline=shade(base, 1.6), width=2)
    private = name.endswith("_private")
    title = name[: -len("_private")] if private else name
    f = font(96)
    box = d.textbbox((0, 0), title, font=f)
    tx, ty = (W - (box[2] - box[0])) // 2, (H - (box[3] - box[1])) // 2 - 30
    d.text((tx, ty), title, font=f, fill=(235, 235, 235))
    sub = "Private server" if private else "Global server"
    f2 = font(40)
    box2 = d.textbbox((0, 0), sub, font=f2)
    d.text(((W - (box2[2] - box2[0])) // 2, ty + 130), sub, font=f2, fill=shade(base, 1.9))
    img.quantize(colors=16).save(path, optimize=True)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    images = os.path.join(root, "data", "images")
    os.makedirs(images, exist_ok=True)
    names = sorted(f[:-4] for f in os.listdir(os.path.join(root, "data", "pickle")) if f.endswith(".pkl"))
    for name in names:
        map_picture(name, os.path.join(images, name + ".png"))
    print("wrote %d map pictures to %s" % (len(names), images))


if __name__ == "__main__":
    main()
