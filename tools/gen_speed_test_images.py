#!/usr/bin/python3
"""Writes the eleven sample pictures of the model speed test.

data/ai_speed_test_images/00.jpg ... 10.jpg: 1280 x 720 synthetic scenes
(gradients and a few coloured boxes). They only give the detector something
of the game's frame size to chew on; the real pictures replace them.
Needs Debian's python3-pil.
"""
import os
import random

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(__file__), "..", "data", "ai_speed_test_images")


def scene(seed: int) -> Image.Image:
    rnd = random.Random(seed)
    img = Image.new("RGB", (1280, 720))
    draw = ImageDraw.Draw(img)
    for y in range(0, 720, 8):
        shade = 40 + (y * 120) // 720
        draw.rectangle([0, y, 1279, y + 7], fill=(shade // 2, shade, shade // 3))
    for _ in range(12):
        x, y = rnd.randrange(0, 1200), rnd.randrange(0, 660)
        w, h = rnd.randrange(20, 160), rnd.randrange(20, 120)
        colour = (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
        draw.rectangle([x, y, x + w, y + h], fill=colour)
    return img


def main() -> None:
    os.makedirs(OUT, exist_ok=True)
    for i in range(11):
        scene(i).save(os.path.join(OUT, "%02d.jpg" % i), quality=60)


if __name__ == "__main__":
    main()
